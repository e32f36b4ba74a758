// The diagnostics poll against the simulated Zelmo: what each register of the block shows, the
// keep-alive, and the count of failed polls that ends the connection.
#include "gui/ZelmoFormFixture.h"
#include "platform/Widgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using zelcfg::FontColor;

namespace {

// These colours are compared both with the label font colours and with pixels of the transmit
// buffer strip.
const QColor Green(0, 128, 0), Navy(0, 0, 128), Maroon(128, 0, 0), Red(255, 0, 0);

class PollTest : public ConnectedFormTest {
protected:
    // This writes registers of the simulator's runtime unit starting at reg. Each Poll reads that
    // block of 40 registers back in one request.
    void SetBlock(std::uint16_t reg, std::vector<std::uint16_t> values) {
        Sim.SetRegisters(zelsim::RuntimeUnit, reg, values);
    }
    // An activity image counts as ticked when it holds a pixmap, and as unticked when it has none.
    bool Ticked(QLabel* image) const { return !image->pixmap().isNull(); }
    // The strip is sampled on its middle row, so each x falls within one cell or on one of the
    // white separator lines.
    QColor StripPixel(int x) const {
        return Form->Image1->pixmap().toImage().pixelColor(x, Form->Image1->height() / 2);
    }
    // A good poll is the read of 40 registers from 0 on unit 21 with function 107, followed by the
    // keep-alive on unit 20 with function 108 at register 29.
    const std::vector<RequestKey> GoodPoll = {{21, 107, 0, 40}, {20, 108, 29, 1}};
};

// Register 3 drives the G50 link, and any non-zero value, 0xFFFF included, counts as OK. Register
// 0 drives Mnet only while the link is OK: zero shows Initialising in navy, non-zero shows OK.
// With the link in error, Mnet shows unknown in maroon whatever register 0 holds.
TEST_F(PollTest, LinkStatesOnTheG50Page) {
    Connect(Link::Tcp);
    const struct {
        std::uint16_t g50, mnet;
        const char *linkText, *mnetText;
        QColor linkColor, mnetColor;
    } cases[] = {
        {1, 1, "G50 Comms Link OK", "Mnet Comms OK", Green, Green},
        {1, 0, "G50 Comms Link OK", "Mnet Comms Initialising...", Green, Navy},
        {0, 1, "G50 Comms Link Error", "Mnet Comms State Unknown", Maroon, Maroon},
        {0, 0, "G50 Comms Link Error", "Mnet Comms State Unknown", Maroon, Maroon},
        {0xFFFF, 2, "G50 Comms Link OK", "Mnet Comms OK", Green, Green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "register 3 = " << c.g50 << ", register 0 = " << c.mnet);
        SetBlock(0, {c.mnet});
        SetBlock(3, {c.g50});
        Poll();
        EXPECT_EQ(Form->Label32->text(), c.linkText);
        EXPECT_EQ(FontColor(Form->Label32), c.linkColor);
        EXPECT_EQ(Form->Label31->text(), c.mnetText);
        EXPECT_EQ(FontColor(Form->Label31), c.mnetColor);
    }
}

// These rows pin the percentage against the two counters. A write count below the read count wraps
// round (0 and 1 give 99%), and 65535 and 0 show the unbounded text 1505% while the bar stops at
// 100. Register 18 is filled with write % 7 so that its label can be told apart from the counters.
TEST_F(PollTest, ReceiverFigures) {
    Connect(Link::Tcp);
    const struct {
        std::uint16_t write, read;
        const char* text;
        int bar;
    } cases[] = {
        {5, 5, "0%", 0},          {6, 5, "0%", 0},      {0, 1, "99%", 99},    {2177, 0, "50%", 50},
        {65535, 0, "1505%", 100}, {4351, 0, "99%", 99}, {100, 4351, "2%", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "write " << c.write << ", read " << c.read);
        SetBlock(18, {static_cast<std::uint16_t>(c.write % 7), c.write, c.read, 0x1234});
        Poll();
        EXPECT_EQ(Form->Label35->text(), c.text);
        EXPECT_EQ(Form->ProgressBar1->value(), c.bar);
        EXPECT_EQ(Form->NIC_Pkt_Lab->text(), QString::number(c.write % 7));
        EXPECT_EQ(Form->NICRev_Lab->text(), "4660");
    }
}

TEST_F(PollTest, TheTransmitBufferStripOnlyShrinks) {
    Connect(Link::Tcp);
    EXPECT_EQ(Form->Image1->width(), 303);
    EXPECT_EQ(Form->Bevel7->width(), 305);

    // Three buffers at the design width: cells of 100 pixels, each followed by a white line.
    SetBlock(22, {3, 1, 0, 7});
    Poll();
    EXPECT_TRUE(Form->Panel1->isHidden());
    EXPECT_EQ(Form->TxBuffCnt_Lab->text(), "3");
    EXPECT_EQ(Form->Image1->width(), 303);
    // After a poll, the bevel is one pixel wider than the image, so it drops from its starting 305
    // to 304.
    EXPECT_EQ(Form->Bevel7->width(), 304);
    EXPECT_EQ(StripPixel(0), Green);
    EXPECT_EQ(StripPixel(99), Green);
    EXPECT_EQ(StripPixel(100), QColor(Qt::white));
    EXPECT_EQ(StripPixel(101), Maroon);
    EXPECT_EQ(StripPixel(201), QColor(Qt::white));
    EXPECT_EQ(StripPixel(202), Green);
    EXPECT_EQ(StripPixel(302), QColor(Qt::white));

    // Four: the cell width comes from the strip's own width.
    SetBlock(22, {4, 0, 0, 0, 1});
    Poll();
    EXPECT_EQ(Form->TxBuffCnt_Lab->text(), "4");
    EXPECT_EQ(Form->Image1->width(), 300);
    EXPECT_EQ(Form->Bevel7->width(), 301);
    EXPECT_EQ(StripPixel(73), Maroon);
    EXPECT_EQ(StripPixel(74), QColor(Qt::white));
    EXPECT_EQ(StripPixel(225), Green);

    // Back to three: it does not grow again.
    SetBlock(22, {3});
    Poll();
    EXPECT_EQ(Form->Image1->width(), 300);

    // No buffers: the panel covers the group, the count keeps its value.
    SetBlock(22, {0});
    Poll();
    EXPECT_FALSE(Form->Panel1->isHidden());
    EXPECT_EQ(Form->TxBuffCnt_Lab->text(), "3");
    EXPECT_EQ(Form->Image1->width(), 300);

    // More than the block holds: the count as read, and the 15 states of registers 23 to 37;
    // the poll state and the bit switches after them are no buffer states.
    SetBlock(22, std::vector<std::uint16_t>(16, 0));
    SetBlock(22, {20});
    SetBlock(37, {1, 0xFFFF, 0xFFFF});
    Poll();
    EXPECT_EQ(Form->TxBuffCnt_Lab->text(), "20");
    EXPECT_TRUE(Form->Panel1->isHidden());
    EXPECT_EQ(Form->Image1->width(), 300);
    EXPECT_EQ(StripPixel(0), Maroon);
    EXPECT_EQ(StripPixel(13 * 20), Maroon);
    EXPECT_EQ(StripPixel(14 * 20), Green);
    EXPECT_EQ(StripPixel(299), QColor(Qt::white));
}

// Registers 14 and 15 hold the G50 and BACnet bits, and bits 0 to 4 map to images 1 to 5. BACnet
// bits 2 and 3 show only together with bit 1, and both registration captions follow BACnet bit 1
// alone: 14 enables them, while 0x11 leaves them off.
TEST_F(PollTest, ActivityTicksAndTheirCaptions) {
    Connect(Link::Tcp);
    const struct {
        std::uint16_t g50, bacnet;
        std::array<bool, 5> g50Ticks, bacnetTicks;
        bool registrationCaptions;
    } cases[] = {
        // Bits 2 and 3 without bit 1 (registration off) show nothing.
        {0, 12, {}, {}, false},
        {0, 14, {}, {false, true, true, true, false}, true},
        {0x1F, 0x1F, {true, true, true, true, true}, {true, true, true, true, true}, true},
        {0x15, 0x11, {true, false, true, false, true}, {true, false, false, false, true}, false},
        // Bits 5 to 15 are not shown.
        {0xFFE0, 0xFFE0, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "G50 " << c.g50 << ", BACnet " << c.bacnet);
        SetBlock(14, {c.g50, c.bacnet});
        Poll();
        for (int bit = 0; bit < 5; ++bit) {
            EXPECT_EQ(Ticked(Form->FG50Images[bit + 1]), c.g50Ticks[bit]) << "G50 bit " << bit;
            EXPECT_EQ(Ticked(Form->FBACnetImages[bit + 1]), c.bacnetTicks[bit])
                << "BACnet bit " << bit;
        }
        EXPECT_EQ(Form->Label46->isEnabled(), c.registrationCaptions);
        EXPECT_EQ(Form->Label47->isEnabled(), c.registrationCaptions);
    }
}

// Register 38 gives the bar from its high byte and the group from its low byte. The rows show the
// bar held between 2 and 10: 0x00 gives 2 and 0x0B gives 10. In register 39, bit 5 set turns
// switch 1 OFF and bit 4 set turns switch 2 OFF; every other bit is ignored, as 16 | 0xFFCF shows.
TEST_F(PollTest, BitSwitchesAndThePollState) {
    Connect(Link::Tcp);
    const QString asAuto = "Auto mode will report as Auto.";
    const QString asHeatCool = "Auto mode will report as AutoHeat or AutoCool.";
    const QString initialised = "All Present-Value and Priority Arrays are initialised at "
                                "power-up.\nOutput object PV =\n Last Commanded PV (Highest "
                                "Priority).";
    const QString preserved =
        "All Present-Value and Priority Arrays are preserved.\nOutput object PV = Input object PV.";
    const struct {
        std::uint16_t pollState, switches;
        int bar;
        const char *group, *sw1, *sw2;
        QColor sw1Color, sw2Color;
        QString sw1Text, sw2Text;
    } cases[] = {
        {0x0503, 48, 5, "3", "OFF", "OFF", Red, Red, asAuto, initialised},
        {0x0000, 0, 2, "0", "ON", "ON", Green, Green, asHeatCool, preserved},
        {0x0BFF, 32, 10, "255", "OFF", "ON", Red, Green, asAuto, preserved},
        {0x0207, 16 | 0xFFCF, 2, "7", "ON", "OFF", Green, Red, asHeatCool, initialised},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "register 38 = " << c.pollState << ", register 39 = " << c.switches);
        SetBlock(38, {c.pollState, c.switches});
        Poll();
        EXPECT_EQ(Form->G50_Poll_State_ProgBar->value(), c.bar);
        EXPECT_EQ(Form->G50_Group_Poll_Lab->text(), c.group);
        EXPECT_EQ(Form->Label52->text(), c.sw1);
        EXPECT_EQ(FontColor(Form->Label52), c.sw1Color);
        EXPECT_EQ(Form->Label54->text(), c.sw1Text);
        EXPECT_EQ(Form->Label53->text(), c.sw2);
        EXPECT_EQ(FontColor(Form->Label53), c.sw2Color);
        EXPECT_EQ(Form->Label55->text(), c.sw2Text);
    }
}

