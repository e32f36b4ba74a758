// The six register-access routines: every request to the unit goes through one of them. They
// pass their arguments on unchanged and add the link object and its time-out.
#include "config/Main1.h"

#include "core/RegisterMap.h"
#include "link/ModbusRtu.h"
#include "link/ModbusTcp.h"

namespace zelcfg {

// Without a serial component there is no port open: the wait's own result for that, -1.
std::int32_t TMainForm::SerialReadRegisters(std::uint8_t UnitId, std::uint8_t Func,
                                            std::uint16_t Reg, std::uint16_t Count,
                                            std::span<std::uint16_t> Values) {
    // A missing serial component returns -1 before anything is sent, so callers such as
    // SendMACAddress, which count only 1 as success, report the request as failed.
    if (!FComms) return -1;
    // SerialTimeoutTicks is read on each call, so a change to it applies from the next request on.
    return ModbusRtuReadRegisters(*FComms, UnitId, Func, Reg, Count, SerialTimeoutTicks, Values);
}

// This uses the same guard as the read, so single and block writes without a serial component also
// give -1.
std::int32_t TMainForm::SerialWriteRegister(std::uint8_t UnitId, std::uint8_t Func,
                                            std::uint16_t Reg, std::uint16_t Value) {
    if (!FComms) return -1;
    return ModbusRtuWriteRegister(*FComms, UnitId, Func, Reg, Value, SerialTimeoutTicks);
}

// Count and Values are passed on as given; the caller must make Values hold at least Count words,
// because nothing here compares the two.
std::int32_t TMainForm::SerialWriteRegisters(std::uint8_t UnitId, std::uint8_t Func,
                                             std::uint16_t Reg, std::uint16_t Count,
                                             std::span<const std::uint16_t> Values) {
    if (!FComms) return -1;
    return ModbusRtuWriteRegisters(*FComms, UnitId, Func, Reg, Count, Values, SerialTimeoutTicks);
}

// The TCP routines have no guard of their own: MBTcpClient is handed on in whatever state it is,
// and the result is what the TCP routine reports.
std::int32_t TMainForm::TcpReadRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                         std::uint16_t Count, std::span<std::uint16_t> Values) {
    return ModbusTcpReadRegisters(MBTcpClient, UnitId, Func, Reg, Count, TcpTimeoutTicks, Values);
}

std::int32_t TMainForm::TcpWriteRegister(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                         std::uint16_t Value) {
    return ModbusTcpWriteRegister(MBTcpClient, UnitId, Func, Reg, Value, TcpTimeoutTicks);
}

// TcpTimeoutTicks is separate from the serial time-out, so each link keeps its own wait.
std::int32_t TMainForm::TcpWriteRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                          std::uint16_t Count,
                                          std::span<const std::uint16_t> Values) {
    return ModbusTcpWriteRegisters(MBTcpClient, UnitId, Func, Reg, Count, Values, TcpTimeoutTicks);
}

// The routine of the current link.
std::int32_t TMainForm::ReadRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                      std::uint16_t Count, std::span<std::uint16_t> Values) {
    // FViaSerial is tested on every call, so switching the link between requests redirects the
    // next one. SendMACAddress skips these three and calls SerialWriteRegisters itself, only when
    // FViaSerial is set.
    return FViaSerial ? SerialReadRegisters(UnitId, Func, Reg, Count, Values)
                      : TcpReadRegisters(UnitId, Func, Reg, Count, Values);
}

std::int32_t TMainForm::WriteRegister(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                      std::uint16_t Value) {
    return FViaSerial ? SerialWriteRegister(UnitId, Func, Reg, Value)
                      : TcpWriteRegister(UnitId, Func, Reg, Value);
}

std::int32_t TMainForm::WriteRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                       std::uint16_t Count, std::span<const std::uint16_t> Values) {
    return FViaSerial ? SerialWriteRegisters(UnitId, Func, Reg, Count, Values)
                      : TcpWriteRegisters(UnitId, Func, Reg, Count, Values);
}

} // namespace zelcfg
