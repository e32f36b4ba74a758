// Modbus request frames on both transports: the PDU with the RTU address and CRC, or with the
// MBAP header of Modbus TCP. Pure code, no I/O.
#pragma once

#include <cstdint>

// CRC-16 of the Modbus serial line over Data[First..Last], its two bytes exchanged: the high byte
// of the result is the CRC's low byte, which goes first on the wire. Last < First gives $FFFF.
std::uint16_t ModbusRtuCrc(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last);

// RTU request frames with their CRC; each gives the frame length. Frame must hold 8 bytes, or
// 2 x Count + 9 for the write of several registers.
std::uint16_t ModbusRtuWriteRegisterFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Value);
std::uint16_t ModbusRtuWriteRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr,
                                           std::uint8_t Func, std::uint16_t Reg,
                                           std::uint16_t Count, const std::uint16_t* Values);
std::uint16_t ModbusRtuReadRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Count);

// Transaction id, protocol id, length, unit id.
inline constexpr int ModbusTcpMbapLength = 7;

// TCP request frames (MBAP header and PDU); each gives the frame length. Frame must hold 12
// bytes, or 2 x Count + 13 for the write of several registers.
std::uint16_t ModbusTcpWriteRegisterFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Value);
std::uint16_t ModbusTcpWriteRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                           std::uint8_t UnitId, std::uint8_t Func,
                                           std::uint16_t Reg, std::uint16_t Count,
                                           const std::uint16_t* Values);
std::uint16_t ModbusTcpReadRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Count);
