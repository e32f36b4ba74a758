// Connecting over the serial line and over TCP, and the unit check with its version gates,
// against the simulated Zelmo.
#include "gui/ZelmoFormFixture.h"

#include "core/RegisterMap.h"

#include <unistd.h>

using zelcfg::TMainForm;

namespace {

// Checks how the main form connects to the simulated Zelmo over the serial line and over TCP, how
// it accepts or refuses the unit, and how each accepted firmware version sets the form's gates.
// Each test builds a form with CreateForm, drives a connect through the fixture helpers or the
// form's click handlers, and then checks three things: the requests the simulator Sim saw, the
// message boxes Seam recorded, and the form's widgets, timers and fields. Loops that build one
// form per case destroy it with Form.reset() and clear Msg_Frm before the next case. The
// constructor installs a box hook, so any test fails if a message box opens while the wait window
// is still visible or the cursor is not back to default.
class UnitCheckTest : public ZelmoFormTest {
protected:
    // Every box of a connect comes after its wait window is hidden and the cursor is back.
    UnitCheckTest() {
        // The hook only inspects the box and returns std::nullopt, giving no answer of its own. It
        // reads Msg_Frm through a null check, because loops clear Msg_Frm between forms.
        Seam.OnBox = [](const TDialogRecord& box) -> std::optional<int> {
            if ((Msg_Frm && Msg_Frm->isVisible()) || Screen->Cursor() != crDefault)
                ADD_FAILURE() << "box over the open wait: " << box.text.toStdString();
            return std::nullopt;
        };
    }

    // The code may be empty in some builds. Tests then skip factory mode or expect FFactoryMode to
    // be false.
    static QString FactoryCode() { return QString::fromUtf8(buildsettings::FactoryAccessCode); }

