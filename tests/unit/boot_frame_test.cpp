// The boot loader's frames, byte for byte in hex.
#include "core/BootFrame.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace zelflash;

namespace {

// fromHex skips the spaces used in the tables, and an empty string gives no bytes.
Bytes Hex(const char* hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// Both sides of each comparison pass through this, so a mismatch prints two readable frames.
std::string ToHex(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()))
        .toHex(' ')
        .toUpper()
        .toStdString();
}

struct FrameCase {
    const char* name;
    std::uint8_t cmd;
    std::uint8_t count;
    const char* data;
    const char* frame;
};

} // namespace

// The cases show the layout: DLE STX (10 02), cmd, count, data, checksum, DLE ETX (10 03). The
// checksum is the negated sum of cmd, count and data mod 256; for erase block, 3+8+$00+$08+$00 =
// $13 gives $ED. Only $10 is doubled, so the $03 in "leave boot mode" passes unchanged.
TEST(BootFrame, CommandFramesInHex) {
    const FrameCase cases[] = {
        {"read information", 8, 4, "", "10 02 08 04 F4 10 03"},
        {"read model number", 0, 2, "", "10 02 00 02 FE 10 03"},
        {"restart", 0, 0, "", "10 02 00 00 00 10 03"},
        {"leave boot mode, $03 not escaped", 5, 1, "FF030000", "10 02 05 01 FF 03 00 00 F8 10 03"},
        {"erase block $0800", 3, 8, "000800", "10 02 03 08 00 08 00 ED 10 03"},
    };
    for (const auto& c : cases) {
        const Bytes data = Hex(c.data);
        // The data length is cast to uint8_t, so a case in this table cannot carry more than 255
        // data bytes.
        EXPECT_EQ(ToHex(BootFrame(c.cmd, c.count, data.data(), std::uint8_t(data.size()))),
                  ToHex(Hex(c.frame)))
            << c.name;
    }
}

// The address bytes 00 10 00 come before 128 zero bytes. The $10 in the middle goes out as 10 10,
// so after the header 10 02 02 02 the frame reads 00 10 10 and then 00.
TEST(BootFrame, WriteAtAddress1000DoublesTheHighByte) {
    Bytes data = {0x00, 0x10, 0x00};
    data.resize(131, 0x00);
    const Bytes frame = BootFrame(bcWriteRows, 2, data.data(), 131);
    EXPECT_EQ(ToHex(Bytes(frame.begin(), frame.begin() + 7)), "10 02 02 02 00 10 10");
    EXPECT_EQ(frame[7], 0x00);
    // 3 + 131 payload bytes, one $10 doubled, 4 framing bytes; checksum -(2+2+$10) = $EC.
    EXPECT_EQ(frame.size(), 4u + 134u + 1u);
    // The checksum is third from the end, just before DLE ETX.
    EXPECT_EQ(frame[frame.size() - 3], 0xEC);
}

TEST(BootFrame, AllDleRowIs267Bytes) {
    Bytes data = {0x00, 0x10, 0x00};
    data.resize(131, 0x10);
    const Bytes frame = BootFrame(bcWriteRows, 2, data.data(), 131);
    // That is 2 bytes of DLE STX, cmd and count, 131 payload bytes plus 129 doubled ones, the
    // checksum and 2 bytes of DLE ETX: 2+2+260+1+2 = 267.
    ASSERT_EQ(frame.size(), 267u);
    // Checksum: -(2 + 2 + $10 + 128 × $10) mod 256 = $EC, not itself a DLE.
    EXPECT_EQ(frame[frame.size() - 3], 0xEC);
    std::size_t doubled = 0;
    // The scan starts after DLE STX and stops before the closing DLE ETX. It skips the second byte
    // of each pair, so a run of $10 counts once per pair.
    for (std::size_t i = 2; i + 2 < frame.size(); ++i)
        if (frame[i] == 0x10 && frame[i + 1] == 0x10) doubled++, i++;
    EXPECT_EQ(doubled, 129u);
}

TEST(BootFrame, ChecksumThatIsDleIsDoubled) {
    // Cmd 0, count $F0: checksum $10.
    const Bytes frame = BootFrame(0, 0xF0, nullptr, 0);
    // The checksum $10 is stuffed like data, so 10 10 comes before the closing 10 03.
    EXPECT_EQ(ToHex(frame), "10 02 00 F0 10 10 10 03");
}

