// Modbus RTU master over the serial component. Results are those of the component's wait:
// 1 reply, 2 exception reply, 0 time-out, -1 stopped or failed (also: a read whose reply fails
// the CRC, a request beyond the limits), -2 the component is closing. Nothing here throws.
// The frames and the CRC are pure code (core/ModbusFrame.h). The updater's form carries only the
// write of one register: the routines below marked as Zelcfg's are compiled only into
// link_zelcfg (TLinkForm::CarriesZelcfgRoutines).
#pragma once

#include "core/ModbusFrame.h"

#include <cstdint>
#include <span>

class TVntrComms;

// TimeoutTicks counts ticks of the component's 100 ms timer; the first tick after the send does
// not count. The component must be open.
std::int32_t ModbusRtuWriteRegister(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks);

// Zelcfg's routines, from here to the end.

// The request is built in 50 bytes and the reply taken from the 200 bytes the component gives:
// these are the most registers per request.
inline constexpr std::uint16_t ModbusRtuMaxWriteCount = 20;
inline constexpr std::uint16_t ModbusRtuMaxReadCount = 97;

// Values must hold Count entries; a shorter array, or a Count beyond the limits, is refused
// (-1) without sending.
std::int32_t ModbusRtuWriteRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                     std::uint16_t Reg, std::uint16_t Count,
                                     std::span<const std::uint16_t> Values,
                                     std::uint16_t TimeoutTicks);
// Values are changed only by a reply that passes the CRC test; at most Count are stored.
std::int32_t ModbusRtuReadRegisters(TVntrComms& Comms, std::uint8_t Addr, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Count,
                                    std::uint16_t TimeoutTicks, std::span<std::uint16_t> Values);
