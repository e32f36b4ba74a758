#pragma once
// The fixture of the Modbus RTU tests: the component on a pty, the simulated Zelmo on the master
// side, opened as Zelcfg opens it.
#include "link/LinkForm.h"
#include "link/ModbusRtu.h"
#include "link/VntrComms.h"

#include "ZelmoSim.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace modbus_rtu_test {

using namespace zelsim;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint16_t>;

inline constexpr std::uint16_t Sentinel = 0xDEAD;
inline constexpr std::uint16_t Ticks = 10;

inline long MsSince(Clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

class ModbusRtu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.Ok());
        ::setenv("ZEL_COM4", Pty.SlavePath().c_str(), 1);
        Comms.CommPort = TComport::COM4;
        Comms.RxBufferSize = 200; // as Zelcfg opens it
        ASSERT_TRUE(Comms.Open());
        Sim.ServeSerial(Pty.MasterFd());
    }
    void TearDown() override { Comms.Close(); }

    // The read is Zelcfg's; the updater's form does not carry it.
    std::int32_t Read(std::uint8_t Unit, std::uint16_t Reg, std::uint16_t Count, Values& Out,
                      std::uint16_t Timeout = Ticks) {
        if constexpr (ThisLinkForm.CarriesZelcfgRoutines) {
            return ModbusRtuReadRegisters(Comms, Unit, FnRead, Reg, Count, Timeout, Out);
        } else {
            ADD_FAILURE() << "this form carries no read";
            return -1;
        }
    }
    void EditReply(std::function<void(Bytes&)> Edit) {
        Sim.AddFault({.Kind = FaultKind::Edit, .EditReply = std::move(Edit)});
    }

    PtyPair Pty;
    TVntrComms Comms;
    ZelmoSim Sim; // stops before the pty closes
};

} // namespace modbus_rtu_test
