// The BACnet page against the simulated Zelmo: the three reads and the three writes with their
// encodings, the validation of the send and its messages, the registration panel and the hints.
#include "gui/PageChecks.h"
#include "gui/ZelmoFormFixture.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

namespace {

using Regs = std::vector<std::uint16_t>;

// These texts are compared whole with what the boxes show, capitals and the carriage return in
// SentOk included.
const QString BadDeviceId = "Unable To Send New BACnet Configuration Due To Invalid Device ID.";
const QString BadBbmd = "Unable To Send New BACnet configuration Due To Invalid BBMD Address.";
const QString BadTtl = "Unable To Send New BACnet Configuration Due To Invalid TTL Entry.";
const QString SentOk =
    "BACnet Settings Transmitted OK.\rPlease restart the unit for these changes to take effect.";

// A device-name record: tag 7, length byte, character set 0, the bytes.
Regs NameRecord(std::uint8_t lengthByte, const std::string& chars) {
    // Twenty-two bytes, packed into the eleven registers that the name's read and write cover from
    // register 3; the characters fill bytes 3 to 21, so at most 19 fit, and byte 2 stays 0.
    std::vector<std::uint8_t> b(22, 0);
    b[0] = 7;
    b[1] = lengthByte;
    for (std::size_t i = 0; i < chars.size() && i < 19; ++i)
        b[3 + i] = static_cast<std::uint8_t>(chars[i]);
    return PackRecord(b);
}

// Each test runs once over the serial link and once over TCP.
class BACnetPageTest : public ConnectedFormTest, public ::testing::WithParamInterface<Link> {
protected:
    // The tab's mark shows the page has changes not yet sent; the send button is enabled along
    // with it.
    bool Highlighted() const { return Form->PageControl1->Highlighted(Form->BAC_Tab); }

    // Connected, with the page in front as the user sees it when pressing its buttons.
    void ShowPage(std::uint16_t firmware = 130) {
        // Registration is offered from firmware 121 on, so tests that need it pass that version or
        // the default.
        Connect(GetParam(), firmware);
        Form->PageControl1->setCurrentWidget(Form->BAC_Tab);
    }

    // The page filled with sendable values; registration as given.
    void FillPage(bool registering) {
        Form->Edit21->setText("1234");
        Form->Edit22->setText("Plant Room");
        Form->CheckBox1->setChecked(true);
        Form->CheckBox2->setChecked(registering);
        SetFields(17, {"192", "168", "1", "20"});
        Form->Edit28->setText("600");
    }

    void Send() {
        // Requests and boxes from before are cleared so that the checks see this send alone; the
        // click shows the transmitting message and the writes are made on the tick.
        Sim.ClearRequests();
        Seam.Clear();
        Form->Button4->click();
        EXPECT_EQ(Msg_Frm->Panel1->text(), "Transmitting BACnet Settings....");
        Tick();
    }

    // The values written to unit and register, in the order sent.
    Regs Written(std::uint8_t unit, std::uint16_t reg) const {
        // The first multi-register write to that unit and register, or an empty list when none was
        // made.
        for (const zelsim::Request& r : Sim.Requests())
            if (r.Unit == unit && r.Function == zelsim::FnWriteMany && r.Register == reg)
                return r.Values;
        return {};
    }

