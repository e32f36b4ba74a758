// Modbus request frames of both transports, the PDU they share and the serial line's CRC, against
// frames written out in hex.
#include "core/ModbusFrame.h"
#include "core/ModbusPdu.h"
#include "support/ModbusFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = ModbusFrameRow::Kind;
using Values = std::vector<std::uint16_t>;

// Copies the Len bytes a builder wrote, to compare them with a table row.
std::vector<std::uint8_t> Take(const std::uint8_t* Frame, std::uint16_t Len) {
    return {Frame, Frame + Len};
}

// ModbusRtuCrc(data, First, Last) covers indices First..Last inclusive, so 0..5 is the six bytes
// 14 6B 00 07 00 0C.
TEST(ModbusRtuCrc, ReferenceFrame) {
    const auto frame = Hex("146B0007000C9702");
    // The result's high byte is the CRC's low byte, the one sent first.
    EXPECT_EQ(ModbusRtuCrc(frame.data(), 0, 5), 0x9702);
    // Over a whole frame with its CRC, the CRC of the Modbus serial line gives 0.
    EXPECT_EQ(ModbusRtuCrc(frame.data(), 0, 7), 0x0000);
}

// The bounds are indices into the buffer, so 2..7 skips the FF bytes on either side and matches
// the frame's CRC.
TEST(ModbusRtuCrc, RangeInsideTheData) {
    const auto data = Hex("FFFF146B0007000CFF");
    EXPECT_EQ(ModbusRtuCrc(data.data(), 2, 7), 0x9702);
    // One byte: $FFFF xor $00 shifted eight times.
    const std::uint8_t zero = 0;
    // First equal to Last reads exactly one byte.
    EXPECT_EQ(ModbusRtuCrc(&zero, 0, 0), 0xBF40);
}

// With Last below First nothing is read and the initial $FFFF comes back. That is why a null
// pointer works here, and First $FFFF with Last 0 does not wrap.
TEST(ModbusRtuCrc, LastBelowFirstReadsNothing) {
    EXPECT_EQ(ModbusRtuCrc(nullptr, 1, 0), 0xFFFF);
    EXPECT_EQ(ModbusRtuCrc(nullptr, 0xFFFF, 0), 0xFFFF);
}

// Every row of the shared table is built three ways and compared byte for byte. The RTU frame is
// the unit, the PDU and the CRC. The TCP frame is the transaction id, protocol 0, the length of
// unit plus PDU, the unit and the PDU. For the write of two, a 10-byte PDU plus the unit gives
// length $000B.
TEST(ModbusFrames, EachRequestOnBothTransports) {
    for (const ModbusFrameRow& row : ModbusFrameRows()) {
        std::uint8_t pdu[300], rtu[300], tcp[300];
        std::uint16_t pduLen = 0, rtuLen = 0, tcpLen = 0;
        // For write-many rows the count comes from Values, not from Word; in read rows Word is the
        // count.
        const auto count = static_cast<std::uint16_t>(row.Values.size());
        switch (row.Request) {
        case Kind::WriteOne:
            pduLen = ModbusPdu::WriteRegister(pdu, row.Func, row.Reg, row.Word);
            rtuLen = ModbusRtuWriteRegisterFrame(rtu, row.Unit, row.Func, row.Reg, row.Word);
            tcpLen = ModbusTcpWriteRegisterFrame(tcp, row.TransactionId, row.Unit, row.Func,
                                                 row.Reg, row.Word);
            break;
        case Kind::WriteMany:
            pduLen = ModbusPdu::WriteRegisters(pdu, row.Func, row.Reg, count, row.Values.data());
            rtuLen = ModbusRtuWriteRegistersFrame(rtu, row.Unit, row.Func, row.Reg, count,
                                                  row.Values.data());
            tcpLen = ModbusTcpWriteRegistersFrame(tcp, row.TransactionId, row.Unit, row.Func,
                                                  row.Reg, count, row.Values.data());
            break;
        case Kind::Read:
            pduLen = ModbusPdu::ReadRegisters(pdu, row.Func, row.Reg, row.Word);
            rtuLen = ModbusRtuReadRegistersFrame(rtu, row.Unit, row.Func, row.Reg, row.Word);
            tcpLen = ModbusTcpReadRegistersFrame(tcp, row.TransactionId, row.Unit, row.Func,
                                                 row.Reg, row.Word);
            break;
        }
        EXPECT_EQ(Take(pdu, pduLen), Hex(row.Pdu)) << row.What;
        EXPECT_EQ(Take(rtu, rtuLen), Hex(row.Rtu)) << row.What;
        EXPECT_EQ(Take(tcp, tcpLen), Hex(row.Tcp)) << row.What;
    }
}

// KindOf(request, reply): the same function is a reply, and the function plus $80 is an exception
// ($6B + $80 = $EB). Anything else, including a neighbouring code, is Other.
TEST(ModbusPdu, ReplyOrException) {
    using ModbusPdu::TReplyKind;
    EXPECT_EQ(ModbusPdu::KindOf(107, 107), TReplyKind::Reply);
    EXPECT_EQ(ModbusPdu::KindOf(107, 0xEB), TReplyKind::Exception);
    EXPECT_EQ(ModbusPdu::KindOf(107, 108), TReplyKind::Other);
    EXPECT_EQ(ModbusPdu::KindOf(107, 0x6A), TReplyKind::Other);
    // From $80 on the exception code is the function itself, and that is a reply.
    EXPECT_EQ(ModbusPdu::KindOf(0x90, 0x90), TReplyKind::Reply);
}

// TakeValues stores whole big-endian words, at most Count. The number is also limited by half the
// announced byte count and by the bytes actually present. It returns how many it stored: a byte
// count of 3 gives one value, and "6B 06 0001 00" holds one full word, so 1.
TEST(ModbusPdu, ValuesOfAReadReply) {
    constexpr std::uint16_t S = 0xDEAD;
    struct Case {
        const char* What;
        const char* Pdu;
        std::uint16_t Count;
        int Stored;
        Values Expected;
    };
    const Case cases[] = {
        {"three values", "6B 06 0001 0002 0003", 3, 3, {1, 2, 3, S}},
        {"byte count 0", "6B 00 0001 0002 0003", 3, 0, {S, S, S, S}},
        {"byte count 1", "6B 01 0001 0002 0003", 3, 0, {S, S, S, S}},
        {"byte count 3: one value", "6B 03 0001 0002 0003", 3, 1, {1, S, S, S}},
        {"more announced than asked", "6B FF 0001 0002 0003 0004", 3, 3, {1, 2, 3, S}},
        {"announced but not there", "6B 06 0001 00", 3, 1, {1, S, S, S}},
        {"function only", "6B", 3, 0, {S, S, S, S}},
    };
    for (const Case& c : cases) {
        const auto pdu = Hex(c.Pdu);
        // Four slots prefilled with $DEAD show exactly which ones TakeValues wrote.
        Values values(4, S);
        EXPECT_EQ(ModbusPdu::TakeValues(pdu.data(), static_cast<int>(pdu.size()), c.Count, values),
                  c.Stored)
            << c.What;
        EXPECT_EQ(values, c.Expected) << c.What;
    }
}

} // namespace
