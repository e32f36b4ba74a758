// Closing the connection and restarting the unit, against the simulated Zelmo on both links.
#include "gui/ZelmoFormFixture.h"

#include "core/RegisterMap.h"

using zelcfg::TMainForm;

namespace {

// The carriage returns split the prompt into its lines, the same way as the texts passed to
// BeepMessageDlg.
const QString ClosePrompt = "There are changes that haven't been sent to the Zelmo.\rClosing the "
                            "connection will discard these changes.\rOK to continue?";
const QString RestartChangesPrompt = "There are changes that haven't been sent to the Zelmo\r"
                                     "Restarting the unit will discard these changes.\rOK to "
                                     "continue?";
const QString RestartConfirm =
    "Restarting The Unit Will Close This Connection.\rAre You Sure You Want To Continue?";

// Each test opens the form through OpenConnected and, when it loops, resets Form and Msg_Frm
// between rounds so that the next round starts from a fresh window.
class ClosingTest : public ZelmoFormTest {
protected:
    // No box shows over an open wait window or under the hourglass.
    ClosingTest() {
        // This runs for every box in every test of this fixture unless a test replaces it. A box
        // shown while the wait window is visible, or while the cursor is not the default, fails
        // the test, so every message must come after the wait has been taken down.
        Seam.OnBox = [](const TDialogRecord& box) -> std::optional<int> {
            if ((Msg_Frm && Msg_Frm->isVisible()) || Screen->Cursor() != crDefault)
                ADD_FAILURE() << "box over the open wait: " << box.text.toStdString();
            return std::nullopt;
        };
    }