    // After a refused unit: the link is closed and the Choose Connection page is back.
    void ExpectBackOnChooseConnection(Link link) {
        EXPECT_TRUE(ShowsChooseConnection());
        // Both poll timers must be stopped after a refusal. A successful connect starts them.
        EXPECT_FALSE(Form->Timer1->Enabled());
        EXPECT_FALSE(Form->Timer2->Enabled());
        // A refusal leaves FClosing set, while a successful connect clears it.
        EXPECT_TRUE(Form->FClosing);
        EXPECT_TRUE(Form->isEnabled());
        EXPECT_TRUE(Form->PageControl1->isEnabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(Form->StatusBar1Panels[0]->text(), " Port:");
        // Over serial the comms component is freed to nullptr. Over TCP the client object stays
        // but must be inactive.
        if (link == Link::Serial)
            EXPECT_EQ(Form->FComms, nullptr);
        else
            EXPECT_FALSE(Form->MBTcpClient.Active());
    }
};

TEST_F(UnitCheckTest, AZelmoIsAcceptedOverSerial) {
    // Runs the same connect once in normal mode and once in factory mode, each case on a fresh
    // form.
    for (bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "factory mode" : "normal");
        if (factory && FactoryCode().isEmpty())
            continue; // a build without the code has no factory mode
        TMainForm* form =
            CreateForm(factory ? QStringList{FactoryCode().toLower()} : QStringList{});
        ASSERT_EQ(form->FFactoryMode, factory);
        // Stale values are planted here so the connect can be seen to reset them, as checked
        // below.
        form->FClosing = true; // left from an earlier connection
        form->FPollFailures = 3;
        // Clearing the log makes the count at the end cover only the connect's own reads.
        Sim.ClearRequests();
        ConnectSerial();

        EXPECT_TRUE(Connected());
        EXPECT_EQ(form->PageControl1->currentWidget(), form->Net_Tab);
        for (QWidget* page :
             {form->Net_Tab, form->G50_Tab, form->BAC_Tab, form->Name_Tab, form->Diag_Tab})
            EXPECT_TRUE(form->PageControl1->TabVisible(page));
        EXPECT_FALSE(form->FClosing);
        EXPECT_EQ(form->FPollFailures, 0);
        EXPECT_TRUE(form->FViaSerial);
        EXPECT_TRUE(form->Timer1->Enabled());
        EXPECT_TRUE(form->Timer2->Enabled());
        EXPECT_EQ(form->StatusBar1Panels[0]->text(), " Port: COM7");
        ASSERT_NE(form->FComms, nullptr);
        // CommPort is zero-based, so COMn is stored as n - 1.
        EXPECT_EQ(form->FComms->CommPort, static_cast<TComport>(SerialPortNo - 1));
        EXPECT_EQ(form->FComms->BaudRate, 9600u);
        EXPECT_EQ(form->FComms->Parity, TParity::None);
        EXPECT_EQ(form->FComms->DataBits, 8);
        EXPECT_EQ(form->FComms->StopBits, TStopBits::sb1);
        EXPECT_EQ(form->FComms->RxBufferSize, 200);
        // Button16 appears only in factory mode. Over TCP it stays hidden even then.
        EXPECT_EQ(!form->Button16->isHidden(), factory);
        // Over serial these menu items stay hidden. The TCP test expects them visible.
        EXPECT_TRUE(form->N2->isVisible() == false && form->UpgradeFirmware1->isVisible() == false);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_FALSE(Msg_Frm->isVisible());
        EXPECT_TRUE(Seam.Boxes().empty());

        // The check runs twice: the first read only wakes the line.
        const auto reads = Sim.Requests();
        // Both reads are the same request, so only their number tells the wake-up read from the
        // real check.
        ASSERT_EQ(reads.size(), 2u);
        for (const auto& r : reads) {
            EXPECT_EQ(r.Unit, 19);
            EXPECT_EQ(r.Function, 107);
            EXPECT_EQ(r.Register, 20);
            EXPECT_EQ(r.Count, 2);
        }
        // Msg_Frm is cleared together with the form, so the box hook and the next CreateForm never
        // see the destroyed wait window.
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(UnitCheckTest, AZelmoIsAcceptedOverTcpAndTheCounterStartsAt1) {
    TMainForm* form = CreateForm({FactoryCode()});
    ASSERT_EQ(form->FFactoryMode, !FactoryCode().isEmpty());
    // Plants a counter value. The check must send 0x4321, and the counter must then read 1, so the
    // next request carries 1.
    ModbusTcpTransactionId = 0x4321;
    const QString address = TestAddress();
    const QStringList octets = address.split('.');
    ConnectTcp(address);

    EXPECT_TRUE(Connected());
    EXPECT_FALSE(form->FViaSerial);
    EXPECT_EQ(form->StatusBar1Panels[0]->text(), " IP Address: " + address);
    EXPECT_EQ(form->FHostAddress, address);
    // The octets are stored as integers parsed from the dotted address text.
    EXPECT_EQ(form->FHostOctets,
              (std::array<std::int32_t, 4>{octets[0].toInt(), octets[1].toInt(), octets[2].toInt(),
                                           octets[3].toInt()}));
    EXPECT_TRUE(form->Button16->isHidden()) << "the factory write is serial only";
    EXPECT_TRUE(form->N2->isVisible());
    EXPECT_TRUE(form->UpgradeFirmware1->isVisible());
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_TRUE(Seam.Boxes().empty());
    // The address is written to the settings file on a successful TCP connect.
    EXPECT_TRUE(IniLines().contains("IP_Address=" + address));

    // One check, carrying the counter left from before; the next request carries 1.
    auto requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].TransactionId, 0x4321);
    EXPECT_EQ(ModbusTcpTransactionId, 1);
    std::array<std::uint16_t, 2> values{};
    // A direct read repeats the check's request. The simulator's default model, 5102, comes back
    // in the first register.
    EXPECT_EQ(form->TcpReadRegisters(19, 107, 20, 2, values), 1);
    EXPECT_EQ(values[0], 5102);
    requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].TransactionId, 1);
}

// One refusal scenario. arrange configures the simulator before the connect, and message is the
// exact text of the single error box expected.
struct RefusedCase {
    Link link;
    const char* what;
    std::function<void(zelsim::ZelmoSim&)> arrange;
    const char* message;
};

