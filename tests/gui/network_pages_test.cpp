// The Network and G50 pages against the simulated Zelmo: get, send, the invalid-data refusals
// and the change marks (the tab highlight and the send button).
#include "core/RegisterMap.h"
#include "gui/ZelmoFormFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using zelcfg::NetworkLockValue;

namespace {

const std::vector<std::uint16_t> UnitAddresses = {192, 168, 1,   10,  192, 168,
                                                  1,   1,   255, 255, 255, 0};
const QStringList UnitAddressTexts = {"192", "168", "001", "010", "192", "168",
                                      "001", "001", "255", "255", "255", "000"};

class PageTest : public ConnectedFormTest, public ::testing::WithParamInterface<Link> {
protected:
    // Every box of an operation comes after its frame has closed: the wait window hidden and the
    // cursor back.
    PageTest() {
        Seam.OnBox = [](const TDialogRecord& box) -> std::optional<int> {
            if ((Msg_Frm && Msg_Frm->isVisible()) || Screen->Cursor() != crDefault)
                ADD_FAILURE() << "box over the open frame: " << box.text.toStdString();
            return std::nullopt;
        };
    }

    // A send refused for invalid data: nothing sent, the error, the focus on the field, the page
    // still unsent, the frame closed and the window usable again.
    void ExpectRefused(const QString& text, QWidget* field, QWidget* page, QWidget* send) {
        EXPECT_TRUE(Sim.Requests().empty());
        EXPECT_EQ(BoxTexts(), QStringList{text});
        EXPECT_TRUE(!Seam.Boxes().empty() && Seam.Boxes()[0].kind == mtError);
        QWidget* focus = Form->focusWidget();
        EXPECT_EQ(focus, field) << (focus ? focus->objectName().toStdString() : "none");
        EXPECT_TRUE(Form->PageControl1->Highlighted(page));
        EXPECT_TRUE(send->isEnabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_TRUE(Form->isEnabled());
    }
};

class NetworkPageTest : public PageTest {
protected:
    void SetUpUnit() {
        Sim.SetRegisters(zelsim::NetworkUnit, 7, UnitAddresses);
        // Model and version are set by Connect; the MAC address follows them.
        Sim.SetRegisters(zelsim::DeviceUnit, 22, {0x00, 0x1A, 0x0A, 0xFF, 0x5B, 0x0C});
        Sim.SetRegister(zelsim::DeviceUnit, 32, 7); // any value but the lock allows
    }
    bool Highlighted() const { return Form->PageControl1->Highlighted(Form->Net_Tab); }
};

TEST_P(NetworkPageTest, GetShowsTheUnitsSettings) {
    SetUpUnit();
    Connect(GetParam(), 121);

    Form->Button1->click();
    // Queued behind the wait window; nothing has been asked yet.
    EXPECT_TRUE(Form->FGetNetworkReq);
    EXPECT_TRUE(Msg_Frm->isVisible());
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Retrieving Network Settings....");
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_FALSE(Form->isEnabled());
    EXPECT_TRUE(Sim.Requests().empty());

    Tick();
    EXPECT_EQ(RequestKeys(),
              (std::vector<RequestKey>{{20, 107, 7, 12}, {19, 107, 20, 8}, {19, 107, 32, 1}}));
    // The first read as it went on the wire; on TCP the counter starts from 1 after the check.
    const std::vector<std::uint8_t> firstFrame =
        GetParam() == Link::Serial
            ? std::vector<std::uint8_t>{0x14, 0x6B, 0x00, 0x07, 0x00, 0x0C, 0x97, 0x02}
            : std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x06,
                                        0x14, 0x6B, 0x00, 0x07, 0x00, 0x0C};
    EXPECT_EQ(Sim.Requests()[0].Raw, firstFrame);
    EXPECT_EQ(Fields(1, 12), UnitAddressTexts);
    EXPECT_EQ(Form->Label3->text(), "KP5102 v1.21");
    EXPECT_EQ(Form->Label2->text(), "00:1A:0A:FF:5B:0C");
    EXPECT_EQ(Form->FMacOctets, (std::array<int, 7>{0, 0x00, 0x1A, 0x0A, 0xFF, 0x5B, 0x0C}));
    EXPECT_TRUE(Form->CheckBox3->isChecked());
    EXPECT_TRUE(Seam.Boxes().empty());
    // A read is no change of the user's.
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button2->isEnabled());
    EXPECT_FALSE(Form->FGetNetworkReq);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(Form->isEnabled());

