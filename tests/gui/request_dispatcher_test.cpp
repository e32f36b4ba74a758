// The request dispatcher and the operation frame, driving the main window connected to the
// simulated Zelmo.
#include "gui/ZelmoFormFixture.h"

#include "config/SetMAC.h"
#include "core/RegisterMap.h"

#include <stdexcept>
#include <tuple>

using zelcfg::TMainForm;

namespace {

class DispatcherTest : public ZelmoFormTest {
protected:
    // Connected, with Timer1 stopped so that only the test queues polls; Timer2 stays enabled so
    // that Tick() runs the dispatcher as its timer would.
    TMainForm* OpenConnected(Link link, const QString& address) {
        TMainForm* form = ZelmoFormTest::OpenConnected(link, address);
        form->Timer1->SetEnabled(false);
        return form;
    }

    // The request flags below FClosing, in the order of priority.
    std::vector<bool*> Flags() const {
        return {&Form->FGetNetworkReq, &Form->FSendNetworkReq, &Form->FGetG50Req,
                &Form->FSendG50Req,    &Form->FGetBACnetReq,   &Form->FSendBACnetReq,
                &Form->FGetNamesReq,   &Form->FSendNamesReq,   &Form->FRestartReq,
                &Form->FSetMACReq,     &Form->FPollReq};
    }
};

TEST_F(DispatcherTest, OneRequestPerTickInTheOrderOfPriority) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    zelcfg::MACFrm = new zelcfg::TMACFrm(form);
    // The restart fails, so that the connection stays for the requests after it.
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Function = 103, .Times = 0});
    const std::vector<bool*> flags = Flags();
    for (bool* f : flags)
        *f = true;

    // The first request each tick sends tells its operation (unit, function, register); the
    // MAC dialog sends nothing unless its button is pressed.
    const std::vector<std::tuple<int, int, int>> firstRequests = {
        {20, 107, 7}, {20, 109, 7}, {20, 107, 19}, {20, 109, 19}, {22, 107, 0}, {22, 109, 0},
        {26, 107, 0}, {26, 109, 0}, {19, 103, 29}, {-1, -1, -1},  {21, 107, 0}};
    ASSERT_EQ(firstRequests.size(), flags.size());

    bool timer2DuringDialog = true;
    for (std::size_t k = 0; k < flags.size(); ++k) {
        SCOPED_TRACE(k);
        // Whichever tick opens the dialog, it is closed again.
        if (form->FSetMACReq)
            During(100, [&] {
                if (!zelcfg::MACFrm->isVisible()) return;
                timer2DuringDialog = form->Timer2->Enabled();
                zelcfg::MACFrm->done(QDialog::Rejected);
            });
        Sim.ClearRequests();
        Tick();
        for (std::size_t j = 0; j < flags.size(); ++j)
            EXPECT_EQ(*flags[j], j > k) << "flag " << j;
        const auto sent = Sim.Requests();
        const auto first = sent.empty() ? std::tuple<int, int, int>{-1, -1, -1}
                                        : std::tuple<int, int, int>{sent[0].Unit, sent[0].Function,
                                                                    sent[0].Register};
        EXPECT_EQ(first, firstRequests[k]);
        EXPECT_TRUE(form->Timer2->Enabled());
        EXPECT_FALSE(form->FClosing);
        EXPECT_TRUE(form->isEnabled());
    }
    EXPECT_FALSE(timer2DuringDialog) << "the dispatcher waits while the MAC dialog shows";
    EXPECT_TRUE(form->Timer1->Enabled()) << "the poll is re-armed";

    // Nothing left: a tick does nothing.
    Sim.ClearRequests();
    Tick();
    EXPECT_TRUE(Sim.Requests().empty());
    zelcfg::MACFrm = nullptr;
}

TEST_F(DispatcherTest, TwoPendingRequestsGoOnSuccessiveTicks) {
    TMainForm* form = OpenConnected(Link::Serial, "");
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Function = 103});
    form->FPollReq = true;
    form->FRestartReq = true;
    Tick();
    ASSERT_EQ(Sim.Requests().size(), 1u);
    EXPECT_EQ(Sim.Requests()[0].Function, 103);
    EXPECT_TRUE(form->FPollReq);
    Tick();
    ASSERT_GE(Sim.Requests().size(), 2u);
    EXPECT_EQ(Sim.Requests()[1].Unit, 21);
    EXPECT_EQ(Sim.Requests()[1].Function, 107);
    EXPECT_EQ(Sim.Requests()[1].Count, 40);
    EXPECT_FALSE(form->FPollReq);
}