// 2 buffers give cells of 151 pixels, so the strip is 302 wide. All of this page keeps its values
// through ResetDisplay.
TEST_F(PollTest, TheNetworkActivityPageOutlivesTheDisplayReset) {
    Connect(Link::Tcp);
    SetBlock(18, {9, 2177, 0, 77, 2, 1, 0});
    SetBlock(39, {16});
    Poll();
    Form->ResetDisplay();
    EXPECT_EQ(Form->NIC_Pkt_Lab->text(), "9");
    EXPECT_EQ(Form->Label35->text(), "50%");
    EXPECT_EQ(Form->ProgressBar1->value(), 50);
    EXPECT_EQ(Form->NICRev_Lab->text(), "77");
    EXPECT_EQ(Form->TxBuffCnt_Lab->text(), "2");
    EXPECT_EQ(Form->Image1->width(), 302);
    EXPECT_TRUE(Form->Panel1->isHidden());
    // The switch texts go back to "?"; their colours stay.
    EXPECT_EQ(Form->Label52->text(), "?");
    EXPECT_EQ(FontColor(Form->Label52), Green);
    EXPECT_EQ(FontColor(Form->Label53), Red);
}

// A reply whose byte count announces one value where 40 were asked counts as a success; the
// registers it leaves out show as zeros, not as the last poll's values.
TEST_F(PollTest, AReplyWithFewerValuesShowsZerosForTheRest) {
    Connect(Link::Tcp);
    SetBlock(0, {1, 0, 0, 1});
    SetBlock(18, {4, 2177, 0, 9, 2});
    Poll();
    ASSERT_EQ(Form->Label32->text(), "G50 Comms Link OK");
    Sim.AddFault({.Kind = zelsim::FaultKind::Edit,
                  .Unit = 21,
                  .EditReply = [](std::vector<std::uint8_t>& frame) {
                      // The byte count follows the 7-byte MBAP header and the function byte. A
                      // count of 2 announces a single register value.
                      frame[8] = 2; // byte count after the MBAP header and the function
                  }});
    Poll();
    EXPECT_EQ(Form->FPollFailures, 0);
    // Register 3 is no longer in the reply, so it reads as zero and the link shows as in error,
    // even though the simulator still holds 1 there.
    EXPECT_EQ(Form->Label32->text(), "G50 Comms Link Error");
    EXPECT_EQ(Form->Label35->text(), "0%");
    EXPECT_EQ(Form->NIC_Pkt_Lab->text(), "0");
    EXPECT_EQ(Form->NICRev_Lab->text(), "0");
    EXPECT_FALSE(Form->Panel1->isHidden());
}

