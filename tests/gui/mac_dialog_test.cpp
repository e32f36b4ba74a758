// The factory MAC-address dialog on the offscreen platform; the write goes over a pty to the
// simulated Zelmo.
#include "ZelmoSim.h"
#include "config/MsgDisp.h"
#include "config/SetMAC.h"
#include "gui/MainFormFixture.h"
#include "platform/Cursor.h"
#include "platform/DialogSeam.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace zelcfg;

namespace {

// Builds the main window and the MAC dialog for each test and points the program's globals at
// them; each test then drives the dialog's widgets and reads the boxes the seam recorded.
class MacDialogTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Main = Create();
        MainForm = Main;
        // The wait window and the MAC dialog are both built on the main window; Msg_Frm is the
        // window a send shows while it waits for the link.
        Msg_Frm = new TMsg_Frm(Main);
        Mac = new TMACFrm(Main);
        MACFrm = Mac;
        // Each test starts with the default cursor and no recorded boxes, so nothing left by
        // construction is counted.
        Screen->SetCursor(crDefault);
        Seam.Clear();
    }
    void TearDown() override {
        // Closes the serial link ConnectSerial may have opened before the form goes; the globals
        // are cleared next so none still points at this test's dialogs.
        if (Main->FComms) Main->FComms->Close();
        MACFrm = nullptr;
        Msg_Frm = nullptr;
        MainFormTest::TearDown();
        MainForm = nullptr;
        // Restores the cursor a send turns into the hourglass, and drops the COM1 mapping
        // ConnectSerial set.
        Screen->SetCursor(crDefault);
        ::unsetenv("ZEL_COM1");
    }

    // The main window's serial link on a pty whose other end is the simulated Zelmo.
    void ConnectSerial() {
        // ZEL_COM1 names the device file COM1 stands for, here the pty's slave end, while the
        // simulator answers on the master end; FViaSerial true makes a send go over this link
        // instead of counting the link as not serial.
        ASSERT_TRUE(Pty.Ok());
        Sim.ServeSerial(Pty.MasterFd());
        ::setenv("ZEL_COM1", Pty.SlavePath().c_str(), 1);
        Main->FComms = new TVntrComms(Main);
        Main->FComms->CommPort = TComport::COM1;
        ASSERT_TRUE(Main->FComms->Open());
        Main->FViaSerial = true;
    }

    void ShowDialog() {
        // Runs pending events after show, so whatever showing starts has run before the test reads
        // the fields.
        Mac->show();
        QCoreApplication::processEvents();
    }

    // Reads the octet edits in FOctetEdits order, which the tests compare as the address from its
    // first octet to its last.
    QStringList Octets() const {
        QStringList l;
        for (QLineEdit* e : Mac->FOctetEdits)
            l << e->text();
        return l;
    }
    // Needs at least six texts; index 0 goes to the first octet edit.
    void SetOctets(const QStringList& texts) {
        for (int i = 0; i < 6; ++i)
            Mac->FOctetEdits[std::size_t(i)]->setText(texts[i]);
    }

    TMainForm* Main = nullptr;
    TMACFrm* Mac = nullptr;
    PtyPair Pty;
    zelsim::ZelmoSim Sim;
};

} // namespace

