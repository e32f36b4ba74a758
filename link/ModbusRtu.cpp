#include "ModbusRtu.h"

#include "RxCondition.h"
#include "VntrComms.h"

#include <algorithm>
#include <memory>

namespace {

void PutWord(std::uint8_t* At, std::uint16_t Value) {
    At[0] = static_cast<std::uint8_t>(Value >> 8);
    At[1] = static_cast<std::uint8_t>(Value & 0xFF);
}

// Request head shared by all three frames: address, function, register, value or count.
void PutHead(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func, std::uint16_t Reg,
             std::uint16_t Word) {
    Frame[0] = Addr;
    Frame[1] = Func;
    PutWord(Frame + 2, Reg);
    PutWord(Frame + 4, Word);
}

// The result of ModbusRtuCrc already has the CRC's low byte high, so it is stored high first.
std::uint16_t PutCrc(std::uint8_t* Frame, std::uint16_t Len) {
    PutWord(Frame + Len - 2, ModbusRtuCrc(Frame, 0, static_cast<std::uint16_t>(Len - 3)));
    return Len;
}

// One transaction: conditions for the expected reply (1) and the exception reply (2), send,
// wait. When Reply is given and the reply came, its bytes from the address on are copied into
// it (at most 200) and ReplyLen gets their number.
std::int32_t Transact(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                      const std::uint8_t* Frame, std::uint16_t Len, std::uint16_t MinAfter,
                      std::uint16_t TimeoutTicks, std::uint8_t* Reply = nullptr,
                      std::uint16_t* ReplyLen = nullptr) {
    const std::uint8_t addr[2] = {Addr, 0};
    const std::uint8_t func[2] = {Func, 0};
    const std::uint8_t exception[2] = {static_cast<std::uint8_t>(Func | 0x80), 0};

    auto conditions = std::make_unique<TRxCondition>();
    conditions->Clear();
    conditions->Add(1, addr, false, 1, func, false, 0, 1, MinAfter);
    conditions->Add(1, addr, false, 1, exception, false, 0, 1, 4);

    TRxCondition* active = conditions.get();
    Comms.SetConditions(active);
    Comms.ResetConditions();
    Comms.Send(Frame, Len, TimeoutTicks);
    const std::int32_t r = Comms.WaitReply();
    if (r == 1 && Reply) *ReplyLen = Comms.GetReply(1, Reply, 200, 0, -1, -1);
    Comms.ClearConditions();
    return r;
}

} // namespace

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
    PutHead(Frame, Addr, Func, Reg, Value);
    return PutCrc(Frame, 8);
}

std::int32_t ModbusRtuWriteRegister(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks) {
    std::uint8_t frame[8];
    const auto len = ModbusRtuWriteRegisterFrame(frame, Addr, Func, Reg, Value);
    return Transact(Comms, Addr, Func, frame, len, 7, TimeoutTicks);
}

#ifndef LINK_ZELFLASH

std::uint16_t ModbusRtuWriteRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr,
                                           std::uint8_t Func, std::uint16_t Reg,
                                           std::uint16_t Count, const std::uint16_t* Values) {
    PutHead(Frame, Addr, Func, Reg, Count);
    Frame[6] = static_cast<std::uint8_t>((2 * Count) & 0xFF);
    for (std::uint16_t i = 0; i < Count; ++i)
        PutWord(Frame + 7 + 2 * i, Values[i]);
    return PutCrc(Frame, static_cast<std::uint16_t>(2 * Count + 9));
}

std::uint16_t ModbusRtuReadRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Count) {
    PutHead(Frame, Addr, Func, Reg, Count);
    return PutCrc(Frame, 8);
}

std::int32_t ModbusRtuWriteRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                     std::uint16_t Reg, std::uint16_t Count,
                                     std::span<const std::uint16_t> Values,
                                     std::uint16_t TimeoutTicks) {
    if (Count > ModbusRtuMaxWriteCount || Values.size() < Count) return -1;
    std::uint8_t frame[50];
    const auto len = ModbusRtuWriteRegistersFrame(frame, Addr, Func, Reg, Count, Values.data());
    return Transact(Comms, Addr, Func, frame, len, 7, TimeoutTicks);
}

std::int32_t ModbusRtuReadRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Count,
                                    std::uint16_t TimeoutTicks, std::span<std::uint16_t> Values) {
    if (Count > ModbusRtuMaxReadCount || Values.size() < Count) return -1;
    std::uint8_t frame[8];
    const auto len = ModbusRtuReadRegistersFrame(frame, Addr, Func, Reg, Count);
    std::uint8_t reply[256];
    std::uint16_t n = 0;
    const std::int32_t r =
        Transact(Comms, Addr, Func, frame, len, static_cast<std::uint16_t>(2 * Count + 4),
                 TimeoutTicks, reply, &n);
    if (r != 1) return r;
    // A corrupted reply is a failure: its values must not be shown as the unit's.
    if (n < 5 || ModbusRtuCrc(reply, 0, static_cast<std::uint16_t>(n - 3)) !=
                     static_cast<std::uint16_t>(reply[n - 2] << 8 | reply[n - 1]))
        return -1;
    // Values come only from the data bytes received, before the CRC.
    const int stored = std::min<int>({reply[2] / 2, Count, (n - 5) / 2});
    for (int i = 0; i < stored; ++i)
        Values[i] = static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]);
    return 1;
}

#endif
