// Modbus TCP master over the blocking TCP client, and the dotted-quad address parser.
// Results: 1 reply accepted, 2 exception reply, 0 no data in time (or the connection closed),
// -1 no usable reply or a request beyond the limits. Nothing here throws.
#pragma once

#include "core/ModbusFrame.h"
#include "platform/TcpClient.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

// Shared by every TCP transaction; advanced by one after each, whatever the outcome.
extern std::uint16_t ModbusTcpTransactionId;

// Requests and replies live in 256-byte buffers: these are the most registers per request.
inline constexpr std::uint16_t ModbusTcpMaxWriteCount = 121;
inline constexpr std::uint16_t ModbusTcpMaxReadCount = 123;

// True when S is a dotted quad of four parts 0..255. Octets are written part by part as S is
// scanned and are not to be used after a False result.
bool ParseIpAddress(const QString& S, std::array<std::int32_t, 4>& Octets);

// TimeoutTicks x 100 ms is the wait for the reply's data. The Values arrays must hold Count
// entries; a shorter one is refused (-1) without sending.
std::int32_t ModbusTcpWriteRegister(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks);
std::int32_t ModbusTcpWriteRegisters(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                     std::uint16_t Reg, std::uint16_t Count,
                                     std::span<const std::uint16_t> Values,
                                     std::uint16_t TimeoutTicks);
std::int32_t ModbusTcpReadRegisters(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Count,
                                    std::uint16_t TimeoutTicks, std::span<std::uint16_t> Values);