// SumBytes adds indices First..Last inclusive, mod 256. $80+$80 gives 0, and $80+$80+$01+$FF =
// $200 also gives 0.
TEST(BootFrame, SumBytes) {
    const std::uint8_t data[] = {0x80, 0x80, 0x01, 0xFF};
    EXPECT_EQ(SumBytes(data, 0, 1), 0x00);
    EXPECT_EQ(SumBytes(data, 0, 3), 0x00);
    EXPECT_EQ(SumBytes(data, 2, 2), 0x01);
    EXPECT_EQ(SumBytes(data, 3, 2), 0x00) << "Last below First";
}

// Unstuff drops the leading DLE and keeps only the byte after each DLE. frameLength counts
// unstuffed bytes through the ETX of the first unstuffed DLE ETX, and later bytes stay in bytes.
// In the first case 10 10 yields a data $10, so the 03 after it is no end, and the end is the 9th
// byte. A lone trailing DLE yields nothing.
TEST(BootFrame, UnstuffTakesTheByteAfterEveryDleAndFindsTheFramesEnd) {
    const struct {
        const char* capture;
        const char* bytes;
        std::size_t frameLength;
    } cases[] = {
        {"10 02 08 04 12 10 10 03 78 57 10 03", "02 08 04 12 10 03 78 57 03", 9},
        {"10 02 10 03 10 03 55", "02 03 03 55", 2},
        {"10 02 10 10 10 03 AB", "02 10 03 AB", 3},
        {"10 02 10", "02", 1},
        {"10 02 00 03 55", "02 00 03 55", 4}, // no DLE ETX: all of it
    };
    for (const auto& c : cases) {
        const Bytes capture = Hex(c.capture);
        const UnstuffedReply reply = Unstuff(capture.data(), capture.size());
        EXPECT_EQ(ToHex(reply.bytes), c.bytes) << c.capture;
        EXPECT_EQ(reply.frameLength, c.frameLength) << c.capture;
    }
}

TEST(BootFrame, ReplyChecksumAndData) {
    struct ReplyCase {
        const char* name;
        const char* capture;
        std::uint8_t count;
        bool ok;
        const char* reply; // what Reply holds afterwards (starts as AA AA AA AA)
    };
    // The checksum passes when cmd, count, data and checksum sum to 0 mod 256, as in
    // 00+02+$12+$34+$B8 = $100. Data are the bytes between count and the checksum, which is the
    // last byte before DLE ETX. Up to count bytes are copied and zeros fill the rest, and slots
    // beyond count keep $AA.
    const ReplyCase cases[] = {
        {"model $1234", "10 02 00 02 12 34 B8 10 03", 2, true, "12 34 AA AA"},
        {"checksum off by one", "10 02 00 02 12 34 B9 10 03", 2, false, "AA AA AA AA"},
        {"empty frame", "10 02 10 03", 2, true, "00 00 AA AA"},
        {"stuffed data", "10 02 08 04 13 F5 10 10 03 D9 10 03", 4, true, "13 F5 10 03"},
        {"short reply: data then zeros", "10 02 00 02 12 EC 10 03", 2, true, "12 00 AA AA"},
        // Bytes after the DLE ETX count in the checksum but are never data.
        {"trailing bytes: the checksum and ETX are not data", "10 02 00 02 FE 10 03 FD 00", 2, true,
         "00 00 AA AA"},
        {"trailing bytes after data", "10 02 08 04 13 F5 EC 10 03 FD 55", 4, true, "13 F5 00 00"},
        {"trailing bytes that fail the checksum", "10 02 00 02 12 34 B8 10 03 01", 2, false,
         "AA AA AA AA"},
        {"a stuffed DLE ETX in the data, then bytes", "10 02 00 02 10 10 03 EB 10 03 FD 55", 2,
         true, "10 03 AA AA"},
    };
    for (const auto& c : cases) {
        const Bytes capture = Hex(c.capture);
        const UnstuffedReply unstuffed = Unstuff(capture.data(), capture.size());
        std::uint8_t reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        const bool ok = ReplyChecksumOk(unstuffed);
        EXPECT_EQ(ok, c.ok) << c.name;
        // Copying only after a passing checksum is why the failing rows still expect AA AA AA AA.
        if (ok) CopyReplyData(unstuffed, c.count, reply);
        EXPECT_EQ(ToHex(Bytes(reply, reply + 4)), c.reply) << c.name;
    }
}
