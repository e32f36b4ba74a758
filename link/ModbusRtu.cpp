/*
 * Runs Modbus RTU transactions on the serial component. Transact arms two receive conditions,
 * sends the frame, waits, copies a normal reply and then detaches the conditions.
 * ModbusRtuWriteRegister builds a one-register write frame and passes it through Transact.
 */
#include "link/ModbusRtu.h"

#include "core/ModbusPdu.h"
#include "link/ModbusRtuLine.h"
#include "link/RxCondition.h"
#include "link/VntrComms.h"

#include <memory>

namespace {

constexpr std::uint16_t CrcLength = 2;

} // namespace

std::int32_t ModbusRtuLine::Transact(TVntrComms& Comms, const std::uint8_t* Frame,
                                     std::uint16_t Len, std::uint16_t ReplyPduLength,
                                     std::uint16_t TimeoutTicks, std::uint8_t* Reply,
                                     std::uint16_t* ReplyLen) {
    // Each pattern is one byte with a NUL after it, and Add is told its length is 1.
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

    // SetConditions keeps the address of this local pointer, so ClearConditions must run before
    // this function returns.
    TRxCondition* active = conditions.get();
    Comms.SetConditions(active);
    // Resets the positions and counters of both conditions before any reply byte can arrive.
    Comms.ResetConditions();
    Comms.Send(Frame, Len, TimeoutTicks);
    const std::int32_t r = Comms.WaitReply();
    // Before 0, Middle -1 and After -1 copy from the address through the last stored byte. An
    // exception reply (2) is not copied.
    if (r == 1 && Reply) *ReplyLen = Comms.GetReply(1, Reply, 200, 0, -1, -1);
    Comms.ClearConditions();
    return r;
}

std::int32_t ModbusRtuWriteRegister(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks) {
    std::uint8_t frame[8];
    const auto len = ModbusRtuWriteRegisterFrame(frame, Addr, Func, Reg, Value);
    return ModbusRtuLine::Transact(Comms, frame, len, ModbusPdu::WriteReplyLength, TimeoutTicks);
}