TEST_F(MacDialogTest, ShowingFillsTheFieldsFromTheLastRead) {
    ShowDialog(); // before any read of the Network page
    EXPECT_EQ(Octets(), QStringList({"00", "00", "00", "00", "00", "00"}));
    EXPECT_EQ(Mac->Edit7->text(), "0");
    Mac->hide();

    // FMacOctets is indexed from 1 and its index 0 is unused; Edit7 shows octets 4 to 6 as one
    // number, here 0x0A0B0C in decimal.
    Main->FMacOctets = {0, 0x00, 0x11, 0x22, 0x0A, 0x0B, 0x0C};
    ShowDialog();
    EXPECT_EQ(Octets(), QStringList({"00", "11", "22", "0A", "0B", "0C"}));
    EXPECT_EQ(Mac->Edit7->text(), QString::number(0x0A0B0C));
    EXPECT_EQ(Mac->windowTitle(), "Set MAC Address...");
    EXPECT_TRUE(Mac->Edit1->isReadOnly());
    EXPECT_FALSE(Mac->Edit4->isReadOnly());

    // Nothing typed survives a close.
    Mac->Edit4->setText("FF");
    Mac->Edit7->setText("5");
    // Hiding and showing again refills every field from FMacOctets, dropping the typed FF and 5.
    Mac->hide();
    ShowDialog();
    EXPECT_EQ(Octets(), QStringList({"00", "11", "22", "0A", "0B", "0C"}));
    EXPECT_EQ(Mac->Edit7->text(), QString::number(0x0A0B0C));
}

TEST_F(MacDialogTest, SerialNumberFillsTheLastThreeOctets) {
    // Each serial's hexadecimal form is split from the right: 1193046 is 0x123456, giving 12, 34
    // and 56. Whatever lies above the last four digits stays in the fourth octet, as 100 for
    // 16777216, and a field that wide makes Send refuse the address as invalid data. Text that is
    // no number gives 0, and $10 is read as hexadecimal 10.
    struct Case {
        const char* serial;
        QStringList octets;
        bool sendable;
    } cases[] = {
        {"1193046", {"12", "34", "56"}, true},    {"16777215", {"FF", "FF", "FF"}, true},
        {"16777216", {"100", "00", "00"}, false}, {"99999999", {"5F5", "E0", "FF"}, false},
        {"-5", {"00", "FF", "FB"}, true},         {"-70000", {"FFFFFFFF", "EE", "90"}, false},
        {"abc", {"00", "00", "00"}, true},        {"$10", {"00", "00", "10"}, true},
    };
    Main->FMacOctets = {0, 0x00, 0x11, 0x22, 0, 0, 0};
    Main->FViaSerial = false; // a sendable address then reaches "Error Transmitting"
    ShowDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Seam.Clear();
        Mac->Edit7->setText(c.serial);
        // BitBtn1 fills the last three octets from Edit7; Button1 then tries the send, which gives
        // exactly one box either way.
        Mac->BitBtn1->click();
        EXPECT_EQ(QStringList({Mac->Edit4->text(), Mac->Edit5->text(), Mac->Edit6->text()}),
                  c.octets);
        Mac->Button1->click();
        ASSERT_EQ(Seam.Boxes().size(), 1u);
        EXPECT_EQ(Seam.Boxes()[0].text, c.sendable
                                            ? "Error Transmitting MAC Address."
                                            : "Unable To Send MAC Address Due To Invalid Data.");
    }
}

TEST_F(MacDialogTest, OctetFieldsTakeOnlyHexadecimalDigits) {
    ShowDialog();
    // No octet edit takes the dot or any letter beyond F.
    for (QLineEdit* e : Mac->FOctetEdits) {
        e->setText("");
        QTest::keyClicks(e, ".Gz");
        EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
    }
    QTest::keyClicks(Mac->Edit4, "a.G9");
    EXPECT_EQ(Mac->Edit4->text(), "a9");
    QTest::keyClick(Mac->Edit4, 'F');
    EXPECT_EQ(Mac->Edit4->text(), "a9"); // two characters at most
    QTest::keyClick(Mac->Edit4, Qt::Key_Backspace);
    EXPECT_EQ(Mac->Edit4->text(), "a");
    QTest::keyClick(Mac->Edit4, 'F');
    EXPECT_EQ(Mac->Edit4->text(), "aF");
    // Delete is no typed character; X11 and Wayland keyboards give it the text DEL all the same.
    Mac->Edit4->setCursorPosition(0);
    // A Delete key event that carries the DEL text, as such keyboards send it; with the cursor at
    // 0 the filter must still let it through, so it removes the a and leaves F.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QCoreApplication::sendEvent(Mac->Edit4, &del);
    EXPECT_EQ(Mac->Edit4->text(), "F");
    // The serial-number field has no filter.
    Mac->Edit7->setText("");
    QTest::keyClicks(Mac->Edit7, "-12x");
    EXPECT_EQ(Mac->Edit7->text(), "-12x");
}

