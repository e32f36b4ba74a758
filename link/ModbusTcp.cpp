#include "link/ModbusTcp.h"

#include "core/ModbusPdu.h"
#include "link/LinkForm.h"

#include <cstdint>
#include <limits>

static_assert(ThisLinkForm.CarriesZelcfgRoutines, "only Zelcfg's link carries Modbus TCP");

std::uint16_t ModbusTcpTransactionId = 0;

namespace {

using ModbusPdu::GetWord;

constexpr int BufferSize = 256;

// The counter moves on after every transaction, also when one is refused or fails.
struct TransactionIdAdvance {
    ~TransactionIdAdvance() { ++ModbusTcpTransactionId; }
};

// Sends the request, waits for data, receives once into Reply and tests the header. The reply
// PDU to expect is ReplyPduLength bytes; no more than the whole reply is received. Received gets
// the byte count.
std::int32_t Transact(TTcpClient& Client, const std::uint8_t* Request, std::uint16_t RequestLen,
                      std::uint16_t ReplyPduLength, std::uint16_t TimeoutTicks, std::uint8_t* Reply,
                      int& Received) {
    const std::uint16_t id = GetWord(Request);
    const std::uint8_t unitId = Request[6];
    const std::uint8_t func = Request[7];
    Client.SendBuf(Request, RequestLen, 0);
    if (!Client.WaitForData(TimeoutTicks * 100)) return 0;
    Received = Client.ReceiveBuf(Reply, ModbusTcpMbapLength + ReplyPduLength, 0);
    if (Received < 8) return -1;
    if (GetWord(Reply) != id || GetWord(Reply + 2) != 0 || Reply[6] != unitId) return -1;
    switch (ModbusPdu::KindOf(func, Reply[7])) {
    case ModbusPdu::TReplyKind::Reply:
        return GetWord(Reply + 4) == 1 + ReplyPduLength ? 1 : -1;
    case ModbusPdu::TReplyKind::Exception:
        return 2;
    default:
        return -1;
    }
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

std::int32_t ModbusTcpWriteRegister(TTcpClient& Client, std::uint8_t UnitId, std::uint8_t Func,
                                    std::uint16_t Reg, std::uint16_t Value,
                                    std::uint16_t TimeoutTicks) {
    TransactionIdAdvance advance;
    std::uint8_t request[12];
    std::uint8_t reply[BufferSize];
    const auto len =
        ModbusTcpWriteRegisterFrame(request, ModbusTcpTransactionId, UnitId, Func, Reg, Value);
    int received = 0;
    return Transact(Client, request, len, ModbusPdu::WriteReplyLength, TimeoutTicks, reply,
                    received);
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
    return Transact(Client, request, len, ModbusPdu::WriteReplyLength, TimeoutTicks, reply,
                    received);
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
    const std::uint16_t replyPdu = ModbusPdu::ReadReplyLength(Count);
    int received = 0;
    const std::int32_t result =
        Transact(Client, request, len, replyPdu, TimeoutTicks, reply, received);
    if (result != 1) return result;
    // A reply that came in more than one piece is not completed by a second receive; no value
    // is taken from bytes that did not arrive.
    if (received < ModbusTcpMbapLength + replyPdu) return -1;
    ModbusPdu::TakeValues(reply + ModbusTcpMbapLength, received - ModbusTcpMbapLength, Count,
                          Values);
    return 1;
}