    // The lock value itself is the only one that forbids configuration over the network.
    Sim.SetRegister(zelsim::DeviceUnit, 32, NetworkLockValue);
    Form->Button1->click();
    Tick();
    EXPECT_FALSE(Form->CheckBox3->isChecked());
    EXPECT_FALSE(Highlighted());
}

// Three cases cover the lock register: with firmware 133 the box is hidden and, unticked, the lock
// value is written; with 134 and the box ticked, 0 is written; with 134 and the box unticked, the
// lock value is written.
TEST_P(NetworkPageTest, SendWritesTheTwelveOctetsThenTheLock) {
    // 133 hides "Allow Config Via Network"; 134 shows it. The lock goes either way.
    const struct {
        std::uint16_t firmware;
        bool ticked;
        std::uint16_t lock;
    } cases[] = {{133, false, NetworkLockValue}, {134, true, 0}, {134, false, NetworkLockValue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware " << c.firmware << " ticked " << c.ticked);
        Connect(GetParam(), c.firmware);
        // isVisibleTo checks the box against the form itself, so the answer does not depend on
        // which tab is currently shown.
        EXPECT_EQ(Form->CheckBox3->isVisibleTo(Form.get()), c.firmware > 133);

        // 0, 255, "+5", "$FF" and leading blanks are numbers.
        SetFields(1, {"10", "0", "255", "+5", "$FF", "  7", "x10", "1", "255", "255", "0", "0"});
        Form->CheckBox3->setChecked(c.ticked);
        EXPECT_TRUE(Highlighted());
        EXPECT_TRUE(Form->Button2->isEnabled());

        Form->Button2->click();
        EXPECT_EQ(Msg_Frm->Panel1->text(), "Transmitting New Network Settings....");
        Tick();
        const auto requests = Sim.Requests();
        // ASSERT rather than EXPECT, because requests[1] is indexed next and would be out of range
        // if fewer requests went out.
        ASSERT_EQ(RequestKeys(), (std::vector<RequestKey>{{20, 109, 7, 12}, {19, 103, 32, 1}}));
        EXPECT_EQ(requests[0].Values,
                  (std::vector<std::uint16_t>{10, 0, 255, 5, 255, 7, 16, 1, 255, 255, 0, 0}));
        EXPECT_EQ(requests[1].Values, (std::vector<std::uint16_t>{c.lock}));
        EXPECT_EQ(BoxTexts(), QStringList{"Network Settings Transmitted OK.\rPlease restart the "
                                          "unit for these changes to take effect."});
        EXPECT_EQ(Seam.Boxes()[0].kind, mtInformation);
        EXPECT_FALSE(Highlighted());
        EXPECT_FALSE(Form->Button2->isEnabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
}

TEST_P(NetworkPageTest, InvalidDataIsRefusedWithTheFocusOnTheFirstBadField) {
    Connect(GetParam());
    const QStringList good = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    const struct {
        int field; // 1..12: the first bad one
        const char* text;
    } cases[] = {{1, ""}, {2, "abc"}, {5, "12 "}, {9, "-1"}, {12, "256"}, {3, "1.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Edit" << c.field << " \"" << c.text << "\"");
        QStringList texts = good;
        // The texts are 0-based while the field numbers and FFieldEdits indices are 1-based, so
        // field 1 is texts[0] and FFieldEdits[1].
        texts[c.field - 1] = QString::fromLatin1(c.text);
        if (c.field < 12) texts[11] = "999"; // a later bad field does not take the focus
        SetFields(1, texts);
        Form->Button2->click();
        Tick();

        ExpectRefused("Unable To Send New Network Settings Due To Invalid Data.",
                      Form->FFieldEdits[c.field], Form->Net_Tab, Form->Button2);
        // Only the boxes are cleared between cases; the request log stays empty because every case
        // is refused before anything is sent.
        Seam.Clear();
    }
}

// Each case fails one of the three Get reads in turn; the reads stop at the failing one, whose
// request is still counted, and only the reads before it update the page.
TEST_P(NetworkPageTest, AFailedReadEndsTheGetAndKeepsWhatTheEarlierReadsShowed) {
    const struct {
        std::uint16_t failingUnit, failingRegister;
        std::size_t requests;
        bool addresses, version;
    } cases[] = {{20, 7, 1, false, false}, {19, 20, 2, true, false}, {19, 32, 3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing read of register " << c.failingRegister);
        SetUpUnit();
        Connect(GetParam(), 121);
        Sim.AddFault({.Kind = zelsim::FaultKind::Exception,
                      .Unit = static_cast<std::uint8_t>(c.failingUnit),
                      .Register = c.failingRegister});

        Form->Button1->click();
        Tick();
        EXPECT_EQ(Sim.Requests().size(), c.requests);
        // When the very first read fails, the address fields stay as Connect left them, twelve
        // empty texts.
        EXPECT_EQ(Fields(1, 12), c.addresses ? UnitAddressTexts : QStringList(12, QString()));
        EXPECT_EQ(Form->Label3->text(), c.version ? "KP5102 v1.21" : "KP???? v?.??");
        // The box stays unticked even when the earlier reads succeed, including the case where the
        // failing read is the lock register itself.
        EXPECT_FALSE(Form->CheckBox3->isChecked());
        EXPECT_EQ(BoxTexts(), QStringList{"Error Retrieving Network Settings."});
        EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
        EXPECT_FALSE(Highlighted());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        Sim.ClearFaults();
    }
}

TEST_P(NetworkPageTest, AFailedWriteKeepsThePageChanged) {
    const struct {
        std::uint8_t failingFunction;
        std::size_t requests;
    } cases[] = {{109, 1}, {103, 2}}; // the addresses, or only the lock after them
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing function " << int{c.failingFunction});
        Connect(GetParam());
        // The fault is keyed only by function code, so it hits the first write with that function,
        // whatever its unit and register.
        Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Function = c.failingFunction});
        SetFields(1, UnitAddressTexts);

        Form->Button2->click();
        Tick();
        EXPECT_EQ(Sim.Requests().size(), c.requests);
        EXPECT_EQ(BoxTexts(), QStringList{"Error Transmitting Network Settings."});
        EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
        EXPECT_TRUE(Highlighted());
        EXPECT_TRUE(Form->Button2->isEnabled());
        Sim.ClearFaults();
    }
}

// The page was edited before the read, so a Get that overwrites all twelve fields still leaves the
// tab highlighted and Send enabled.
TEST_P(NetworkPageTest, AGetAfterAnEditKeepsTheEditMarked) {
    SetUpUnit();
    Connect(GetParam());
    Form->Edit4->setText("99");
    EXPECT_TRUE(Highlighted());

    Form->Button1->click();
    Tick();
    EXPECT_EQ(Fields(1, 12), UnitAddressTexts);
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button2->isEnabled());
}