TEST_F(UnitCheckTest, AnotherUnitOrNoAnswerClosesTheLinkAtOnce) {
    const char* noReply = "No Reply From Unit. Terminating Connection...";
    const char* notZelmo = "This unit is not a BACnet I/F. Terminating Connection...";
    // Model 0 counts as no reply, while any other wrong model such as 5101 or 65535 is reported as
    // not a Zelmo. Exception replies and a connection the unit closes are also reported as no
    // reply.
    const RefusedCase cases[] = {
        {Link::Serial, "model 0", [](zelsim::ZelmoSim& s) { s.SetModel(0); }, noReply},
        {Link::Tcp, "model 0", [](zelsim::ZelmoSim& s) { s.SetModel(0); }, noReply},
        {Link::Serial, "model 5101", [](zelsim::ZelmoSim& s) { s.SetModel(5101); }, notZelmo},
        {Link::Tcp, "model 65535", [](zelsim::ZelmoSim& s) { s.SetModel(65535); }, notZelmo},
        {Link::Serial, "exception reply",
         [](zelsim::ZelmoSim& s) {
             // Every exception reply from unit 19 must read as no reply, not as a wrong model.
             s.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Times = 0});
         },
         noReply},
        {Link::Tcp, "exception reply",
         [](zelsim::ZelmoSim& s) {
             s.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Times = 0});
         },
         noReply},
        {Link::Tcp, "connection closed by the unit",
         [](zelsim::ZelmoSim& s) {
             // Applies only to TCP, where the unit can drop the connection during the check.
             s.AddFault({.Kind = zelsim::FaultKind::CloseConnection, .Unit = 19});
         },
         noReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(LinkName(c.link)) + ", " + c.what);
        // Each case gets a fresh form, box log and fault list, with model 5102 restored. This
        // keeps a previous case's model or faults from deciding this one.
        CreateForm();
        Seam.Clear();
        Sim.ClearFaults();
        Sim.SetModel(5102);
        c.arrange(Sim);
        Connect(c.link, TestAddress());

        // Exactly one error box is expected, so a refusal must not also raise a second box.
        ASSERT_EQ(Seam.Boxes().size(), 1u);
        EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
        EXPECT_EQ(Seam.Boxes()[0].text, c.message);
        ExpectBackOnChooseConnection(c.link);
        Form.reset();
        Msg_Frm = nullptr;
    }
}

// No unit on the line: two checks of about 5.1 s each.
TEST_F(UnitCheckTest, NoUnitOnTheSerialLineTakesTwoTimeOuts) {
    CreateForm();
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Times = 0});
    QElapsedTimer t;
    t.start();
    ConnectSerial();
    // Two checks of about 5.1 s each make about 10.2 s. The 9000 ms floor leaves slack and still
    // fails if only one time-out ran.
    EXPECT_GE(t.elapsed(), 9000);
    // The second check is sent even though the first one got no answer.
    EXPECT_EQ(Sim.Requests().size(), 2u);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "No Reply From Unit. Terminating Connection...");
    ExpectBackOnChooseConnection(Link::Serial);
}

TEST_F(UnitCheckTest, NoReplyOverTcpAfterSevenSeconds) {
    CreateForm();
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Times = 0});
    QElapsedTimer t;
    t.start();
    ConnectTcp(TestAddress());
    // 6500 ms is the floor for the roughly seven-second TCP time-out, with slack for timing.
    EXPECT_GE(t.elapsed(), 6500);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "No Reply From Unit. Terminating Connection...");
    ExpectBackOnChooseConnection(Link::Tcp);
    // The address was saved before the check.
    EXPECT_TRUE(IniLines().contains("IP_Address=" + TestAddress()));
}

// Second check spoiled: the gates of the first check stay.
TEST_F(UnitCheckTest, WhenOnlyTheSecondSerialCheckFailsTheGatesStay) {
    TMainForm* form = CreateForm();
    // Version 120 is below both 121 and 130, so the first check must show Panel3 and Panel4 and
    // disable CheckBox2.
    Sim.SetFirmwareVersion(120);
    // Hiding both panels first means only the first check can have shown them again.
    form->Panel3->setVisible(false);
    form->Panel4->setVisible(false);
    int replies = 0;
    Sim.AddFault({.Kind = zelsim::FaultKind::Edit,
                  .Unit = 19,
                  .Times = 2,
                  .EditReply = [&replies](std::vector<std::uint8_t>& frame) {
                      // Flipping every bit of the last byte spoils the CRC of the second reply
                      // only. The counter tells the two replies apart.
                      if (++replies == 2) frame.back() ^= 0xFF; // CRC
                  }});
    ConnectSerial();
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "No Reply From Unit. Terminating Connection...");
    ExpectBackOnChooseConnection(Link::Serial);
    EXPECT_FALSE(form->Panel3->isHidden());
    EXPECT_FALSE(form->Panel4->isHidden());
    // CheckBox2 stays disabled as set by the first check, whose version 120 is below 121.
    EXPECT_FALSE(form->CheckBox2->isEnabled());
}

