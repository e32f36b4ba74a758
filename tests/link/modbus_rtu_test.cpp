// Modbus RTU master over the serial component on a pty, the simulated Zelmo on the master side.
// Built against both programs' link; the updater's form carries only the write of one register,
// so Zelcfg's routines are tested in modbus_rtu_zelcfg_test.cpp.
#include "ModbusRtuFixture.h"
#include "support/ModbusFrames.h"

#include <thread>

namespace {

using namespace modbus_rtu_test;

TEST_F(ModbusRtu, WriteOneRegister) {
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 29, 0xA55A, Ticks), 1);
    ASSERT_EQ(Sim.Requests().size(), 1u);
    EXPECT_EQ(Sim.Requests()[0].Raw, (Bytes{0x13, 0x67, 0x00, 0x1D, 0xA5, 0x5A, 0x5C, 0x1D}));
    EXPECT_EQ(Sim.Register(DeviceUnit, 29), 0xA55A);
    // An exception reply, a function the unit does not take, no reply.
    Sim.AddFault({.Kind = FaultKind::Exception});
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 29, 1, Ticks), 2);
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, NetworkUnit, 6, 29, 1, Ticks), 2);
    Sim.AddFault({.Kind = FaultKind::NoReply});
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 29, 1, 1), 0);
    // Split into single bytes, after stray bytes.
    Sim.AddFault({.Kind = FaultKind::SplitReply, .DelayMs = 10});
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, NetworkUnit, FnKeepAlive, 29, 0xFFFF, Ticks), 1);
    Sim.AddFault({.Kind = FaultKind::StrayBytes, .Bytes = {0x00, 0x67}});
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 32, 0, Ticks), 1);
}

TEST_F(ModbusRtu, BroadcastEndsByTimeOut) {
    // Even a frame that looks like a reply from address 0 cannot be recognised: a zero byte
    // never completes a pattern.
    Bytes echo{0x00, 0x67, 0x00, 0x20, 0x00, 0x00};
    AppendCrc(echo);
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Pty.Write(echo);
    });
    const auto start = Clock::now();
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, 0, FnWriteOne, 32, 0, 2), 0);
    EXPECT_GE(MsSince(start), 250);
    device.join();
    ASSERT_TRUE(Sim.WaitForRequests(1, 1000));
    EXPECT_EQ(Sim.Requests()[0].Unit, 0);
}

// Each request of the frame table through its routine, as the unit receives it. The updater's
// form sends only the writes of one register.
TEST_F(ModbusRtu, FrameTableOnTheLine) {
    using Kind = ModbusFrameRow::Kind;
    std::size_t sent = 0;
    for (const ModbusFrameRow& row : ModbusFrameRows()) {
        std::int32_t r = 0;
        if (row.Request == Kind::WriteOne) {
            r = ModbusRtuWriteRegister(Comms, row.Unit, row.Func, row.Reg, row.Word, Ticks);
        } else if constexpr (ThisLinkForm.CarriesZelcfgRoutines) {
            const auto count = static_cast<std::uint16_t>(row.Values.size());
            Values values(row.Word);
            r = row.Request == Kind::Read
                    ? ModbusRtuReadRegisters(Comms, row.Unit, row.Func, row.Reg, row.Word, Ticks,
                                             values)
                    : ModbusRtuWriteRegisters(Comms, row.Unit, row.Func, row.Reg, count, row.Values,
                                              Ticks);
        } else {
            continue;
        }
        // A reply or the unit's refusal: either way the unit took the request as one.
        EXPECT_TRUE(r == 1 || r == 2) << row.What << ": " << r;
        ASSERT_TRUE(Sim.WaitForRequests(++sent, 1000)) << row.What;
        EXPECT_EQ(Sim.Requests().back().Raw, Hex(row.Rtu)) << row.What;
    }
    EXPECT_EQ(sent, ThisLinkForm.CarriesZelcfgRoutines ? ModbusFrameRows().size() : 2u);
}

TEST(ModbusRtuClosed, PortNotOpenGivesMinusOne) {
    TVntrComms comms;
    EXPECT_EQ(ModbusRtuWriteRegister(comms, DeviceUnit, FnWriteOne, 32, 0, 1), -1);
    if constexpr (ThisLinkForm.CarriesZelcfgRoutines) {
        Values values(2, Sentinel);
        EXPECT_EQ(ModbusRtuReadRegisters(comms, DeviceUnit, FnRead, 20, 2, 1, values), -1);
        EXPECT_EQ(values, Values(2, Sentinel));
    }
}

} // namespace
