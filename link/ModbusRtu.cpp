#include "link/ModbusRtu.h"

#include "link/ModbusPdu.h"
#include "link/ModbusRtuLine.h"
#include "link/RxCondition.h"
#include "link/VntrComms.h"

#include <memory>

namespace {

constexpr std::uint16_t CrcLength = 2;

} // namespace

std::uint16_t ModbusRtuLine::Seal(std::uint8_t* Frame, std::uint8_t Addr, std::uint16_t PduLen) {
    Frame[0] = Addr;
    const auto len = static_cast<std::uint16_t>(1 + PduLen + CrcLength);
    // The result of ModbusRtuCrc already has the CRC's low byte high, so it is stored high first.
    ModbusPdu::PutWord(Frame + len - 2,
                       ModbusRtuCrc(Frame, 0, static_cast<std::uint16_t>(len - 3)));
    return len;
}

std::int32_t ModbusRtuLine::Transact(TVntrComms& Comms, const std::uint8_t* Frame,
                                     std::uint16_t Len, std::uint16_t ReplyPduLength,
                                     std::uint16_t TimeoutTicks, std::uint8_t* Reply,
                                     std::uint16_t* ReplyLen) {
    const std::uint8_t addr[2] = {Frame[0], 0};
    const std::uint8_t func[2] = {Frame[1], 0};
    const std::uint8_t exception[2] = {ModbusPdu::ExceptionFunc(Frame[1]), 0};
    // The address byte completes the start and is the one between byte; the function byte is the
    // first after byte, so the rest of the PDU and the CRC follow it.
    const auto replyAfter = static_cast<std::uint16_t>(ReplyPduLength + CrcLength);
    const auto exceptionAfter =
        static_cast<std::uint16_t>(ModbusPdu::ExceptionReplyLength + CrcLength);

    auto conditions = std::make_unique<TRxCondition>();
    conditions->Clear();
    conditions->Add(1, addr, false, 1, func, false, 0, 1, replyAfter);
    conditions->Add(1, addr, false, 1, exception, false, 0, 1, exceptionAfter);

    TRxCondition* active = conditions.get();
    Comms.SetConditions(active);
    Comms.ResetConditions();
    Comms.Send(Frame, Len, TimeoutTicks);
    const std::int32_t r = Comms.WaitReply();
    if (r == 1 && Reply) *ReplyLen = Comms.GetReply(1, Reply, 200, 0, -1, -1);
    Comms.ClearConditions();
    return r;
}

std::uint16_t ModbusRtuCrc(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last) {
    if (Last < First) return 0xFFFF;
    std::uint16_t crc = 0xFFFF;
    for (std::uint32_t i = First; i <= Last; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
}

std::uint16_t ModbusRtuWriteRegisterFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Value) {
    return ModbusRtuLine::Seal(Frame, Addr, ModbusPdu::WriteRegister(Frame + 1, Func, Reg, Value));
}

std::int32_t ModbusRtuWriteRegister(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks) {
    std::uint8_t frame[8];
    const auto len = ModbusRtuWriteRegisterFrame(frame, Addr, Func, Reg, Value);
    return ModbusRtuLine::Transact(Comms, frame, len, ModbusPdu::WriteReplyLength, TimeoutTicks);
}
