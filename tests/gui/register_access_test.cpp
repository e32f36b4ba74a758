// The main window's six register-access routines on both links, against the simulated Zelmo:
// the arguments reach the unit unchanged, the results are the link's, and the time-outs are
// 50 ticks on the serial line and 7 s on TCP.
#include "gui/ZelmoFormFixture.h"

#include "core/RegisterMap.h"

using zelcfg::TMainForm;

namespace {

// Each helper picks the serial or TCP routine by link with the same arguments, so a test body can
// run once per link and compare the recorded requests.
class RegisterAccessTest : public ZelmoFormTest {
protected:
    // An accepted connection on the link, with the dispatcher's timers stopped.
    void Open(Link link, const QString& address) {
        OpenConnected(link, address);
        // With both timers off, the simulator records only the requests this test makes.
        Form->Timer1->SetEnabled(false);
        Form->Timer2->SetEnabled(false);
    }
    std::int32_t Read(Link link, std::uint8_t unit, std::uint16_t reg, std::uint16_t count,
                      std::span<std::uint16_t> values) {
        // Reads always pass function 107 to whichever routine the link selects.
        return link == Link::Serial ? Form->SerialReadRegisters(unit, 107, reg, count, values)
                                    : Form->TcpReadRegisters(unit, 107, reg, count, values);
    }
    std::int32_t WriteOne(Link link, std::uint8_t unit, std::uint8_t fn, std::uint16_t reg,
                          std::uint16_t value) {
        return link == Link::Serial ? Form->SerialWriteRegister(unit, fn, reg, value)
                                    : Form->TcpWriteRegister(unit, fn, reg, value);
    }
    std::int32_t WriteMany(Link link, std::uint8_t unit, std::uint8_t fn, std::uint16_t reg,
                           std::uint16_t count, std::span<const std::uint16_t> values) {
        return link == Link::Serial ? Form->SerialWriteRegisters(unit, fn, reg, count, values)
                                    : Form->TcpWriteRegisters(unit, fn, reg, count, values);
    }
};

TEST_F(RegisterAccessTest, RequestsReachTheUnitAsGiven) {
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        Open(link, TestAddress());
        // Twelve values seeded at unit 20 from register 7, which the read must return in the same
        // order.
        Sim.SetRegisters(20, 7, {192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0});

        std::array<std::uint16_t, 12> block{};
        EXPECT_EQ(Read(link, 20, 7, 12, block), 1);
        EXPECT_EQ(block, (std::array<std::uint16_t, 12>{192, 168, 1, 10, 192, 168, 1, 1, 255, 255,
                                                        255, 0}));

        const std::array<std::uint16_t, 4> g50{10, 0, 0, 50};
        EXPECT_EQ(WriteMany(link, 20, 109, 19, 4, g50), 1);
        EXPECT_EQ(Sim.Registers(20, 19, 4), std::vector<std::uint16_t>(g50.begin(), g50.end()));

        // A single-register write is recorded with a count of 1, as the expected table below
        // shows.
        EXPECT_EQ(WriteOne(link, 19, 103, 32, zelcfg::NetworkLockValue), 1);
        EXPECT_EQ(Sim.Register(19, 32), zelcfg::NetworkLockValue);

        const std::array<std::uint16_t, 6> mac{0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        EXPECT_EQ(WriteMany(link, 19, 104, 22, 6, mac), 1);
        EXPECT_EQ(WriteOne(link, 20, 108, 29, 0xFFFF), 1);

        const auto requests = Sim.Requests();
        // Five calls give five requests, each carrying the link, unit, function, register and
        // count exactly as passed.
        ASSERT_EQ(requests.size(), 5u);
        const struct {
            std::uint8_t unit, function;
            std::uint16_t reg, count;
        } expected[] = {{20, 107, 7, 12},
                        {20, 109, 19, 4},
                        {19, 103, 32, 1},
                        {19, 104, 22, 6},
                        {20, 108, 29, 1}};
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].ViaTcp, link == Link::Tcp);
            EXPECT_EQ(requests[i].Unit, expected[i].unit) << i;
            EXPECT_EQ(requests[i].Function, expected[i].function) << i;
            EXPECT_EQ(requests[i].Register, expected[i].reg) << i;
            EXPECT_EQ(requests[i].Count, expected[i].count) << i;
        }
        EXPECT_EQ(requests[1].Values, std::vector<std::uint16_t>(g50.begin(), g50.end()));
        EXPECT_EQ(requests[2].Values, std::vector<std::uint16_t>{zelcfg::NetworkLockValue});
        EXPECT_EQ(requests[4].Values, std::vector<std::uint16_t>{0xFFFF});
        // The form is destroyed and the global cleared so that the second pass opens a fresh
        // connection from a new form.
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(RegisterAccessTest, AnExceptionReplyGives2AndLeavesTheValues) {
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        Open(link, TestAddress());
        // The fault here hits each of the three requests that follow, not just the first.
        Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Times = 0});
        std::array<std::uint16_t, 4> values{1, 2, 3, 4};
        EXPECT_EQ(Read(link, 20, 19, 4, values), 2);
        // An exception reply returns 2 and the buffer keeps its earlier contents.
        EXPECT_EQ(values, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(WriteOne(link, 19, 103, 29, zelcfg::RestartCommandValue), 2);
        EXPECT_EQ(WriteMany(link, 20, 109, 19, 4, values), 2);
        Sim.ClearFaults();
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(RegisterAccessTest, WithoutASerialComponentTheSerialRoutinesFail) {
    TMainForm* form = CreateForm();
    // A form that was never connected has no serial component, and each serial routine returns -1.
    ASSERT_EQ(form->FComms, nullptr);
    std::array<std::uint16_t, 2> values{};
    EXPECT_EQ(form->SerialReadRegisters(19, 107, 20, 2, values), -1);
    EXPECT_EQ(form->SerialWriteRegister(19, 103, 29, 1), -1);
    EXPECT_EQ(form->SerialWriteRegisters(20, 109, 19, 2, values), -1);
}

// 50 ticks of 100 ms, the first not counting: about 5.1 s.
TEST_F(RegisterAccessTest, TheSerialTimeOutIs50Ticks) {
    Open(Link::Serial, "");
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Times = 0});
    std::array<std::uint16_t, 2> values{};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Form->SerialReadRegisters(19, 107, 20, 2, values), 0);
    // A result of 0 means the wait ran out; the lower bound leaves slack under the expected 5.1 s,
    // and the upper bound fails if there is no time-out.
    EXPECT_GE(t.elapsed(), 4800);
    EXPECT_LT(t.elapsed(), 15000);
}