TEST_F(MacDialogTest, InvalidDataSendsNothing) {
    ConnectSerial();
    ShowDialog();
    const QStringList valid = {"00", "11", "22", "A", "0B", "0C"};
    // Each pair puts one bad text into one field of an otherwise valid address: empty, a letter
    // that is no hex digit, a sign, or three digits. The single digit A in the fourth field shows
    // that one digit is valid.
    const std::vector<std::pair<int, const char*>> bad = {
        {0, ""}, {1, "G"}, {5, ""}, {2, "-1"}, {3, "100"}};
    for (const auto& [field, text] : bad) {
        SCOPED_TRACE(text);
        Seam.Clear();
        QStringList texts = valid;
        texts[field] = text;
        SetOctets(texts);
        bool waitShown = false;
        QTimer watch;
        // Samples every millisecond whether the wait window showed; invalid data is refused before
        // any wait starts, so it must never show.
        QObject::connect(&watch, &QTimer::timeout, [&] { waitShown |= Msg_Frm->isVisible(); });
        watch.start(1);
        Mac->Button1->click();
        ASSERT_EQ(Seam.Boxes().size(), 1u);
        const TDialogRecord& box = Seam.Boxes()[0];
        EXPECT_EQ(box.text, "Unable To Send MAC Address Due To Invalid Data.");
        EXPECT_EQ(box.kind, mtError);
        EXPECT_EQ(box.buttons, std::vector<TMsgDlgBtn>{mbOK});
        EXPECT_TRUE(box.sound.isEmpty()) << box.sound.toStdString();
        EXPECT_TRUE(Seam.Sounds().empty());
        EXPECT_FALSE(waitShown);
        // The refused address stays as typed, and the dialog stays open so it can be corrected.
        EXPECT_EQ(Octets(), texts); // as typed
        EXPECT_TRUE(Mac->isVisible());
    }
    // None of the five refusals put a request on the link.
    EXPECT_FALSE(Sim.WaitForRequests(1, 200));
}