// A register beyond an octet's range is shown whole, as read, and then refused on sending; the
// three-character limit is for typing.
TEST_P(NetworkPageTest, AValueOfMoreThanThreeDigitsIsShownWhole) {
    SetUpUnit();
    // Registers 7 and 8 now hold 1234 and 65535; the third address keeps the 1 from SetUpUnit,
    // which is shown zero-padded as "001".
    Sim.SetRegisters(zelsim::NetworkUnit, 7, {1234, 65535});
    Connect(GetParam());

    Form->Button1->click();
    Tick();
    EXPECT_EQ(Fields(1, 3), (QStringList{"1234", "65535", "001"}));
    EXPECT_TRUE(Seam.Boxes().empty());

    // The read's requests are dropped so that ExpectRefused's check for an empty request log
    // covers only the refused send.
    Sim.ClearRequests();
    // After a Get, Send is disabled, so a change is made first; the focus still goes to Edit1,
    // because 1234 there is the first value out of range.
    Form->Edit12->setText("0");
    Form->Button2->click();
    Tick();
    ExpectRefused("Unable To Send New Network Settings Due To Invalid Data.", Form->Edit1,
                  Form->Net_Tab, Form->Button2);
}

// Each TEST_P of the suite runs twice, once over serial and once over TCP; LinkName gives the
// instances their names.
INSTANTIATE_TEST_SUITE_P(BothLinks, NetworkPageTest, ::testing::Values(Link::Serial, Link::Tcp),
                         LinkName);

using NetworkChangeTest = ConnectedFormTest;