// The serial check runs twice and only the second decides: a spoiled first reply still
// connects, a spoiled second one refuses the unit and leaves the first check's gates.
TEST_F(UnitCheckTest, TheSecondSerialCheckDecides) {
    // spoiledReply picks which of the two check replies gets a bad CRC. connects says whether the
    // unit is still accepted.
    const struct {
        const char* what;
        std::uint16_t version;
        int spoiledReply;
        bool connects;
    } cases[] = {
        {"first reply spoiled", 130, 1, true},
        {"second reply spoiled, version 1.20", 120, 2, false},
        {"second reply spoiled, version 9.99", 999, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMainForm* form = CreateForm();
        Seam.Clear();
        Sim.ClearFaults();
        Sim.ClearRequests();
        Sim.SetFirmwareVersion(c.version);
        const std::uint16_t v = c.version;
        // Every gate the other way round, so that only a check that sets them can pass.
        form->Panel3->setVisible(v >= 121);
        form->Panel4->setVisible(v >= 130);
        form->G50_Poll_State_ProgBar->setVisible(v < 130);
        form->CheckBox2->setEnabled(v < 121);
        form->CheckBox3->setVisible(v <= 133);
        form->UpgradeFirmware1->setEnabled(v < 999);
        int replies = 0;
        Sim.AddFault({.Kind = zelsim::FaultKind::Edit,
                      .Unit = 19,
                      .Times = 2,
                      .EditReply = [&replies, &c](std::vector<std::uint8_t>& frame) {
                          if (++replies == c.spoiledReply) frame.back() ^= 0xFF; // CRC
                      }});
        ConnectSerial();

        // Two requests are sent in every case, whichever reply is spoiled.
        EXPECT_EQ(Sim.Requests().size(), 2u);
        if (c.connects) {
            EXPECT_TRUE(Connected());
            EXPECT_TRUE(Seam.Boxes().empty());
        } else {
            ASSERT_EQ(Seam.Boxes().size(), 1u);
            EXPECT_EQ(Seam.Boxes()[0].text, "No Reply From Unit. Terminating Connection...");
            ExpectBackOnChooseConnection(Link::Serial);
        }
        // For the version 999 case, the gates match the table in VersionGates even though the unit
        // is refused.
        EXPECT_EQ(!form->Panel3->isHidden(), v < 121);
        EXPECT_EQ(!form->Panel4->isHidden(), v < 130);
        EXPECT_EQ(!form->G50_Poll_State_ProgBar->isHidden(), v >= 130);
        EXPECT_EQ(form->CheckBox2->isEnabled(), v >= 121);
        EXPECT_EQ(!form->CheckBox3->isHidden(), v > 133);
        // A hidden action reads as disabled; the gate shows once the menu item does.
        form->UpgradeFirmware1->setVisible(true);
        EXPECT_EQ(form->UpgradeFirmware1->isEnabled(), v >= 999);
        Form.reset();
        Msg_Frm = nullptr;
    }
}

TEST_F(UnitCheckTest, VersionGates) {
    // Each row gives a version and the expected state after a TCP connect: Panel3 shown, Panel4
    // shown, poll bar and label shown, CheckBox2 enabled, CheckBox3 shown, and upgrade enabled.
    struct Gate {
        std::uint16_t version;
        bool panel3, panel4, pollBar, foreignEnabled, allowConfig, upgrade;
    };
    // The boundaries are: 121 hides Panel3 and enables CheckBox2; 130 hides Panel4 and shows the
    // poll bar; 134 shows CheckBox3; 999 enables the upgrade. Both edges of each step are listed.
    const Gate gates[] = {
        {0, true, true, false, false, false, false},
        {120, true, true, false, false, false, false},
        {121, false, true, false, true, false, false},
        {129, false, true, false, true, false, false},
        {130, false, false, true, true, false, false},
        {133, false, false, true, true, false, false},
        {134, false, false, true, true, true, false},
        {998, false, false, true, true, true, false},
        {999, false, false, true, true, true, true},
        {0xFFFF, false, false, true, true, true, true},
    };
    // One form is reused for every version. Each connect must set the gates itself, not rely on a
    // fresh form.
    TMainForm* form = CreateForm();
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.version);
        Sim.SetFirmwareVersion(g.version);
        // A tick that the check clears below 1.21, and leaves alone from 1.21 on.
        form->CheckBox2->setChecked(true);
        ConnectTcp(TestAddress());
        ASSERT_TRUE(Connected());
        EXPECT_EQ(!form->Panel3->isHidden(), g.panel3);
        EXPECT_EQ(!form->Panel4->isHidden(), g.panel4);
        EXPECT_EQ(!form->G50_Poll_State_ProgBar->isHidden(), g.pollBar);
        EXPECT_EQ(!form->G50_Group_Poll_Lab->isHidden(), g.pollBar);
        EXPECT_EQ(form->CheckBox2->isEnabled(), g.foreignEnabled);
        // Below 1.21 the tick is cleared along with the disable. From 1.21 on, it stays as
        // planted, so checked equals enabled.
        EXPECT_EQ(form->CheckBox2->isChecked(), g.foreignEnabled);
        EXPECT_EQ(!form->CheckBox3->isHidden(), g.allowConfig);
        EXPECT_EQ(form->UpgradeFirmware1->isEnabled(), g.upgrade);
        // Begins closing and then disconnects, which brings back the Choose Connection page before
        // the next version connects.
        form->BeginCloseConnection();
        form->Disconnect();
        ASSERT_TRUE(ShowsChooseConnection());
        // The gates keep their state after the disconnect.
        EXPECT_EQ(!form->Panel3->isHidden(), g.panel3);
        EXPECT_EQ(!form->CheckBox3->isHidden(), g.allowConfig);
    }
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(UnitCheckTest, TheWaitWindowShowsDuringTheSerialCheck) {
    TMainForm* form = CreateForm();
    // Both check replies come 300 ms late, keeping the serial check busy long enough to sample the
    // form in the middle of it.
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 19, .Times = 2, .DelayMs = 300});
    QString text;
    bool waitShown = false, windowEnabled = true, pagesEnabled = true;
    QString status;
    // The snapshot is taken at 150 ms, half of the first reply's delay, while the check is still
    // waiting.
    During(150, [&] {
        text = Msg_Frm->Panel1->text();
        waitShown = Msg_Frm->isVisible();
        windowEnabled = form->isEnabled();
        pagesEnabled = form->PageControl1->isEnabled();
        status = form->StatusBar1Panels[0]->text();
    });
    ConnectSerial();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(text, "Interrogating Unit. Please Wait.....");
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(windowEnabled);
    // During the check, both the main window and its pages are locked.
    EXPECT_FALSE(pagesEnabled);
    EXPECT_EQ(status, " Port: COM7");
    EXPECT_EQ(Screen->Cursor(), crDefault) << "the check leaves the cursor alone";
}