TEST_F(DispatcherTest, ClosingOutranksEveryRequestAndDiscardsThem) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    for (bool* f : Flags())
        *f = true;
    form->BeginCloseConnection();
    Tick();
    EXPECT_TRUE(ShowsChooseConnection());
    EXPECT_TRUE(Sim.Requests().empty());
    for (bool* f : Flags())
        EXPECT_FALSE(*f);
    EXPECT_TRUE(form->FClosing);
    EXPECT_FALSE(form->Timer2->Enabled());
    EXPECT_FALSE(form->Timer1->Enabled());

    // The next connection starts with nothing queued for the previous unit.
    ConnectTcp(TestAddress());
    ASSERT_TRUE(Connected());
    Sim.ClearRequests();
    form->Timer1->SetEnabled(false);
    Tick();
    EXPECT_TRUE(Sim.Requests().empty());
}

// A tick that arrives while the dispatcher waits inside a serial transaction does nothing.
TEST_F(DispatcherTest, ATickDuringTheDispatcherDoesNothing) {
    TMainForm* form = OpenConnected(Link::Serial, "");
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 19, .DelayMs = 400});
    form->FRestartReq = true;
    form->FPollReq = true;
    bool timer2Enabled = true;
    std::size_t requestsDuring = 0;
    During(150, [&] {
        timer2Enabled = form->Timer2->Enabled();
        Tick();
        requestsDuring = Sim.Requests().size();
    });
    Tick();
    EXPECT_FALSE(timer2Enabled);
    EXPECT_EQ(requestsDuring, 1u);
    ASSERT_EQ(Sim.Requests().size(), 1u) << "the inner tick took no request";
    EXPECT_TRUE(form->FPollReq);
    EXPECT_TRUE(form->Timer2->Enabled());
}

TEST_F(DispatcherTest, ThePollIsReArmedAfterEachPollAndNotOnceClosing) {
    TMainForm* form = OpenConnected(Link::Serial, "");
    form->FPollReq = true;
    Tick();
    EXPECT_FALSE(form->FPollReq);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(RequestsOf(21, 107).size(), 1u);

    // Close Connection chosen while the poll waits for its reply.
    form->Timer1->SetEnabled(false);
    form->FPollReq = true;
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 21, .DelayMs = 400});
    During(150, [&] { form->CloseConnection1Click(form->CloseConnection1); });
    Tick();
    EXPECT_TRUE(form->FClosing);
    EXPECT_FALSE(form->FPollReq);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    Tick();
    EXPECT_TRUE(ShowsChooseConnection());
}

// The fourth failed poll begins closing inside the dispatcher: the poll is not re-armed and
// the next tick disconnects.
TEST_F(DispatcherTest, TheFourthFailedPollClosesAtTheNextTick) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 21, .Times = 0});
    for (int poll = 1; poll <= 4; ++poll) {
        SCOPED_TRACE(poll);
        form->FPollReq = true;
        Tick();
        EXPECT_FALSE(form->FPollReq);
        EXPECT_EQ(form->Timer1->Enabled(), poll < 4);
        EXPECT_EQ(form->FClosing, poll == 4);
        EXPECT_TRUE(form->Timer2->Enabled());
        form->Timer1->SetEnabled(false);
    }
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "Network Connection Has Been Lost.");
    Tick();
    EXPECT_TRUE(ShowsChooseConnection());
    EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(DispatcherTest, Timer1QueuesThePollOnceAndStops) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    form->Timer1Timer(form->Timer1); // disabled: nothing
    EXPECT_FALSE(form->FPollReq);
    form->Timer1->SetEnabled(true);
    form->Timer1Timer(form->Timer1);
    EXPECT_TRUE(form->FPollReq);
    EXPECT_FALSE(form->Timer1->Enabled());
}

// The real timers: a poll two to three seconds after the connect, then its keep-alive.
TEST_F(DispatcherTest, TheTimersRunThePollAfterTheConnect) {
    CreateForm();
    ConnectTcp(TestAddress());
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(WaitUntil([&] { return !RequestsOf(20, 108).empty(); }, 6000));
    const auto polls = RequestsOf(21, 107);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].Register, 0);
    EXPECT_EQ(polls[0].Count, 40);
    EXPECT_TRUE(WaitUntil([&] { return Form->Timer1->Enabled(); }, 2000));
}