// A send over the serial link: one request of function 104 to unit 19, registers 22 to 27, with
// the wait window and the hourglass meanwhile and Send disabled; the dialog stays open and the
// main window keeps the old address.
TEST_F(MacDialogTest, SendWritesTheSixRegistersOverTheSerialLink) {
    ConnectSerial();
    // Unit 19's reply comes 150 ms late, so the 5 ms watch has time to see the wait window, the
    // hourglass and the disabled Send while the click runs.
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 19, .DelayMs = 150});
    Main->FMacOctets = {0, 0x00, 0x11, 0x22, 0x01, 0x02, 0x03};
    Main->Label2->setText("00:11:22:01:02:03");
    ShowDialog();
    Mac->Edit7->setText("1193046");
    Mac->BitBtn1->click();
    Mac->Edit5->setText("b"); // a single lower-case digit passes

    bool waitShown = false, hourglass = false, sendDisabled = false;
    QString waitText;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Msg_Frm->isVisible()) {
            waitShown = true;
            waitText = Msg_Frm->Panel1->text();
        }
        hourglass |= Screen->Cursor() == crHourGlass;
        sendDisabled |= !Mac->Button1->isEnabled();
    });
    watch.start(5);
    Mac->Button1->click();
    watch.stop();

    ASSERT_TRUE(Sim.WaitForRequests(1, 1000));
    const auto requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Unit, 19);
    EXPECT_EQ(requests[0].Function, 104);
    EXPECT_EQ(requests[0].Register, 22);
    EXPECT_EQ(requests[0].Count, 6);
    // Octets 4 and 6 come from the serial 0x123456 through BitBtn1 and octet 5 from the typed b;
    // each octet is sent as one register value.
    EXPECT_EQ(requests[0].Values, (std::vector<std::uint16_t>{0x00, 0x11, 0x22, 0x12, 0x0B, 0x56}));
    EXPECT_TRUE(requests[0].CrcOk);
    // The simulator stored the written values in registers 22 to 27 of unit 19.
    EXPECT_EQ(Sim.Registers(19, 22, 6),
              (std::vector<std::uint16_t>{0, 0x11, 0x22, 0x12, 0x0B, 0x56}));

    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "MAC Address Transmitted OK.");
    EXPECT_EQ(Seam.Boxes()[0].kind, mtInformation);
    EXPECT_EQ(Seam.Boxes()[0].sound, "bell");
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(waitText, "Transmitting MAC Address....");
    EXPECT_TRUE(hourglass);
    EXPECT_TRUE(sendDisabled);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(Mac->Button1->isEnabled());
    EXPECT_TRUE(Mac->isVisible());
    // Not refreshed by the write.
    EXPECT_EQ(Main->FMacOctets, (std::array<int, 7>{0, 0x00, 0x11, 0x22, 0x01, 0x02, 0x03}));
    EXPECT_EQ(Main->Label2->text(), "00:11:22:01:02:03");
    Mac->hide();
    ShowDialog();
    // The dialog refills from the main window's unchanged copy, so the written address does not
    // show on reopening.
    EXPECT_EQ(Octets(), QStringList({"00", "11", "22", "01", "02", "03"}));
}

TEST_F(MacDialogTest, RefusedOrUnsentWritesReportAnError) {
    ConnectSerial();
    ShowDialog();
    // The simulator answers function 104 for unit 19 with an exception reply; the request still
    // reaches it and is counted.
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 19, .Function = 104});
    Mac->Button1->click();
    ASSERT_TRUE(Sim.WaitForRequests(1, 1000));
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "Error Transmitting MAC Address.");
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
    EXPECT_EQ(Seam.Boxes()[0].sound, "dialog-error");
    EXPECT_TRUE(Mac->isVisible());
    EXPECT_TRUE(Mac->Button1->isEnabled());

    // On a link that is not serial nothing is written, and the send counts as failed; the
    // 150 ms pause still runs, dispatching messages under the wait window.
    Seam.Clear();
    Sim.ClearRequests();
    Main->FViaSerial = false;
    bool dispatchedUnderWait = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { dispatchedUnderWait |= Msg_Frm->isVisible(); });
    watch.start(5);
    QElapsedTimer took;
    took.start();
    Mac->Button1->click();
    // At least 140 ms rather than 150 leaves room for timer granularity.
    EXPECT_GE(took.elapsed(), 140);
    EXPECT_TRUE(dispatchedUnderWait);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "Error Transmitting MAC Address.");
    // No request reaches the simulator over the link that is not serial.
    EXPECT_FALSE(Sim.WaitForRequests(1, 200));
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(MacDialogTest, CancelAndTheCloseBoxEndTheDialog) {
    for (int way = 0; way < 2; ++way) {
        // Cancel or the close box is triggered from inside exec's modal loop; either way the
        // dialog must end with the result 2.
        QTimer::singleShot(0, Mac, [this, way] {
            if (way == 0)
                Mac->Button2->click();
            else
                Mac->close();
        });
        // Ends a hung dialog with 99 after five seconds, which the check below then fails.
        QTimer::singleShot(5000, Mac, [this] { Mac->done(99); });
        EXPECT_EQ(Mac->exec(), 2);
    }
    // Closing the dialog either way shows no box.
    EXPECT_TRUE(Seam.Boxes().empty());
}