TEST_F(UnitCheckTest, APortThatWillNotOpenKeepsTheComponentAndTheButton) {
    TMainForm* form = CreateForm();
    // The environment variable maps COM9 to a path that does not exist, so opening the port fails.
    form->FCommPortNo = 9;
    setenv("ZEL_COM9", "/nonexistent/zelmo-port", 1);
    form->BitBtn1Click(form->BitBtn1);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].kind, mtWarning);
    EXPECT_EQ(Seam.Boxes()[0].text, "Unable To Open Comms Port [COM9].\rPlease Select Another.");
    EXPECT_EQ(Seam.Boxes()[0].buttons, std::vector<TMsgDlgBtn>{mbOK});
    // Kept so the second attempt can be shown to build a different component.
    TVntrComms* first = form->FComms;
    EXPECT_NE(first, nullptr);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->StatusBar1Panels[0]->text(), " Port:");
    EXPECT_FALSE(Connected());

    form->BitBtn1Click(form->BitBtn1);
    // The second attempt shows its own warning box, for two boxes in all.
    EXPECT_EQ(Seam.Boxes().size(), 2u);
    EXPECT_NE(form->FComms, nullptr);
    EXPECT_NE(form->FComms, first) << "every attempt makes a new component";
}

TEST_F(UnitCheckTest, ADeviceThatIsNoSerialPortRaisesBeforeAnythingIsLocked) {
    TMainForm* form = CreateForm();
    form->FCommPortNo = 9;
    // /dev/null exists but is not a serial port. The failure must be an ECommsError raised before
    // the form is disabled, so no box is shown.
    setenv("ZEL_COM9", "/dev/null", 1);
    EXPECT_THROW(form->BitBtn1Click(form->BitBtn1), ECommsError);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->PageControl1->isEnabled());
    EXPECT_EQ(form->StatusBar1Panels[0]->text(), " Port:");
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(UnitCheckTest, AnAddressOctetOutside0To255IsRefused) {
    TMainForm* form = CreateForm();
    // Something listens at the test address, so any refusal below comes from checking the boxes,
    // not from a failed connect.
    ASSERT_TRUE(Listen(TestAddress()));
    // These cover out of range, empty, negative, non-numeric, trailing space and decimal text. The
    // four boxes times six texts give 24 attempts, and each must be refused.
    const char* const bad[] = {"256", "", "-1", "abc", "1 ", "1.5"};
    for (int box = 0; box < 4; ++box) {
        for (const char* text : bad) {
            SCOPED_TRACE(std::string("box ") + std::to_string(box) + ": '" + text + "'");
            Seam.Clear();
            // All four boxes are refilled with the good address each time, so only the one box
            // being tested holds bad text.
            EnterAddress(TestAddress());
            QLineEdit* const edits[] = {form->Edit23, form->Edit24, form->Edit25, form->Edit26};
            edits[box]->setText(text);
            const QString before = form->FHostAddress;
            form->BitBtn2Click(form->BitBtn2);
            ASSERT_EQ(Seam.Boxes().size(), 1u);
            EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
            EXPECT_EQ(Seam.Boxes()[0].text, "Invalid IP Address Selected.");
            // A refused address must leave the stored address untouched.
            EXPECT_EQ(form->FHostAddress, before);
            EXPECT_FALSE(form->MBTcpClient.Active());
            EXPECT_FALSE(Msg_Frm->isVisible());
            EXPECT_TRUE(form->isEnabled());
            EXPECT_EQ(Screen->Cursor(), crDefault);
        }
    }
    // No attempt may reach the unit.
    EXPECT_TRUE(Sim.Requests().empty());
}