class PollLinkTest : public PollTest, public ::testing::WithParamInterface<Link> {};

TEST_P(PollLinkTest, EveryGoodPollIsFollowedByTheKeepAlive) {
    Connect(GetParam());
    SetBlock(3, {1});
    Poll();
    EXPECT_EQ(RequestKeys(), GoodPoll);
    EXPECT_EQ(Sim.Requests()[1].Values, (std::vector<std::uint16_t>{0xFFFF}));
    EXPECT_EQ(Form->Label32->text(), "G50 Comms Link OK");
    // The poll runs without the operation frame.
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(Seam.Boxes().empty());

    // A failed keep-alive does not count.
    Sim.ClearRequests();
    // The count is preset to 2 so that the reset to zero below shows that a good read clears it,
    // even when the keep-alive that follows fails.
    Form->FPollFailures = 2;
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Function = 108});
    Poll();
    EXPECT_EQ(RequestKeys(), GoodPoll);
    EXPECT_EQ(Form->FPollFailures, 0);
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_P(PollLinkTest, AFailedPollChangesNothingOnScreen) {
    Connect(GetParam());
    SetBlock(0, {1, 0, 0, 1});
    SetBlock(18, {4, 2177, 0});
    Poll();
    // The simulator's registers are zeroed before the failing poll. Unchanged labels therefore
    // prove the screen kept the last good values rather than reading new ones.
    Sim.SetRegisters(zelsim::RuntimeUnit, 0, std::vector<std::uint16_t>(40, 0));
    Sim.ClearRequests();
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 21});
    Poll();
    EXPECT_EQ(RequestKeys(), (std::vector<RequestKey>{{21, 107, 0, 40}})); // no keep-alive
    EXPECT_EQ(Form->FPollFailures, 1);
    EXPECT_EQ(Form->Label32->text(), "G50 Comms Link OK");
    EXPECT_EQ(Form->Label35->text(), "50%");
    EXPECT_EQ(Form->NIC_Pkt_Lab->text(), "4");
}

