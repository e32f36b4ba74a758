// The boot-entry request by model, against the simulated unit and without a window: which frames
// go out, at which rate, and the rate the port is left at (read back from the pty).
#include "BuildSettings.h"
#include "gui/ZelflashHarness.h"
#include "updater/BootLoader.h"
#include "updater/Models.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace zelflash_test;
using zelflash::TBootLoader;

namespace {

struct Request {
    std::uint8_t addr, func;
    std::uint16_t reg;
};

struct EntryCase {
    std::uint16_t imageModel;
    std::uint16_t unitModel;
    std::vector<Request> requests;
    std::uint32_t requestRate;
    std::uint32_t bootRate;
    int result;
};

// The model an image's unit must report, as start-up takes it from the table.
std::uint16_t ExpectedModelOf(std::uint16_t imageModel) {
    const zelflash::TModelRow* row = zelflash::FindModel(imageModel);
    return row ? row->ExpectedModel : imageModel;
}

} // namespace

TEST(BootEntry, RequestsAndRatesByModel) {
    const EntryCase cases[] = {
        {5109, 5109, {{19, 103, 29}}, 9600, 115200, 1},
        {5108, 5108, {{1, 103, 8}}, 230400, 92160, 1},
        // The broadcast never matches a reply pattern: it waits its time-out and gives 0.
        {5101, 5101, {{1, 6, 156}, {0, 6, 156}}, 9600, 115200, 0},
        {5103, 5103, {{242, 6, 13}}, 9600, 115200, 1},
        {5110, 5110, {}, 0, 115200, 1},
        {5106, 5106, {{1, 103, 8}}, 9600, 115200, 1},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.imageModel);
        BootLine line(c.unitModel);
        ASSERT_TRUE(line.Opened());
        auto& sim = line.Sim();
        ASSERT_EQ(line.Pty().SlaveBaudRate(), 115200u) << "start-up rate";
        TBootLoader boot(line.Comms());

        EXPECT_EQ(boot.EnterBootMode(ExpectedModelOf(c.imageModel)), c.result);
        EXPECT_EQ(line.Pty().SlaveBaudRate(), c.bootRate);
        EXPECT_EQ(line.Comms().BaudRate, c.bootRate);

        sim.WaitFor([&] { return sim.ModbusRequests().size() >= c.requests.size(); },
                    std::chrono::milliseconds(1000));
        const auto got = sim.ModbusRequests();
        ASSERT_EQ(got.size(), c.requests.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].addr, c.requests[i].addr) << i;
            EXPECT_EQ(got[i].func, c.requests[i].func) << i;
            EXPECT_EQ(got[i].reg, c.requests[i].reg) << i;
            EXPECT_EQ(got[i].value, buildsettings::BootEntryValue) << i;
            EXPECT_EQ(got[i].baud, c.requestRate) << i;
            EXPECT_TRUE(got[i].accepted) << i;
        }
        EXPECT_TRUE(sim.InBootMode() || c.imageModel == 5110);

        // The boot protocol then runs at the boot rate.
        if (c.imageModel == 5110) sim.StartInBootMode();
        EXPECT_EQ(boot.ReadModelNumber(), c.unitModel);
        const auto frames = sim.Frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().baud, c.bootRate);
        EXPECT_TRUE(frames.back().accepted);
    }
}

TEST(BootEntry, Model5109FrameOnTheWire) {
    // One 8-byte frame beginning 13 67 00 1D, read on the pty itself.
    BootLine line(std::nullopt);
    ASSERT_TRUE(line.Opened());
    TBootLoader boot(line.Comms());
    line.Pty().Drain();
    line.Comms().Close(); // EnterBootMode reopens it
    std::vector<std::uint8_t> frame;
    QTimer::singleShot(0, [&] { frame = line.Pty().Read(8, std::chrono::milliseconds(1500)); });
    boot.EnterBootMode(5109); // no reply: waits its 2.1 s time-out
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[0], 0x13);
    EXPECT_EQ(frame[1], 0x67);
    EXPECT_EQ(frame[2], 0x00);
    EXPECT_EQ(frame[3], 0x1D);
    EXPECT_EQ(frame[4], buildsettings::BootEntryValue >> 8);
    EXPECT_EQ(frame[5], buildsettings::BootEntryValue & 0xFF);
    EXPECT_EQ(line.Pty().ReadAvailable(std::chrono::milliseconds(50)).size(), 0u);
}

TEST(BootEntry, Model5110StillReopensThePort) {
    // No request, but the port is closed and opened again at the boot rate: a rate set on the
    // line behind the component's back does not survive.
    BootLine line(std::nullopt);
    ASSERT_TRUE(line.Opened());
    TBootLoader boot(line.Comms());
    const int fd = open(line.Pty().SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetspeed(&t, B4800);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
    ASSERT_EQ(line.Pty().SlaveBaudRate(), 4800u);
    line.Pty().Drain();

    EXPECT_EQ(boot.EnterBootMode(5110), 1);
    EXPECT_EQ(line.Pty().SlaveBaudRate(), 115200u);
    EXPECT_EQ(line.Comms().BaudRate, 115200u);
    EXPECT_EQ(line.Pty().ReadAvailable(std::chrono::milliseconds(50)).size(), 0u) << "no frame";
}

TEST(BootEntry, PortStaysClosedOnceItsOwnerCloses) {
    // The owner starts closing while the request waits: the request went out at the unit's rate,
    // but the port is not reopened at the boot rate, so nothing more reaches the unit.
    BootLine line(5109);
    ASSERT_TRUE(line.Opened());
    int asked = 0;
    TBootLoader boot(line.Comms(), {.KeepPortClosed = [&] { return ++asked > 1; }});
    EXPECT_EQ(boot.EnterBootMode(5109), 1);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(line.Sim().ModbusRequests().size(), 1u);
    EXPECT_EQ(line.Sim().ModbusRequests()[0].baud, 9600u);
    EXPECT_EQ(boot.ReadModelNumber(), 0xFFFF0000u);
    EXPECT_TRUE(line.Sim().Frames().empty());
    EXPECT_TRUE(line.Comms().Open()) << "closed, so it opens again";
}