TEST_F(NetworkChangeTest, EveryFieldAndTheCheckBoxMarkTheirPage) {
    Connect(Link::Tcp);
    // FFieldEdits is indexed from 1, so begin()+1 up to begin()+13 takes Edit1..Edit12, the
    // network fields.
    std::vector<QWidget*> network(Form->FFieldEdits.begin() + 1, Form->FFieldEdits.begin() + 13);
    network.push_back(Form->CheckBox3);
    const auto change = [](QWidget* w) {
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(!box->isChecked());
        else
            static_cast<QLineEdit*>(w)->setText("1");
    };
    for (QWidget* w : network) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The marks are reset before each widget is changed, so each change is checked on its own.
        Form->ResetDisplay();
        change(w);
        EXPECT_TRUE(Form->PageControl1->Highlighted(Form->Net_Tab));
        EXPECT_TRUE(Form->Button2->isEnabled());
        EXPECT_FALSE(Form->PageControl1->Highlighted(Form->G50_Tab));
    }
    // Indices 13..16 are the four G50 fields; they must mark only the G50 tab and enable its own
    // Send button, Button6.
    for (int i = 13; i <= 16; ++i) {
        SCOPED_TRACE(i);
        Form->ResetDisplay();
        change(Form->FFieldEdits[i]);
        EXPECT_TRUE(Form->PageControl1->Highlighted(Form->G50_Tab));
        EXPECT_TRUE(Form->Button6->isEnabled());
        EXPECT_FALSE(Form->PageControl1->Highlighted(Form->Net_Tab));
    }
}

// G50 page.

class G50PageTest : public PageTest {
protected:
    bool Highlighted() const { return Form->PageControl1->Highlighted(Form->G50_Tab); }
};

TEST_P(G50PageTest, GetShowsTheG50Address) {
    // The G50 address is the four registers from 19 on the network unit; the fields show them
    // zero-padded, so 7 appears as "007".
    Sim.SetRegisters(zelsim::NetworkUnit, 19, {10, 0, 7, 200});
    Connect(GetParam());

    Form->Button5->click();
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Retrieving G50 Settings....");
    EXPECT_TRUE(Form->FGetG50Req);
    Tick();
    EXPECT_EQ(RequestKeys(), (std::vector<RequestKey>{{20, 107, 19, 4}}));
    EXPECT_EQ(Fields(13, 4), (QStringList{"010", "000", "007", "200"}));
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button6->isEnabled());
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);

    // A failed read leaves the fields alone.
    Sim.SetRegisters(zelsim::NetworkUnit, 19, {1, 2, 3, 4});
    // A fault with only a unit set fails any read from unit 20, so the new register values never
    // reach the fields.
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 20});
    Form->Button5->click();
    Tick();
    EXPECT_EQ(Fields(13, 4), (QStringList{"010", "000", "007", "200"}));
    EXPECT_EQ(BoxTexts(), QStringList{"Error Retrieving G50 Settings."});
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
}

TEST_P(G50PageTest, SendWritesTheFourOctets) {
    Connect(GetParam());
    // Prefixed forms are accepted here too: "$0A" becomes 10 and "+0" becomes 0.
    SetFields(13, {"$0A", "+0", "255", "7"});
    EXPECT_TRUE(Highlighted());

    Form->Button6->click();
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Transmitting New G50 Settings....");
    Tick();
    ASSERT_EQ(RequestKeys(), (std::vector<RequestKey>{{20, 109, 19, 4}}));
    EXPECT_EQ(Sim.Requests()[0].Values, (std::vector<std::uint16_t>{10, 0, 255, 7}));
    EXPECT_EQ(BoxTexts(), QStringList{"G50 Settings Transmitted OK.\rPlease restart the unit for "
                                      "these changes to take effect."});
    EXPECT_EQ(Seam.Boxes()[0].kind, mtInformation);
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button6->isEnabled());

    // A failed write keeps the page changed.
    Form->Edit16->setText("8");
    Sim.ClearRequests();
    Seam.Clear();
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Function = 109});
    Form->Button6->click();
    Tick();
    EXPECT_EQ(BoxTexts(), QStringList{"Error Transmitting G50 Settings."});
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button6->isEnabled());
}

TEST_P(G50PageTest, InvalidDataIsRefusedWithTheFocusOnTheFirstBadField) {
    Connect(GetParam());
    // The G50 tab is brought to the front because Qt gives no focus to a widget on a hidden page,
    // and the check needs the bad field focused.
    Form->PageControl1->setCurrentWidget(Form->G50_Tab);
    const struct {
        int field; // 13..16
        QStringList texts;
    } cases[] = {
        {13, {"", "1", "2", "x"}}, {14, {"1", "256", "-5", "3"}}, {16, {"1", "2", "3", "4 "}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        SetFields(13, c.texts);
        Form->Button6->click();
        Tick();
        ExpectRefused("Unable To Send New G50 Settings Due To Invalid Data.",
                      Form->FFieldEdits[c.field], Form->G50_Tab, Form->Button6);
        Seam.Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, G50PageTest, ::testing::Values(Link::Serial, Link::Tcp),
                         LinkName);

} // namespace
