// The Modbus PDU (function code and data) of the register requests and replies, as both
// transports carry it: RTU puts the address before it and the CRC after it, TCP the MBAP header
// before it. Pure code: no I/O, no framing. 16-bit fields are big-endian.
#pragma once

#include <cstdint>
#include <span>

namespace ModbusPdu {

inline void PutWord(std::uint8_t* At, std::uint16_t Value) {
    At[0] = static_cast<std::uint8_t>(Value >> 8);
    At[1] = static_cast<std::uint8_t>(Value & 0xFF);
}

inline std::uint16_t GetWord(const std::uint8_t* At) {
    return static_cast<std::uint16_t>(At[0] << 8 | At[1]);
}

// Request PDUs; each gives its length. Pdu must hold 5 bytes, or 2 x Count + 6 for the write of
// several registers, whose byte count keeps only the low 8 bits of 2 x Count.
std::uint16_t WriteRegister(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                            std::uint16_t Value);
std::uint16_t WriteRegisters(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                             std::uint16_t Count, const std::uint16_t* Values);
std::uint16_t ReadRegisters(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                            std::uint16_t Count);

// Lengths of the reply PDUs: a write echoes the register and the value or count; a read carries
// Func, the byte count and Count values; an exception reply Func | $80 and its code.
inline constexpr std::uint16_t WriteReplyLength = 5;
constexpr std::uint16_t ReadReplyLength(std::uint16_t Count) {
    return static_cast<std::uint16_t>(2 * Count + 2);
}
inline constexpr std::uint16_t ExceptionReplyLength = 2;

constexpr std::uint8_t ExceptionFunc(std::uint8_t Func) {
    return static_cast<std::uint8_t>(Func | 0x80);
}

enum class TReplyKind { Reply, Exception, Other };

// What a reply whose function code is ReplyFunc answers to a request with Func. With Func of $80
// or more both codes are the same, and it is the reply.
constexpr TReplyKind KindOf(std::uint8_t Func, std::uint8_t ReplyFunc) {
    if (ReplyFunc == Func) return TReplyKind::Reply;
    if (ReplyFunc == ExceptionFunc(Func)) return TReplyKind::Exception;
    return TReplyKind::Other;
}

// Stores the values of a read reply PDU of Length bytes: as many as its byte count announces, at
// most Count, and only from data bytes that are there. Values must hold Count entries; the rest
// keep their contents. Gives the number stored.
int TakeValues(const std::uint8_t* Pdu, int Length, std::uint16_t Count,
               std::span<std::uint16_t> Values);

} // namespace ModbusPdu