TEST_F(UnitCheckTest, AddressBoxesAreTakenAsNumbers) {
    TMainForm* form = CreateForm();
    // From the first address of a row on, so that "+" and the last octet fit in the box.
    const QString address = NewAddress(std::uint32_t(::getpid() % 128) * 254);
    const QStringList octets = address.split('.');
    ASSERT_TRUE(Listen(address));
    ASSERT_EQ(octets.value(1), "0");
    ASSERT_LT(octets.value(3).toInt(), 100);
    // These are accepted numeric spellings: leading zeros, a hexadecimal "$" prefix and a "+"
    // sign. For example, a third octet of 10 is entered as "$A".
    form->Edit23->setText("127");
    form->Edit24->setText("000");
    form->Edit25->setText("$" + QString::number(octets[2].toInt(), 16).toUpper());
    form->Edit26->setText("+" + octets[3]);
    form->BitBtn2Click(form->BitBtn2);
    EXPECT_EQ(form->FHostAddress, address);
    EXPECT_TRUE(Connected());
}

TEST_F(UnitCheckTest, AnAddressThatDoesNotAnswerLeavesEverythingButTheText) {
    TMainForm* form = CreateForm();
    const QByteArray iniBefore = IniText();
    // Nothing listens at this address, so the connect must fail with the not-responding box.
    const QString address = TestAddress(); // nothing listens there
    EnterAddress(address);
    form->BitBtn2Click(form->BitBtn2);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
    EXPECT_EQ(Seam.Boxes()[0].text,
              address + " is not responding. Please Select Another IP Address.");
    // The failed address is stored as text, while FHostOctets keeps its earlier value.
    EXPECT_EQ(form->FHostAddress, address);
    EXPECT_EQ(form->FHostOctets, (std::array<std::int32_t, 4>{192, 168, 1, 1}));
    // The settings file is not written on a failed connect.
    EXPECT_EQ(IniText(), iniBefore);
    EXPECT_FALSE(form->MBTcpClient.Active());
    EXPECT_FALSE(Msg_Frm->isVisible());
    // The wait window is hidden but keeps the connect message as its text.
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Attempting To Connect To Corvia Unit....");
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->StatusBar1Panels[0]->text(), " Port:");
    EXPECT_FALSE(Connected());

    // The next write of the settings, for a port chosen in the list, takes the failed address.
    form->ComboBox1->setCurrentIndex(form->ComboBox1->findText("COM2"));
    form->ComboBox1Select(form->ComboBox1);
    EXPECT_TRUE(IniLines().contains("IP_Address=" + address));
}

} // namespace