TEST_P(PollLinkTest, ThreeFailuresThenASuccessStartTheCountAgain) {
    Connect(GetParam());
    // The fault applies to the first three polls only, so the fourth succeeds and brings the count
    // back to zero without a box.
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 21, .Times = 3});
    for (int i = 1; i <= 3; ++i) {
        Poll();
        EXPECT_EQ(Form->FPollFailures, i);
    }
    Poll();
    EXPECT_EQ(Form->FPollFailures, 0);
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_FALSE(Form->FClosing);
}

TEST_P(PollLinkTest, TheFourthFailureInARowLosesTheConnection) {
    Connect(GetParam());
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 21, .Times = 0});
    for (int i = 0; i < 3; ++i)
        Poll();
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_FALSE(Form->FClosing);

    // The message first; closing begins once it has been answered.
    bool closingAtBox = true;
    Seam.OnBox = [&](const TDialogRecord&) -> std::optional<int> {
        closingAtBox = Form->FClosing;
        return std::nullopt;
    };
    Poll();
    Seam.OnBox = nullptr;
    EXPECT_FALSE(closingAtBox);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, GetParam() == Link::Serial
                                        ? "The Connection Has Been Lost."
                                        : "Network Connection Has Been Lost.");
    EXPECT_EQ(Seam.Boxes()[0].kind, mtWarning);
    EXPECT_EQ(Seam.Boxes()[0].buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_TRUE(Form->FClosing);
}

