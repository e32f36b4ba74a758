#include "ModbusTcp.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::uint16_t ModbusTcpTransactionId = 0;

namespace {

constexpr int BufferSize = 256;
constexpr std::uint16_t WriteReplyLength = 6; // MBAP length of a write reply
constexpr int WriteReplySize = 12;

// The counter moves on after every transaction, also when one is refused or fails.
struct TransactionIdAdvance {
    ~TransactionIdAdvance() { ++ModbusTcpTransactionId; }
};

void PutWord(std::uint8_t* At, std::uint16_t Value) {
    At[0] = static_cast<std::uint8_t>(Value >> 8);
    At[1] = static_cast<std::uint8_t>(Value & 0xFF);
}

std::uint16_t GetWord(const std::uint8_t* At) {
    return static_cast<std::uint16_t>(At[0] << 8 | At[1]);
}

// MBAP header and the first four PDU bytes, shared by all three requests.
void PutHeader(std::uint8_t* Frame, std::uint16_t TransactionId, std::uint16_t Length,
               std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg, std::uint16_t Word) {
    PutWord(Frame, TransactionId);
    PutWord(Frame + 2, 0);
    PutWord(Frame + 4, Length);
    Frame[6] = UnitId;
    Frame[7] = Func;
    PutWord(Frame + 8, Reg);
    PutWord(Frame + 10, Word);
}

// Sends the request, waits for data, receives once into Reply and tests the header.
// ReplyLength is the length field a reply with Func must carry. Received gets the byte count.
std::int32_t Transact(TTcpClient& Client, const std::uint8_t* Request, std::uint16_t RequestLen,
                      std::uint8_t UnitId, std::uint8_t Func, std::uint16_t ReplyLength,
                      std::uint16_t TimeoutTicks, std::uint8_t* Reply, int ReplyMax,
                      int& Received) {
    const std::uint16_t id = GetWord(Request);
    Client.SendBuf(Request, RequestLen, 0);
    if (!Client.WaitForData(TimeoutTicks * 100)) return 0;
    Received = Client.ReceiveBuf(Reply, ReplyMax, 0);
    if (Received < 8) return -1;
    if (GetWord(Reply) != id || GetWord(Reply + 2) != 0 || Reply[6] != UnitId) return -1;
    if (Reply[7] == Func) return GetWord(Reply + 4) == ReplyLength ? 1 : -1;
    if (Reply[7] == (Func | 0x80)) return 2;
    return -1;
}

} // namespace

bool ParseIpAddress(const QString& S, std::array<std::int32_t, 4>& Octets) {
    // Leading spaces are skipped; then decimal digits; nothing else (a space after a digit, no
    // digit at all, or a value too large for 32 bits gives -1).
    auto convert = [](const QString& Part) -> std::int32_t {
        qsizetype i = 0;
        while (i < Part.size() && Part[i] == u' ')
            ++i;
        if (i == Part.size()) return -1;
        std::int64_t value = 0;
        for (; i < Part.size(); ++i) {
            const QChar c = Part[i];
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + (c.unicode() - u'0');
            if (value > std::numeric_limits<std::int32_t>::max()) return -1;
        }
        return static_cast<std::int32_t>(value);
    };

    if (S.size() < 7) return false;
    qsizetype pos = 0;
    while (pos < S.size() && S[pos] == u' ')
        ++pos;
    int part = 0;
    QString text;
    for (; pos < S.size(); ++pos) {
        const QChar c = S[pos];
        if ((c >= u'0' && c <= u'9') || c == u' ') {
            text += c;
        } else if (c == u'.') {
            if (part == 3) return false;
            Octets[part] = convert(text);
            if (Octets[part] < 0 || Octets[part] > 255) return false;
            text.clear();
            ++part;
        } else {
            return false;
        }
    }
    if (part != 3) return false;
    Octets[3] = convert(text);
    return Octets[3] >= 0 && Octets[3] <= 255;
}

std::uint16_t ModbusTcpWriteRegisterFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Value) {
    PutHeader(Frame, TransactionId, 6, UnitId, Func, Reg, Value);
    return 12;
}

std::uint16_t ModbusTcpWriteRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                           std::uint8_t UnitId, std::uint8_t Func,
                                           std::uint16_t Reg, std::uint16_t Count,
                                           const std::uint16_t* Values) {
    // The length field's high byte stays 0, as the unit expects; within the limits it fits.
    PutHeader(Frame, TransactionId, (2 * Count + 7) & 0xFF, UnitId, Func, Reg, Count);
    Frame[12] = static_cast<std::uint8_t>((2 * Count) & 0xFF);
    for (std::uint16_t i = 0; i < Count; ++i)
        PutWord(Frame + 13 + 2 * i, Values[i]);
    return static_cast<std::uint16_t>(2 * Count + 13);
}

std::uint16_t ModbusTcpReadRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Count) {
    PutHeader(Frame, TransactionId, 6, UnitId, Func, Reg, Count);
    return 12;
}

std::int32_t ModbusTcpWriteRegister(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks) {
    TransactionIdAdvance advance;
    std::uint8_t request[12];
    std::uint8_t reply[BufferSize];
    const auto len =
        ModbusTcpWriteRegisterFrame(request, ModbusTcpTransactionId, UnitId, Func, Reg, Value);
    int received = 0;
    return Transact(Client, request, len, UnitId, Func, WriteReplyLength, TimeoutTicks, reply,
                    WriteReplySize, received);
}

std::int32_t ModbusTcpWriteRegisters(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                     std::uint16_t Reg, std::uint16_t Count,
                                     std::span<const std::uint16_t> Values,
                                     std::uint16_t TimeoutTicks) {
    TransactionIdAdvance advance;
    if (Count > ModbusTcpMaxWriteCount || Values.size() < Count) return -1;
    std::uint8_t request[BufferSize];
    std::uint8_t reply[BufferSize];
    const auto len = ModbusTcpWriteRegistersFrame(request, ModbusTcpTransactionId, UnitId, Func,
                                                  Reg, Count, Values.data());
    int received = 0;
    return Transact(Client, request, len, UnitId, Func, WriteReplyLength, TimeoutTicks, reply,
                    WriteReplySize, received);
}

std::int32_t ModbusTcpReadRegisters(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Count,
                                    std::uint16_t TimeoutTicks, std::span<std::uint16_t> Values) {
    TransactionIdAdvance advance;
    if (Count > ModbusTcpMaxReadCount || Values.size() < Count) return -1;
    std::uint8_t request[12];
    std::uint8_t reply[BufferSize];
    const auto len =
        ModbusTcpReadRegistersFrame(request, ModbusTcpTransactionId, UnitId, Func, Reg, Count);
    const int replySize = 2 * Count + 9;
    int received = 0;
    const std::int32_t result =
        Transact(Client, request, len, UnitId, Func, static_cast<std::uint16_t>(2 * Count + 3),
                 TimeoutTicks, reply, replySize, received);
    if (result != 1) return result;
    // A reply that came in more than one piece is not completed by a second receive; no value
    // is taken from bytes that did not arrive.
    if (received < replySize) return -1;
    const int stored = std::min<int>(reply[8] / 2, Count);
    for (int i = 0; i < stored; ++i)
        Values[i] = GetWord(reply + 9 + 2 * i);
    return 1;
}
