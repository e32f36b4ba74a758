/*
 * Builds the register request PDUs in a caller's buffer and reads values back out of a read reply;
 * each builder writes the shared five-byte head through PutHead and returns the length that the
 * RTU or TCP framing then wraps.
 */
#include "core/ModbusPdu.h"

#include <algorithm>

namespace ModbusPdu {

namespace {

// Function, register, and the value or count: the head of every request.
void PutHead(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg, std::uint16_t Word) {
    Pdu[0] = Func;
    PutWord(Pdu + 1, Reg);
    PutWord(Pdu + 3, Word);
}

} // namespace

std::uint16_t WriteRegister(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                            std::uint16_t Value) {
    PutHead(Pdu, Func, Reg, Value);
    return 5;
}

std::uint16_t WriteRegisters(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                             std::uint16_t Count, const std::uint16_t* Values) {
    PutHead(Pdu, Func, Reg, Count);
    // The byte count is one byte, so 128 registers give 256 & 0xFF = 0, yet all 128 values are
    // still written.
    Pdu[5] = static_cast<std::uint8_t>((2 * Count) & 0xFF);
    for (std::uint16_t i = 0; i < Count; ++i)
        PutWord(Pdu + 6 + 2 * i, Values[i]);
    return static_cast<std::uint16_t>(2 * Count + 6);
}

std::uint16_t ReadRegisters(std::uint8_t* Pdu, std::uint8_t Func, std::uint16_t Reg,
                            std::uint16_t Count) {
    PutHead(Pdu, Func, Reg, Count);
    return 5;
}

int TakeValues(const std::uint8_t* Pdu, int Length, std::uint16_t Count,
               std::span<std::uint16_t> Values) {
    if (Length < 2) return 0;
    // Three limits meet: byte count 8, Count 3 and Length 7 give min(4, 3, 2) = 2 values stored.
    const int stored = std::min<int>({Pdu[1] / 2, Count, (Length - 2) / 2});
    for (int i = 0; i < stored; ++i)
        Values[i] = GetWord(Pdu + 2 + 2 * i);
    return stored;
}

} // namespace ModbusPdu
