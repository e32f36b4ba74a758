#include "core/ModbusFrame.h"

#include "core/ModbusPdu.h"

namespace {

constexpr std::uint16_t CrcLength = 2;

// A request PDU of PduLen bytes stands at Frame + 1: puts the address before it and the CRC
// after it; gives the frame length.
std::uint16_t SealRtu(std::uint8_t* Frame, std::uint8_t Addr, std::uint16_t PduLen) {
    Frame[0] = Addr;
    const auto len = static_cast<std::uint16_t>(1 + PduLen + CrcLength);
    // The result of ModbusRtuCrc already has the CRC's low byte high, so it is stored high first.
    ModbusPdu::PutWord(Frame + len - 2,
                       ModbusRtuCrc(Frame, 0, static_cast<std::uint16_t>(len - 3)));
    return len;
}

// A request PDU of PduLen bytes stands at Frame + 7: puts the MBAP header before it; gives the
// frame length. The length field's high byte stays 0, as the unit expects; within the limits
// the length fits.
std::uint16_t SealTcp(std::uint8_t* Frame, std::uint16_t TransactionId, std::uint8_t UnitId,
                      std::uint16_t PduLen) {
    ModbusPdu::PutWord(Frame, TransactionId);
    ModbusPdu::PutWord(Frame + 2, 0);
    ModbusPdu::PutWord(Frame + 4, (1 + PduLen) & 0xFF);
    Frame[6] = UnitId;
    return static_cast<std::uint16_t>(ModbusTcpMbapLength + PduLen);
}

} // namespace

std::uint16_t ModbusRtuCrc(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last) {
    if (Last < First) return 0xFFFF;
    std::uint16_t crc = 0xFFFF;
    for (std::uint32_t i = First; i <= Last; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
}

std::uint16_t ModbusRtuWriteRegisterFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Value) {
    return SealRtu(Frame, Addr, ModbusPdu::WriteRegister(Frame + 1, Func, Reg, Value));
}

std::uint16_t ModbusRtuWriteRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr,
                                           std::uint8_t Func, std::uint16_t Reg,
                                           std::uint16_t Count, const std::uint16_t* Values) {
    return SealRtu(Frame, Addr, ModbusPdu::WriteRegisters(Frame + 1, Func, Reg, Count, Values));
}

std::uint16_t ModbusRtuReadRegistersFrame(std::uint8_t* Frame, std::uint8_t Addr, std::uint8_t Func,
                                          std::uint16_t Reg, std::uint16_t Count) {
    return SealRtu(Frame, Addr, ModbusPdu::ReadRegisters(Frame + 1, Func, Reg, Count));
}

std::uint16_t ModbusTcpWriteRegisterFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Value) {
    return SealTcp(Frame, TransactionId, UnitId,
                   ModbusPdu::WriteRegister(Frame + ModbusTcpMbapLength, Func, Reg, Value));
}

std::uint16_t ModbusTcpWriteRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                           std::uint8_t UnitId, std::uint8_t Func,
                                           std::uint16_t Reg, std::uint16_t Count,
                                           const std::uint16_t* Values) {
    return SealTcp(
        Frame, TransactionId, UnitId,
        ModbusPdu::WriteRegisters(Frame + ModbusTcpMbapLength, Func, Reg, Count, Values));
}

std::uint16_t ModbusTcpReadRegistersFrame(std::uint8_t* Frame, std::uint16_t TransactionId,
                                          std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Count) {
    return SealTcp(Frame, TransactionId, UnitId,
                   ModbusPdu::ReadRegisters(Frame + ModbusTcpMbapLength, Func, Reg, Count));
}