    // A refusal sends nothing, ends with an error box, focuses the bad field and leaves the page
    // marked with the send button enabled, so the values can be corrected and sent again.
    void ExpectRefused(const QString& text, QWidget* field) {
        EXPECT_TRUE(Sim.Requests().empty());
        ExpectOperationEnded(Seam, *Form, text, mtError);
        QWidget* focus = Form->focusWidget();
        EXPECT_EQ(focus, field) << (focus ? focus->objectName().toStdString() : "none");
        EXPECT_TRUE(Highlighted());
        EXPECT_TRUE(Form->Button4->isEnabled());
    }
};

TEST_P(BACnetPageTest, GetShowsTheDeviceObjectAndTheOptions) {
    // The device id's bits from 16 up sit in the low part of the second register under 0x0200, its
    // low 16 bits in the third: 0x0201 and 0x0002 give 1 × 65536 + 2 = 65538.
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 0, {0x0C04, 0x0201, 0x0002});
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 3, NameRecord(6, "Zelmo"));
    // Registers 4 to 10: the two flags that read as CheckBox1 and CheckBox2, the four BBMD octets
    // and the time to live.
    Sim.SetRegisters(zelsim::RuntimeUnit, 4, {1, 1, 10, 0, 7, 254, 300});
    ShowPage(121);

    Form->Button3->click();
    // The click only marks the read as wanted and blocks the window; nothing goes to the unit
    // until the dispatcher's tick.
    EXPECT_TRUE(Form->FGetBACnetReq);
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Retrieving BACnet Settings....");
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_FALSE(Form->isEnabled());
    EXPECT_TRUE(Sim.Requests().empty());

    Tick();
    // Three reads in this order: the id block and the name record from unit 22, then the options
    // from unit 21.
    EXPECT_EQ(RequestKeys(),
              (std::vector<RequestKey>{{22, 107, 0, 3}, {22, 107, 3, 11}, {21, 107, 4, 7}}));
    EXPECT_EQ(Form->Edit21->text(), "65538");
    EXPECT_TRUE(Form->Label26->isHidden());
    EXPECT_EQ(Form->Edit22->text(), "Zelmo");
    EXPECT_TRUE(Form->CheckBox1->isChecked());
    EXPECT_TRUE(Form->CheckBox2->isChecked());
    EXPECT_TRUE(Form->Panel2->isEnabled());
    EXPECT_TRUE(Form->Edit17->isEnabled());
    // Each octet is shown with three digits, padded with zeros.
    EXPECT_EQ(Fields(17, 4), (QStringList{"010", "000", "007", "254"}));
    EXPECT_EQ(Form->Edit28->text(), "300");
    EXPECT_TRUE(Seam.Boxes().empty());
    // The read's own writes are no change of the user's.
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button4->isEnabled());
    EXPECT_FALSE(Form->FGetBACnetReq);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(Form->isEnabled());

    // 4194303 is shown, with "Invalid ID" beside it; flags other than 1 read as off, which
    // disables the panel again; an empty name record and a name that claims more than the
    // record holds.
    const struct {
        Regs name;
        QString text;
    } names[] = {{NameRecord(1, ""), ""},
                 {NameRecord(0, ""), ""},
                 {NameRecord(20, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOPQRS"},
                 {NameRecord(25, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOPQRS"}};
    // 0x023F and 0xFFFF give 63 × 65536 + 65535 = 4194303, the highest the registers hold; it is
    // shown but marked invalid.
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 0, {0x0C04, 0x023F, 0xFFFF});
    // Only registers 4 and 5 change; the octets and time to live of the earlier read stay in the
    // simulator.
    Sim.SetRegisters(zelsim::RuntimeUnit, 4, {2, 2});
    for (const auto& n : names) {
        SCOPED_TRACE(n.text.toStdString());
        Sim.SetRegisters(zelsim::BacnetObjectUnit, 3, n.name);
        Form->Button3->click();
        Tick();
        EXPECT_EQ(Form->Edit21->text(), "4194303");
        EXPECT_FALSE(Form->Label26->isHidden());
        EXPECT_EQ(Form->Label26->text(), "Invalid ID");
        EXPECT_EQ(Form->Edit22->text(), n.text);
        EXPECT_FALSE(Form->CheckBox1->isChecked());
        EXPECT_FALSE(Form->CheckBox2->isChecked());
        EXPECT_FALSE(Form->Panel2->isEnabled());
        EXPECT_FALSE(Form->Edit28->isEnabled());
        EXPECT_TRUE(Seam.Boxes().empty());
    }

    // The display reset leaves the label as the last read set it; the next read sets it again.
    Form->ResetDisplay();
    EXPECT_FALSE(Form->Label26->isHidden());
    // One below, 4194302, is a valid id, and the read hides the label.
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 0, {0x0C04, 0x023F, 0xFFFE});
    Form->Button3->click();
    Tick();
    EXPECT_EQ(Form->Edit21->text(), "4194302");
    EXPECT_TRUE(Form->Label26->isHidden());
}

TEST_P(BACnetPageTest, AFailedReadEndsTheGetAndKeepsWhatTheEarlierReadsShowed) {
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 0, {0x0C04, 0x0200, 77});
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 3, NameRecord(4, "Old"));
    ShowPage();
    // The exception on the name record stops the get after its second read, so unit 21 is never
    // asked.
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 22, .Register = 3});

    Form->Button3->click();
    Tick();
    EXPECT_EQ(RequestKeys(), (std::vector<RequestKey>{{22, 107, 0, 3}, {22, 107, 3, 11}}));
    // 77 sits in the third register with nothing in the high part, so the id read before the
    // failure stays shown.
    EXPECT_EQ(Form->Edit21->text(), "77");
    // Nothing was read into the name before, and the failed read puts nothing there.
    EXPECT_EQ(Form->Edit22->text(), "");
    ExpectOperationEnded(Seam, *Form, "Error Retrieving BACnet Settings.", mtError);
    EXPECT_FALSE(Highlighted());
}

