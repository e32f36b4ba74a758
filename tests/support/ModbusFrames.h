#pragma once
// One table of Modbus requests written out in hex: the PDU, the RTU frame with its CRC and the TCP
// frame with its MBAP header, for both transports' builders and their routines on the line.
#include <QByteArray>

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> Hex(const char* Text) {
    const QByteArray bytes = QByteArray::fromHex(Text);
    return {bytes.begin(), bytes.end()};
}

struct ModbusFrameRow {
    enum class Kind { WriteOne, WriteMany, Read };

    const char* What;
    Kind Request;
    std::uint8_t Unit; // RTU address and TCP unit identifier
    std::uint8_t Func;
    std::uint16_t Reg;
    std::uint16_t Word;                // the value of a write of one, the count of a read
    std::vector<std::uint16_t> Values; // a write of several
    std::uint16_t TransactionId;
    const char* Pdu;
    const char* Rtu;
    const char* Tcp;
};

inline const std::vector<ModbusFrameRow>& ModbusFrameRows() {
    using K = ModbusFrameRow::Kind;
    static const std::vector<ModbusFrameRow> rows = {
        {"Network page's first read",
         K::Read,
         20,
         107,
         7,
         12,
         {},
         0x0102, //
         "6B 0007 000C",
         "14 6B 0007 000C 9702",
         "0102 0000 0006 14 6B 0007 000C"},
        {"read of two",
         K::Read,
         19,
         107,
         20,
         2,
         {},
         0x1234, //
         "6B 0014 0002",
         "13 6B 0014 0002 E6B4",
         "1234 0000 0006 13 6B 0014 0002"},
        // CRC low byte, then high byte, last.
        {"write of one",
         K::WriteOne,
         19,
         103,
         29,
         0xA55A,
         {},
         0x0010, //
         "67 001D A55A",
         "13 67 001D A55A 5C1D",
         "0010 0000 0006 13 67 001D A55A"},
        {"keep-alive",
         K::WriteOne,
         20,
         108,
         29,
         0xFFFF,
         {},
         0xFFFF, //
         "6C 001D FFFF",
         "14 6C 001D FFFF 02B0",
         "FFFF 0000 0006 14 6C 001D FFFF"},
        {"write of two",
         K::WriteMany,
         20,
         109,
         19,
         0,
         {0x00C0, 0x00A8},
         0x0002,
         "6D 0013 0002 04 00C0 00A8",
         "14 6D 0013 0002 04 00C0 00A8 65E9",
         "0002 0000 000B 14 6D 0013 0002 04 00C0 00A8"},
        {"write of four",
         K::WriteMany,
         20,
         109,
         19,
         0,
         {0x00C0, 0x00A8, 0x0001, 0x000A},
         0x0001,
         "6D 0013 0004 08 00C0 00A8 0001 000A",
         "14 6D 0013 0004 08 00C0 00A8 0001 000A ABE0",
         "0001 0000 000F 14 6D 0013 0004 08 00C0 00A8 0001 000A"},
        // Count 0: a byte count of 0 and no values.
        {"write of none",
         K::WriteMany,
         20,
         109,
         19,
         0,
         {},
         0x0000, //
         "6D 0013 0000 00",
         "14 6D 0013 0000 00 4338",
         "0000 0000 0007 14 6D 0013 0000 00"},
        {"write of none at 0",
         K::WriteMany,
         26,
         109,
         0,
         0,
         {},
         0x0007, //
         "6D 0000 0000 00",
         "1A 6D 0000 0000 00 A87C",
         "0007 0000 0007 1A 6D 0000 0000 00"},
        {"factory MAC",
         K::WriteMany,
         19,
         104,
         22,
         0,
         {1, 2, 3, 4, 5, 6},
         0x0100,
         "68 0016 0006 0C 0001 0002 0003 0004 0005 0006",
         "13 68 0016 0006 0C 0001 0002 0003 0004 0005 0006 EE24",
         "0100 0000 0013 13 68 0016 0006 0C 0001 0002 0003 0004 0005 0006"},
    };
    return rows;
}
