// The RTU routines that only Zelcfg uses; link_zelcfg alone compiles them.
#include "core/ModbusPdu.h"
#include "link/LinkForm.h"
#include "link/ModbusRtu.h"
#include "link/ModbusRtuLine.h"

static_assert(ThisLinkForm.CarriesZelcfgRoutines, "only Zelcfg's link carries these routines");

std::int32_t ModbusRtuWriteRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                     std::uint16_t Reg, std::uint16_t Count,
                                     std::span<const std::uint16_t> Values,
                                     std::uint16_t TimeoutTicks) {
    if (Count > ModbusRtuMaxWriteCount || Values.size() < Count) return -1;
    std::uint8_t frame[50];
    const auto len = ModbusRtuWriteRegistersFrame(frame, Addr, Func, Reg, Count, Values.data());
    return ModbusRtuLine::Transact(Comms, frame, len, ModbusPdu::WriteReplyLength, TimeoutTicks);
}

std::int32_t ModbusRtuReadRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Count,
                                    std::uint16_t TimeoutTicks, std::span<std::uint16_t> Values) {
    if (Count > ModbusRtuMaxReadCount || Values.size() < Count) return -1;
    std::uint8_t frame[8];
    const auto len = ModbusRtuReadRegistersFrame(frame, Addr, Func, Reg, Count);
    std::uint8_t reply[256];
    std::uint16_t n = 0;
    const std::int32_t r = ModbusRtuLine::Transact(
        Comms, frame, len, ModbusPdu::ReadReplyLength(Count), TimeoutTicks, reply, &n);
    if (r != 1) return r;
    // A corrupted reply is a failure: its values must not be shown as the unit's.
    if (n < 5 || ModbusRtuCrc(reply, 0, static_cast<std::uint16_t>(n - 3)) !=
                     static_cast<std::uint16_t>(reply[n - 2] << 8 | reply[n - 1]))
        return -1;
    // The PDU lies between the address and the CRC; values come only from its data bytes.
    ModbusPdu::TakeValues(reply + 1, n - 3, Count, Values);
    return 1;
}