// An exception escaping an operation is reported, and the dispatcher still clears the request,
// unlocks the window and goes on ticking.
TEST_F(DispatcherTest, AnExceptionInAnOperationIsReportedAndTheDispatcherGoesOn) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Times = 0});
    int thrown = 0;
    Seam.OnBox = [&](const TDialogRecord& box) -> std::optional<int> {
        if (box.source == TDialogRecord::Source::MessageDlg && box.text.startsWith("Error")) {
            ++thrown;
            throw std::runtime_error("box failed");
        }
        return std::nullopt;
    };

    // A page request inside its frame.
    form->DisableControls();
    form->ShowWaitWindow("Retrieving G50 Settings....");
    form->FGetG50Req = true;
    ASSERT_EQ(Screen->Cursor(), crHourGlass);
    Tick();
    EXPECT_EQ(thrown, 1);
    EXPECT_FALSE(form->FGetG50Req);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(form->Timer2->Enabled());

    // The restart, whose failure box throws.
    Seam.Answer(mrYes);
    form->Button7Click(form->Button7);
    ASSERT_TRUE(form->FRestartReq);
    Tick();
    EXPECT_EQ(thrown, 2);
    EXPECT_FALSE(form->FRestartReq);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_TRUE(Connected());

    std::vector<QString> reports;
    for (const auto& b : Seam.Boxes())
        if (b.source == TDialogRecord::Source::ErrorReport) reports.push_back(b.text);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].contains("box failed"));

    // And the next request runs.
    Sim.ClearFaults();
    Sim.ClearRequests();
    form->FPollReq = true;
    Tick();
    EXPECT_EQ(RequestsOf(21, 107).size(), 1u);
}

TEST_F(DispatcherTest, ControlsAreLockedAndUnlockedAroundAnOperation) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    const std::pair<QWidget*, QPushButton*> pages[] = {{form->Net_Tab, form->Button2},
                                                       {form->BAC_Tab, form->Button4},
                                                       {form->G50_Tab, form->Button6},
                                                       {form->Name_Tab, form->Button10}};
    for (const auto& [page, send] : pages) {
        SCOPED_TRACE(send->objectName().toStdString());
        form->DisableControls();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->Button1, form->Button2, form->Button3, form->Button4, form->Button5,
                 form->Button6, form->Button9, form->Button10, form->BitBtn3, form->PageControl1})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form->isEnabled());

        form->PageControl1->SetHighlighted(page, true);
        form->EnableControls();
        EXPECT_TRUE(form->isEnabled());
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->Button1, form->Button3, form->Button5,
                                             form->Button9, form->BitBtn3, form->PageControl1})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        for (const auto& [otherPage, otherSend] : pages)
            EXPECT_EQ(otherSend->isEnabled(), otherSend == send)
                << otherSend->objectName().toStdString();
        form->PageControl1->SetHighlighted(page, false);
        send->setEnabled(false);
    }
    // The restart and factory buttons are neither locked nor unlocked.
    form->Button7->setEnabled(false);
    form->EnableControls();
    EXPECT_FALSE(form->Button7->isEnabled());
    form->Button7->setEnabled(true);
    form->DisableControls();
    EXPECT_FALSE(form->Button7->testAttribute(Qt::WA_ForceDisabled));
    form->EnableControls();
}

// Close Connection chosen while the restart waits: the hourglass of the open wait is not
// saved, so the disconnect brings back the normal cursor.
TEST_F(DispatcherTest, AWaitOpenedInsideAnotherDoesNotSaveTheHourglass) {
    TMainForm* form = OpenConnected(Link::Tcp, TestAddress());
    Seam.Answer(mrYes);
    form->Button7Click(form->Button7);
    ASSERT_TRUE(form->FRestartReq);
    ASSERT_EQ(Screen->Cursor(), crHourGlass);
    form->CloseConnection1Click(form->CloseConnection1);
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Closing Connection....");
    Tick();
    EXPECT_TRUE(ShowsChooseConnection());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_TRUE(RequestsOf(19, 103).empty());

    // The restart queued for that unit is not sent to the next one.
    ConnectTcp(TestAddress());
    ASSERT_TRUE(Connected());
    form->Timer1->SetEnabled(false);
    Tick();
    EXPECT_TRUE(RequestsOf(19, 103).empty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

} // namespace