TEST_F(RegisterAccessTest, TheTcpTimeOutIsSevenSeconds) {
    Open(Link::Tcp, TestAddress());
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Times = 0});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Form->TcpWriteRegister(20, 108, 29, 0xFFFF), 0);
    // Seven seconds less 200 ms of slack; a TCP time-out also returns 0.
    EXPECT_GE(t.elapsed(), 6800);
    EXPECT_LT(t.elapsed(), 15000);
}

// The caller's link decides; the same request goes to the other link's routine.
TEST_F(RegisterAccessTest, TheCurrentLinkRoutinesFollowViaSerial) {
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        Open(link, TestAddress());
        std::array<std::uint16_t, 2> values{};
        EXPECT_EQ(Form->ReadRegisters(19, 107, 20, 2, values), 1);
        // The value read is the one the simulator holds at unit 19, register 20.
        EXPECT_EQ(values[0], 5102);
        EXPECT_EQ(Form->WriteRegister(20, 108, 29, 0xFFFF), 1);
        EXPECT_EQ(Form->WriteRegisters(20, 109, 19, 2, values), 1);
        const auto requests = Sim.Requests();
        ASSERT_EQ(requests.size(), 3u);
        for (const auto& r : requests)
            EXPECT_EQ(r.ViaTcp, link == Link::Tcp);
        Form.reset();
        Msg_Frm = nullptr;
    }
}

} // namespace