TEST_P(BACnetPageTest, SendWritesTheThreeBlocks) {
    // "$10000" is read as hexadecimal 65536, which puts 1 in the second register's low part and 0
    // in the third; each name record's length byte is one more than its characters.
    const struct {
        QString id;
        QString name;
        Regs idRegs;
        Regs nameRegs;
    } cases[] = {
        {"0", "", {0x0C04, 0x0200, 0x0000}, NameRecord(1, "")},
        {"4194302",
         "ABCDEFGHIJKLMNOPQRS",
         {0x0C04, 0x023F, 0xFFFE},
         NameRecord(20, "ABCDEFGHIJKLMNOPQRS")},
        {"$10000", "Room 1", {0x0C04, 0x0201, 0x0000}, NameRecord(7, "Room 1")},
        // A longer text, as pasted, is cut to the 19 characters the record holds.
        {"7",
         "ABCDEFGHIJKLMNOPQRSTUVWXY",
         {0x0C04, 0x0200, 0x0007},
         NameRecord(20, "ABCDEFGHIJKLMNOPQRS")},
    };
    ShowPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        FillPage(true);
        Form->Edit21->setText(c.id);
        Form->Edit22->setText(c.name);
        EXPECT_TRUE(Highlighted());
        Send();
        EXPECT_EQ(RequestKeys(),
                  (std::vector<RequestKey>{{22, 109, 0, 3}, {22, 109, 3, 11}, {21, 109, 4, 7}}));
        EXPECT_EQ(Written(22, 0), c.idRegs);
        EXPECT_EQ(Written(22, 3), c.nameRegs);
        // FillPage(true): both flags on, the BBMD octets and the time to live as typed.
        EXPECT_EQ(Written(21, 4), (Regs{1, 1, 192, 168, 1, 20, 600}));
        ExpectOperationEnded(Seam, *Form, SentOk, mtInformation);
        // A successful send clears the mark and disables the button until the page changes again.
        EXPECT_FALSE(Highlighted());
        EXPECT_FALSE(Form->Button4->isEnabled());
    }
}

TEST_P(BACnetPageTest, AnInvalidDeviceIdIsRefused) {
    ShowPage();
    // 4194303 is refused though a read shows it, so the ids sent run from 0 to 4194302; text that
    // is not a whole number is refused too.
    for (const QString id : {"4194303", "-1", "", "9999999", "12a"}) {
        SCOPED_TRACE(id.toStdString());
        FillPage(true);
        Form->Edit21->setText(id);
        Send();
        ExpectRefused(BadDeviceId, Form->Edit21);
    }
}