    // Marking pages as highlighted is what makes the form treat them as holding unsent changes,
    // which causes the discard prompts to appear.
    void Highlight(std::initializer_list<QWidget*> pages) {
        for (QWidget* page : pages)
            Form->PageControl1->SetHighlighted(page, true);
    }
    void ExpectYesNoWarning(const TDialogRecord& box, const QString& text) {
        EXPECT_EQ(box.kind, mtWarning);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
    }
    // Closing has begun: the link is still open, everything is locked behind the wait window.
    void ExpectClosing() {
        // The state after the close has been chosen but before the tick has acted: Timer1 has
        // stopped and Timer2 is still running.
        EXPECT_TRUE(Form->FClosing);
        EXPECT_EQ(Form->StatusBar1Panels[0]->text(), " Port:");
        EXPECT_FALSE(Form->Timer1->Enabled());
        EXPECT_TRUE(Form->Timer2->Enabled());
        EXPECT_FALSE(Form->isEnabled());
        EXPECT_FALSE(Form->PageControl1->isEnabled());
        EXPECT_TRUE(Msg_Frm->isVisible());
        EXPECT_EQ(Msg_Frm->Panel1->text(), "Closing Connection....");
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
    }
    void ExpectDisconnected(Link link) {
        EXPECT_TRUE(ShowsChooseConnection());
        // FClosing is not cleared on disconnect. Tests that reuse the form must expect it to stay
        // set until the next connect.
        EXPECT_TRUE(Form->FClosing) << "stays until the next connect";
        EXPECT_FALSE(Form->Timer1->Enabled());
        EXPECT_FALSE(Form->Timer2->Enabled());
        EXPECT_TRUE(Form->isEnabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_FALSE(Form->N2->isVisible());
        EXPECT_FALSE(Form->UpgradeFirmware1->isVisible());
        // Disconnecting clears the highlight on all four pages, so the unsent changes do not
        // survive into a new connection.
        for (QWidget* page : {Form->Net_Tab, Form->G50_Tab, Form->BAC_Tab, Form->Name_Tab})
            EXPECT_FALSE(Form->PageControl1->Highlighted(page));
        // The serial link is checked by its FComms object being released, the TCP link by the
        // client no longer being active.
        if (link == Link::Serial)
            EXPECT_EQ(Form->FComms, nullptr);
        else
            EXPECT_FALSE(Form->MBTcpClient.Active());
    }
};

// With no highlighted page, the close goes straight to the wait window. One Tick ends it without
// sending a single request to the unit.
TEST_F(ClosingTest, CloseWithoutUnsentChangesAsksNothing) {
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        TMainForm* form = OpenConnected(link, TestAddress());
        form->CloseConnection1Click(form->CloseConnection1);
        EXPECT_TRUE(Seam.Boxes().empty());
        ExpectClosing();
        Tick();
        ExpectDisconnected(link);
        EXPECT_TRUE(Sim.Requests().empty());
        Form.reset();
        Msg_Frm = nullptr;
    }
}

// Within a second of the choice, by the running dispatcher timer.
TEST_F(ClosingTest, TheNextTimerTickDisconnects) {
    // Timer1 is switched off first, so that the disconnect can only come from a timer that keeps
    // running after the choice. ExpectClosing shows that this is Timer2.
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    form->Timer1->SetEnabled(false);
    form->CloseConnection1Click(form->CloseConnection1);
    EXPECT_TRUE(WaitUntil([&] { return ShowsChooseConnection(); }, 3000));
    ExpectDisconnected(Link::Tcp);
}

// Every answer other than mrNo closes the connection, including a dismissed box (mrCancel) and no
// answer at all (mrNone).
TEST_F(ClosingTest, OnlyNoKeepsTheConnectionAtTheClosingPrompt) {
    const struct {
        int answer;
        bool closes;
    } cases[] = {{mrNo, false}, {mrYes, true}, {mrCancel, true}, {mrNone, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
        Highlight({form->Net_Tab, form->BAC_Tab, form->Name_Tab});
        Seam.Answer(c.answer);
        form->CloseConnection1Click(form->CloseConnection1);
        // Three pages have changes, yet a single prompt covers them all.
        ASSERT_EQ(Seam.Boxes().size(), 1u) << "one prompt for all pages";
        ExpectYesNoWarning(Seam.Boxes()[0], ClosePrompt);
        EXPECT_EQ(form->FClosing, c.closes);
        EXPECT_EQ(Msg_Frm->isVisible(), c.closes);
        if (c.closes) {
            Tick();
            ExpectDisconnected(Link::Tcp);
        } else {
            EXPECT_TRUE(form->Timer1->Enabled());
            EXPECT_TRUE(form->isEnabled());
            EXPECT_TRUE(form->PageControl1->Highlighted(form->Net_Tab));
        }
        Form.reset();
        Msg_Frm = nullptr;
    }
}

// With changes, the first box is the discard prompt and the second is the restart confirmation.
// Only mrNo at the first box stops before the confirmation; mrCancel or mrNone there still lead on
// to it. At the confirmation, only mrYes queues the restart. For example, {true, {mrCancel,
// mrYes}} shows two boxes and queues the restart.
TEST_F(ClosingTest, TheRestartPrompts) {
    const struct {
        bool changes;
        std::vector<int> answers;
        std::size_t boxes;
        bool queued;
    } cases[] = {
        {false, {mrYes}, 1, true},          {false, {mrNo}, 1, false},
        {false, {mrCancel}, 1, false},      {false, {mrNone}, 1, false},
        {true, {mrNo}, 1, false},           {true, {mrYes, mrYes}, 2, true},
        {true, {mrCancel, mrYes}, 2, true}, {true, {mrNone, mrYes}, 2, true},
        {true, {mrYes, mrNo}, 2, false},    {true, {mrYes, mrCancel}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changes << " " << c.answers.size());
        TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
        if (c.changes) Highlight({form->G50_Tab, form->Name_Tab});
        for (int a : c.answers)
            Seam.Answer(a);
        form->Button7Click(form->Button7);
        ASSERT_EQ(Seam.Boxes().size(), c.boxes);
        if (c.changes) ExpectYesNoWarning(Seam.Boxes()[0], RestartChangesPrompt);
        // The last box is the confirmation whenever there were two boxes, or when there were no
        // changes and it was the only box.
        if (c.boxes == 2 || !c.changes) ExpectYesNoWarning(Seam.Boxes().back(), RestartConfirm);
        // Only a queued restart sets FRestartReq and shows the wait window, with the text and
        // hourglass checked below.
        EXPECT_EQ(form->FRestartReq, c.queued);
        EXPECT_EQ(Msg_Frm->isVisible(), c.queued);
        if (c.queued) {
            EXPECT_EQ(Msg_Frm->Panel1->text(), "Transmitting Restart Command....");
            EXPECT_EQ(Screen->Cursor(), crHourGlass);
        } else {
            EXPECT_EQ(Screen->Cursor(), crDefault);
        }
        // The main window stays usable while the restart waits for its tick.
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->PageControl1->isEnabled());
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_FALSE(form->FClosing);
        Form.reset();
        Msg_Frm = nullptr;
        // A queued restart leaves the hourglass set and the form is then reset, so the cursor is
        // restored here by hand. Without this, the fixture's box check would fire on the next
        // round.
        Screen->SetCursor(crDefault);
    }
}

TEST_F(ClosingTest, ASuccessfulRestartDisconnectsAtTheNextTick) {
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        TMainForm* form = OpenConnected(link, TestAddress());
        // Timer1 is off, so each manual Tick alone drives the queued restart and the disconnect
        // that follows.
        form->Timer1->SetEnabled(false);
        Highlight({form->Net_Tab});
        Seam.Answer(mrYes);
        Seam.Answer(mrYes);
        form->Button7Click(form->Button7);
        ASSERT_TRUE(form->FRestartReq);
        Tick();
        const auto writes = RequestsOf(19, 103);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].Register, 29);
        EXPECT_EQ(writes[0].Values, std::vector<std::uint16_t>{zelcfg::RestartCommandValue});
        EXPECT_EQ(Seam.Boxes().size(), 2u) << "no box of its own on success";
        ExpectClosing();
        // The first Tick sends the restart and leaves the form closing. The second Tick completes
        // the disconnect.
        Tick();
        ExpectDisconnected(link); // the unsent changes are discarded with the display
        EXPECT_EQ(Sim.Requests().size(), 1u);
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(ClosingTest, AFailedRestartLeavesEverythingAsItWas) {
    QElapsedTimer t;
    qint64 untilBox = -1;
    // This replaces the fixture handler so that the time of the error box can be recorded while
    // still failing any box shown over the wait window.
    Seam.OnBox = [&](const TDialogRecord& box) -> std::optional<int> {
        if (box.kind == mtError) untilBox = t.elapsed();
        if (Msg_Frm->isVisible() || Screen->Cursor() != crDefault)
            ADD_FAILURE() << "box over the open wait: " << box.text.toStdString();
        return std::nullopt;
    };
    for (Link link : {Link::Serial, Link::Tcp}) {
        SCOPED_TRACE(LinkName(link));
        TMainForm* form = OpenConnected(link, TestAddress());
        Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Function = 103});
        Highlight({form->G50_Tab});
        form->Button6->setEnabled(true);
        Seam.Answer(mrYes);
        Seam.Answer(mrYes);
        form->Button7Click(form->Button7);
        untilBox = -1;
        t.start();
        Tick();
        // The lower bound is 140 rather than 150, which leaves room for timer slack while still
        // proving the pause came before the box.
        EXPECT_GE(untilBox, 140) << "the error box comes after the closing pause of 150 ms";
        // The three boxes are the discard prompt, the confirmation, and the error box.
        ASSERT_EQ(Seam.Boxes().size(), 3u);
        EXPECT_EQ(Seam.Boxes()[2].kind, mtError);
        EXPECT_EQ(Seam.Boxes()[2].text, "Error Transmitting Restart Command.");
        EXPECT_EQ(Seam.Boxes()[2].buttons, std::vector<TMsgDlgBtn>{mbOK});
        EXPECT_TRUE(Connected());
        EXPECT_FALSE(form->FClosing);
        EXPECT_FALSE(form->FRestartReq);
        EXPECT_TRUE(form->Timer1->Enabled());
        EXPECT_TRUE(form->Timer2->Enabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_TRUE(form->PageControl1->Highlighted(form->G50_Tab));
        EXPECT_TRUE(form->Button6->isEnabled());
        if (link == Link::Serial)
            EXPECT_NE(form->FComms, nullptr);
        else
            EXPECT_TRUE(form->MBTcpClient.Active());
        // The fault is cleared so that it does not carry over to the next link's connect.
        Sim.ClearFaults();
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(ClosingTest, ATcpLinkAlreadyGoneStillDisconnects) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    // The TCP client is closed under the form before closing begins. The single Tick must still
    // reach the disconnected state, and it must do so without showing a box.
    form->MBTcpClient.Close();
    form->BeginCloseConnection();
    Tick();
    ExpectDisconnected(Link::Tcp);
    EXPECT_TRUE(Seam.Boxes().empty());
}

} // namespace
