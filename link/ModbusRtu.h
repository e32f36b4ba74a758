// Modbus RTU master over the serial component. Results are those of the component's wait:
// 1 reply, 2 exception reply, 0 time-out, -1 stopped or failed (also: a read whose reply fails
// the CRC, a request beyond the limits), -2 the component is closing. Nothing here throws.
// The updater's form carries only the CRC and the write of one register: the routines below
// marked as Zelcfg's are compiled only into link_zelcfg (TLinkForm::CarriesZelcfgRoutines).
#pragma once

#include <cstdint>
#include <span>

class TVntrComms;

// CRC-16 of the Modbus serial line over Data[First..Last], its two bytes exchanged: the high byte
// of the result is the CRC's low byte, which goes first on the wire. Last < First gives $FFFF.
std::uint16_t ModbusRtuCrc(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last);

// Write-one request frame with its CRC (8 bytes); gives the frame length.
std::uint16_t ModbusRtuWriteRegisterFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Value);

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

// Request frames with their CRC; each gives the frame length. Frame must hold 8 bytes, or
// 2 x Count + 9 for the write of several registers.
std::uint16_t ModbusRtuWriteRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr,
                                           std::uint8_t Func, std::uint16_t Reg,
                                           std::uint16_t Count, const std::uint16_t* Values);
std::uint16_t ModbusRtuReadRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Count);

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