// Registration off: the BBMD fields are not looked at and 0.0.0.0 goes; a time to live that is
// not 1 to 65535 goes as 1800. Registration on: both are checked, the first bad field focused.
TEST_P(BACnetPageTest, TheRegistrationDecidesHowBbmdAndTimeToLiveAreTaken) {
    // The last case leaves both the fourth octet and the time to live bad and focuses Edit20, so
    // the BBMD is checked before the time to live; 256 in the second octet is found before the x
    // in the third.
    const struct {
        bool registering;
        QStringList bbmd;
        QString ttl;
        Regs sent;         // unit 21 registers 4 to 10, when sent
        QString refusal;   // else the message
        const char* field; // and the field focused
    } cases[] = {
        {false, {"ab", "", "999", "-1"}, "", {1, 0, 0, 0, 0, 0, 1800}, "", nullptr},
        {false, {"1", "2", "3", "4"}, "0", {1, 0, 0, 0, 0, 0, 1800}, "", nullptr},
        {false, {"1", "2", "3", "4"}, "70000", {1, 0, 0, 0, 0, 0, 1800}, "", nullptr},
        {false, {"1", "2", "3", "4"}, "300", {1, 0, 0, 0, 0, 0, 300}, "", nullptr},
        {true, {"10", "0", "0", "255"}, "1", {1, 1, 10, 0, 0, 255, 1}, "", nullptr},
        {true, {"10", "0", "0", "255"}, "65535", {1, 1, 10, 0, 0, 255, 65535}, "", nullptr},
        {true, {"10", "0", "0", "1"}, "0", {}, BadTtl, "Edit28"},
        {true, {"10", "0", "0", "1"}, "", {}, BadTtl, "Edit28"},
        {true, {"10", "0", "0", "1"}, "65536", {}, BadTtl, "Edit28"},
        {true, {"10", "256", "x", "1"}, "300", {}, BadBbmd, "Edit18"},
        {true, {"10", "0", "0", ""}, "", {}, BadBbmd, "Edit20"},
    };
    ShowPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "registering " << c.registering << " bbmd "
                     << c.bbmd.join('.').toStdString() << " ttl " << c.ttl.toStdString());
        FillPage(c.registering);
        // SetFields overwrites the octets FillPage set, so each case's BBMD is what is checked.
        SetFields(17, c.bbmd);
        Form->Edit28->setText(c.ttl);
        Send();
        if (c.field) {
            ExpectRefused(c.refusal, Form->findChild<QWidget*>(c.field));
        } else {
            EXPECT_EQ(Written(21, 4), c.sent);
            EXPECT_EQ(BoxTexts(), QStringList{SentOk});
        }
    }
}

TEST_P(BACnetPageTest, AFailedWriteStopsTheSendAndKeepsThePageChanged) {
    ShowPage();
    // No reply to the name write: the id block before it is already stored, as the simulator's
    // registers show, and the options are never written.
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Unit = 22, .Register = 3});
    FillPage(false);
    Send();
    EXPECT_EQ(RequestKeys(), (std::vector<RequestKey>{{22, 109, 0, 3}, {22, 109, 3, 11}}));
    EXPECT_EQ(Sim.Registers(zelsim::BacnetObjectUnit, 0, 3), (Regs{0x0C04, 0x0200, 1234}));
    ExpectOperationEnded(Seam, *Form, "Error Transmitting BACnet Settings.", mtError);
    // The page stays marked and the button enabled, so the same values can be sent again.
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button4->isEnabled());
}

// Below 121 registration is not offered, but a unit that has it on still shows it.
TEST_P(BACnetPageTest, OldFirmwareShowsARegistrationThatIsOnInTheDisabledBox) {
    // Register 4 is off and register 5, the registration, is on, on firmware too old to offer it.
    Sim.SetRegisters(zelsim::RuntimeUnit, 4, {0, 1, 192, 168, 0, 9, 60});
    ShowPage(120);
    EXPECT_FALSE(Form->CheckBox2->isEnabled());
    EXPECT_FALSE(Form->CheckBox2->isChecked());
    EXPECT_FALSE(Form->Panel2->isEnabled());

    Form->Button3->click();
    Tick();
    EXPECT_TRUE(Seam.Boxes().empty());
    // The read ticks the box without enabling it, but enables the panel and its fields.
    EXPECT_TRUE(Form->CheckBox2->isChecked());
    EXPECT_FALSE(Form->CheckBox2->isEnabled());
    EXPECT_TRUE(Form->Panel2->isEnabled());
    for (int i : {17, 18, 19, 20, 28})
        EXPECT_TRUE(Form->FFieldEdits[i]->isEnabled()) << i;
    EXPECT_EQ(Fields(17, 4), (QStringList{"192", "168", "000", "009"}));
    EXPECT_EQ(Form->Edit28->text(), "60");
}