// The timers themselves: a get queued by its button runs at a dispatcher tick, and the poll
// follows once the poll timer has run out.
TEST_P(PollLinkTest, TheTimersRunAGetAndThenThePoll) {
    // The network unit's registers 19 to 22 are what the get on the G50 page reads, and they
    // appear zero-padded in the fields starting at 13.
    Connect(GetParam(), 130, true);
    Sim.SetRegisters(zelsim::NetworkUnit, 19, {10, 0, 0, 2});
    SetBlock(3, {1});
    Form->PageControl1->setCurrentWidget(Form->G50_Tab);
    Form->Button5->click();

    // About 1 s to the get, 2 to 3 s more to the poll and its keep-alive.
    QElapsedTimer clock;
    clock.start();
    // The loop pumps events for up to 8 seconds until the get, the poll and the keep-alive have
    // all arrived, which covers the timing given above.
    while (Sim.Requests().size() < 3 && clock.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(RequestKeys(),
              (std::vector<RequestKey>{{20, 107, 19, 4}, {21, 107, 0, 40}, {20, 108, 29, 1}}));
    EXPECT_EQ(Fields(13, 4), (QStringList{"010", "000", "000", "002"}));
    EXPECT_EQ(Form->Label32->text(), "G50 Comms Link OK");
    EXPECT_TRUE(Seam.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(BothLinks, PollLinkTest, ::testing::Values(Link::Serial, Link::Tcp),
                         LinkName);

// Closing begun while a serial poll waits for its reply: only there do events run meanwhile.
TEST_F(PollTest, AFailureWhileClosingIsNotCounted) {
    Connect(Link::Serial);
    // A counted failure here would be the fourth in a row and would bring the lost-connection box.
    // The unchanged count and the absence of any box show that the failure went uncounted.
    Form->FPollFailures = 3;
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Unit = 21});
    QTimer::singleShot(200, Form.get(), [this] { Form->BeginCloseConnection(); });
    Poll();
    EXPECT_TRUE(Form->FClosing);
    EXPECT_EQ(Form->FPollFailures, 3);
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(PollTest, APollThatSucceedsWhileClosingStillShowsAndKeepsAlive) {
    Connect(Link::Serial);
    SetBlock(3, {1});
    // The reply comes 600 ms in, after the close has begun at 200 ms. The poll still updates the
    // screen and sends its keep-alive.
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 21, .DelayMs = 600});
    QTimer::singleShot(200, Form.get(), [this] { Form->BeginCloseConnection(); });
    Poll();
    EXPECT_TRUE(Form->FClosing);
    EXPECT_EQ(RequestKeys(), GoodPoll);
    EXPECT_EQ(Form->Label32->text(), "G50 Comms Link OK");
}

} // namespace
