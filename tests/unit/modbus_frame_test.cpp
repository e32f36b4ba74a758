// Modbus request frames of both transports and the serial line's CRC, against frames written out
// in hex.
#include "link/ModbusRtu.h"
#include "link/ModbusTcp.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

namespace {

std::vector<std::uint8_t> Hex(const char* Text) {
    const QByteArray bytes = QByteArray::fromHex(Text);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> Take(const std::uint8_t* Frame, std::uint16_t Len) {
    return {Frame, Frame + Len};
}

TEST(ModbusRtuCrc, ReferenceFrame) {
    const auto frame = Hex("146B0007000C9702");
    // The result's high byte is the CRC's low byte, the one sent first.
    EXPECT_EQ(ModbusRtuCrc(frame.data(), 0, 5), 0x9702);
    // Over a whole frame with its CRC, the CRC of the Modbus serial line gives 0.
    EXPECT_EQ(ModbusRtuCrc(frame.data(), 0, 7), 0x0000);
}

TEST(ModbusRtuCrc, RangeInsideTheData) {
    const auto data = Hex("FFFF146B0007000CFF");
    EXPECT_EQ(ModbusRtuCrc(data.data(), 2, 7), 0x9702);
    // One byte: $FFFF xor $00 shifted eight times.
    const std::uint8_t zero = 0;
    EXPECT_EQ(ModbusRtuCrc(&zero, 0, 0), 0xBF40);
}

TEST(ModbusRtuCrc, LastBelowFirstReadsNothing) {
    EXPECT_EQ(ModbusRtuCrc(nullptr, 1, 0), 0xFFFF);
    EXPECT_EQ(ModbusRtuCrc(nullptr, 0xFFFF, 0), 0xFFFF);
}

TEST(ModbusRtuFrame, Requests) {
    std::uint8_t frame[64];
    EXPECT_EQ(Take(frame, ModbusRtuReadRegistersFrame(frame, 20, 107, 7, 12)),
              Hex("146B0007000C9702"));
    EXPECT_EQ(Take(frame, ModbusRtuReadRegistersFrame(frame, 19, 107, 20, 2)),
              Hex("136B00140002E6B4"));
    // CRC low byte, then high byte, last.
    EXPECT_EQ(Take(frame, ModbusRtuWriteRegisterFrame(frame, 19, 103, 29, 0xA55A)),
              Hex("1367001DA55A5C1D"));

    const std::uint16_t values[] = {0x00C0, 0x00A8};
    EXPECT_EQ(Take(frame, ModbusRtuWriteRegistersFrame(frame, 20, 109, 19, 2, values)),
              Hex("146D0013000204 00C0 00A8 65E9"));
    // Count 0: 9 bytes with a byte count of 0.
    EXPECT_EQ(Take(frame, ModbusRtuWriteRegistersFrame(frame, 20, 109, 19, 0, values)),
              Hex("146D0013000000 4338"));
    const std::uint16_t mac[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Take(frame, ModbusRtuWriteRegistersFrame(frame, 19, 104, 22, 6, mac)),
              Hex("1368001600060C 0001 0002 0003 0004 0005 0006 EE24"));
}

TEST(ModbusRtuFrame, LargestWriteFitsItsBuffer) {
    std::uint8_t frame[50];
    std::uint16_t values[ModbusRtuMaxWriteCount];
    for (int i = 0; i < ModbusRtuMaxWriteCount; ++i)
        values[i] = static_cast<std::uint16_t>(0x0101 * i);
    const auto len = ModbusRtuWriteRegistersFrame(frame, 26, 109, 990, 20, values);
    ASSERT_EQ(len, 49);
    EXPECT_EQ(frame[6], 40);
    EXPECT_EQ(frame[45], 0x13);
    EXPECT_EQ(frame[46], 0x13);
    EXPECT_EQ(ModbusRtuCrc(frame, 0, 48), 0);
}

TEST(ModbusTcpFrame, Requests) {
    std::uint8_t frame[300];
    EXPECT_EQ(Take(frame, ModbusTcpReadRegistersFrame(frame, 0x0102, 20, 107, 7, 12)),
              Hex("0102 0000 0006 14 6B 0007 000C"));
    EXPECT_EQ(Take(frame, ModbusTcpWriteRegisterFrame(frame, 0xFFFF, 20, 108, 29, 0xFFFF)),
              Hex("FFFF 0000 0006 14 6C 001D FFFF"));
    const std::uint16_t values[] = {0x00C0, 0x00A8, 0x0001, 0x000A};
    EXPECT_EQ(Take(frame, ModbusTcpWriteRegistersFrame(frame, 1, 20, 109, 19, 4, values)),
              Hex("0001 0000 000F 14 6D 0013 0004 08 00C0 00A8 0001 000A"));
    EXPECT_EQ(Take(frame, ModbusTcpWriteRegistersFrame(frame, 7, 26, 109, 0, 0, values)),
              Hex("0007 0000 0007 1A 6D 0000 0000 00"));
}

TEST(ModbusTcpFrame, LengthOfTheLargestWrite) {
    std::uint8_t frame[256];
    std::vector<std::uint16_t> values(ModbusTcpMaxWriteCount, 0xBEEF);
    const auto len =
        ModbusTcpWriteRegistersFrame(frame, 3, 26, 109, 0, ModbusTcpMaxWriteCount, values.data());
    EXPECT_EQ(len, 255);
    // 2 x 121 + 7 = 249 bytes follow the length field; its high byte stays 0.
    EXPECT_EQ(frame[4], 0);
    EXPECT_EQ(frame[5], 249);
    EXPECT_EQ(frame[12], 242);
    EXPECT_EQ(frame[253], 0xBE);
    EXPECT_EQ(frame[254], 0xEF);
}

} // namespace