// A BBMD register beyond an octet's range is shown whole, as read, and then refused on sending;
// the three-character limit is for typing. The other fields hold every value the unit can give.
TEST_P(BACnetPageTest, ValuesLongerThanTheTypedLimitAreShownWhole) {
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 0, {0x0C04, 0x023F, 0xFFFF});
    Sim.SetRegisters(zelsim::BacnetObjectUnit, 3, NameRecord(25, "ABCDEFGHIJKLMNOPQRS"));
    // 1234 and 65535 do not fit in three characters; 0 and 7 do and are padded as usual.
    Sim.SetRegisters(zelsim::RuntimeUnit, 4, {0, 1, 1234, 65535, 0, 7, 65535});
    ShowPage();

    Form->Button3->click();
    Tick();
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_EQ(Fields(17, 4), (QStringList{"1234", "65535", "000", "007"}));
    EXPECT_EQ(Form->Edit28->text(), "65535");
    EXPECT_EQ(Form->Edit21->text(), "4194303");
    EXPECT_EQ(Form->Edit22->text(), "ABCDEFGHIJKLMNOPQRS");

    // A valid id, so the first field the send finds bad is the first BBMD octet holding 1234.
    Form->Edit21->setText("5");
    Send();
    ExpectRefused(BadBbmd, Form->Edit17);

    // A later read of short values gives the boxes back their typing limit.
    Sim.SetRegisters(zelsim::RuntimeUnit, 6, {1, 2, 3, 4});
    Form->Button3->click();
    Tick();
    EXPECT_EQ(Fields(17, 4), (QStringList{"001", "002", "003", "004"}));
    for (int i = 17; i <= 20; ++i)
        EXPECT_EQ(Form->FFieldEdits[i]->maxLength(), 3) << i;
}

// LinkName names the instances Serial and Tcp.
INSTANTIATE_TEST_SUITE_P(BothLinks, BACnetPageTest, ::testing::Values(Link::Serial, Link::Tcp),
                         LinkName);

using BACnetChangeTest = ConnectedFormTest;

TEST_F(BACnetChangeTest, EveryFieldAndBothCheckBoxesMarkThePage) {
    Connect(Link::Tcp);
    EXPECT_FALSE(Form->PageControl1->Highlighted(Form->BAC_Tab));
    // The page is reset before each control, so each one alone marks the BAC tab and enables
    // sending, while the Net tab stays unmarked.
    std::vector<QWidget*> controls = {Form->Edit17, Form->Edit18,    Form->Edit19,
                                      Form->Edit20, Form->Edit21,    Form->Edit22,
                                      Form->Edit28, Form->CheckBox1, Form->CheckBox2};
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        Form->ResetDisplay();
        EXPECT_FALSE(Form->PageControl1->Highlighted(Form->BAC_Tab));
        EXPECT_FALSE(Form->Button4->isEnabled());
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(true);
        else
            static_cast<QLineEdit*>(w)->setText("1");
        EXPECT_TRUE(Form->PageControl1->Highlighted(Form->BAC_Tab));
        EXPECT_TRUE(Form->Button4->isEnabled());
        EXPECT_FALSE(Form->PageControl1->Highlighted(Form->Net_Tab));
    }
    // CheckBox2 is the last control ticked, which enables the panel and its fields.
    EXPECT_TRUE(Form->Panel2->isEnabled());
    EXPECT_TRUE(Form->Edit17->isEnabled());
    // The reset unticks the registration, and the panel's fields follow.
    Form->ResetDisplay();
    EXPECT_FALSE(Form->Panel2->isEnabled());
    EXPECT_FALSE(Form->Edit17->isEnabled());
    EXPECT_FALSE(Form->Edit28->isEnabled());
    EXPECT_FALSE(Form->Button4->isEnabled());
}

TEST_F(BACnetChangeTest, MovingTheMouseOverACheckBoxShowsItsHintAtOnce) {
    Connect(Link::Tcp);
    Form->PageControl1->setCurrentWidget(Form->BAC_Tab);
    for (QCheckBox* box : {Form->CheckBox1, Form->CheckBox2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QToolTip::hideText();
        const QPoint local = box->rect().center();
        // The cursor is put at the event's global point as well, so the two agree.
        QCursor::setPos(box->mapToGlobal(local));
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(box->mapToGlobal(local)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &move);
        // The check comes straight after the one event, with no wait, so the hint must show at
        // once.
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), box->toolTip());
    }
    EXPECT_EQ(Form->CheckBox2->toolTip(),
              "Tick If Corvia Unit Needs to Register Itself With A BBMD");
    EXPECT_TRUE(Form->CheckBox1->toolTip().startsWith(
        "Tick If You Want To Enable The Comparison Between\nThe Current Setting"));
}

} // namespace
