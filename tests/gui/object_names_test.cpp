// The Unit Names page: the in-place editor over the grid (placement, row keys, character filter,
// commit and change marks), the system rows, the default names, and the read and send of the
// 100 names against the simulated Zelmo with the progress in the wait window.
#include "gui/PageChecks.h"
#include "gui/ZelmoFormFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

using Regs = std::vector<std::uint16_t>;

// An object-name record: length byte, then the characters, packed high byte first.
Regs NameRecord(std::uint8_t lengthByte, const std::string& chars) {
    std::vector<std::uint8_t> b(20, 0);
    b[0] = lengthByte;
    for (std::size_t i = 0; i < chars.size() && i < 19; ++i)
        b[1 + i] = static_cast<std::uint8_t>(chars[i]);
    return PackRecord(b);
}

// Every progress text (one with a percentage) the wait window's line showed while painted,
// without repeats.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : FLabel(label) { label->installEventFilter(this); }
    ~PaintedTexts() override { FLabel->removeEventFilter(this); }
    QStringList Texts;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const QString text = FLabel->text();
        if (e->type() == QEvent::Paint && text.endsWith('%') &&
            (Texts.isEmpty() || Texts.back() != text))
            Texts << text;
        return false;
    }

private:
    QLabel* FLabel;
};

class NamesTest : public ConnectedFormTest {
protected:
    // Connected, the page shown, the window active (the editor's focus rules need it).
    void ShowPage(Link link = Link::Tcp) {
        Connect(link);
        Form->PageControl1->setCurrentWidget(Form->Name_Tab);
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 2000));
    }

    // A page button pressed; the wait window is on screen before the dispatcher's next tick,
    // as it is in the second before that tick comes.
    void Queue(QAbstractButton* button) {
        button->click();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Msg_Frm, 2000));
    }

    int CurrentRow() const { return Form->StringGrid1->currentRow() + 1; }
    QString Cell(int row) const { return Form->StringGrid1->Cells(1, row); }
    bool Highlighted() const { return Form->PageControl1->Highlighted(Form->Name_Tab); }

    // Selecting the name cell of row opens the editor over it.
    void Select(int row) {
        Form->StringGrid1->setCurrentItem(nullptr);
        Form->StringGrid1->setCurrentCell(row - 1, 1);
        QCoreApplication::processEvents();
    }

    // The cell in the editor's parent, as the grid shows it, with its grid lines.
    QRect CellRect(int row) const {
        const QRect r = Form->StringGrid1->visualItemRect(Form->StringGrid1->item(row - 1, 1));
        return QRect(
            Form->StringGrid1->viewport()->mapTo(Form->Edit27->parentWidget(), r.topLeft()),
            QSize(178, 18));
    }

    void ExpectEditorOn(int row) {
        EXPECT_TRUE(Form->Edit27->isVisible());
        EXPECT_TRUE(Form->Edit27->hasFocus());
        EXPECT_EQ(Form->Edit27->geometry(), CellRect(row));
        EXPECT_TRUE(Form->StringGrid1->viewport()->rect().contains(
            Form->StringGrid1->visualItemRect(Form->StringGrid1->item(row - 1, 1))));
        EXPECT_EQ(Form->Edit27->text(), Cell(row));
        EXPECT_EQ(Form->Edit27->selectedText(), Cell(row));
    }

    // The colour of a pixel of the name cell of row, away from its text.
    QColor CellColour(int row) {
        const QImage image = Form->StringGrid1->viewport()->grab().toImage();
        const QRect r = Form->StringGrid1->visualItemRect(Form->StringGrid1->item(row - 1, 1));
        return image.pixelColor(r.right() - 3, r.bottom() - 2);
    }
};

TEST_F(NamesTest, TheEditorOpensOverTheNameCellAndOnlyTypingMarksThePage) {
    ShowPage();
    EXPECT_EQ(Form->StringGrid1->RowCount(), 106);
    EXPECT_TRUE(Form->Edit27->isHidden());
    Form->StringGrid1->SetCells(1, 4, "Boiler");

    Select(4);
    ExpectEditorOn(4);
    EXPECT_EQ(Form->Edit27->size(), QSize(178, 18));
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button10->isEnabled());

    // The editor's text goes into its own cell only when the editing ends.
    QTest::keyClicks(Form->Edit27, "Pump");
    EXPECT_EQ(Form->Edit27->text(), "Pump");
    EXPECT_EQ(Cell(4), "Boiler");
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button10->isEnabled());
    EXPECT_EQ(Form->FUnitNames[4], "");

    Form->StringGrid1->setFocus();
    EXPECT_TRUE(Form->Edit27->isHidden());
    EXPECT_EQ(Cell(4), "Pump");
    EXPECT_EQ(Form->FUnitNames[4], "") << "editing leaves the names as last read";
    // A click on the current cell opens the editor there again.
    const QRect cell = Form->StringGrid1->visualItemRect(Form->StringGrid1->item(3, 1));
    QTest::mouseClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    ExpectEditorOn(4);
    Form->StringGrid1->setFocus();

    // Without the focus a change of the editor's text, and a commit, mark nothing.
    Form->ResetDisplay();
    EXPECT_FALSE(Highlighted());
    Form->Edit27->setText("Quiet");
    Form->CommitNameEdit(1, 7);
    EXPECT_EQ(Cell(7), "Quiet");
    Form->CommitNameEdit(0, 8);
    EXPECT_EQ(Form->StringGrid1->Cells(0, 8), "008");
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button10->isEnabled());
}

TEST_F(NamesTest, RowKeysCommitTheTextAndMoveTheEditor) {
    const struct {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to; // the row selected afterwards; above 100 the editor is hidden
    } cases[] = {
        {100, Qt::Key_Down, Qt::NoModifier, 101},     {100, Qt::Key_Return, Qt::NoModifier, 101},
        {99, Qt::Key_Enter, Qt::KeypadModifier, 100}, {98, Qt::Key_PageDown, Qt::NoModifier, 103},
        {100, Qt::Key_PageDown, Qt::NoModifier, 105}, {1, Qt::Key_Up, Qt::NoModifier, 1},
        {3, Qt::Key_PageUp, Qt::NoModifier, 1},       {50, Qt::Key_PageUp, Qt::NoModifier, 45},
        {5, Qt::Key_Down, Qt::NoModifier, 6},         {9, Qt::Key_Down, Qt::NoModifier, 10},
        {10, Qt::Key_PageDown, Qt::NoModifier, 15},   {20, Qt::Key_Up, Qt::NoModifier, 19},
        {5, Qt::Key_Down, Qt::ShiftModifier, 5},      {5, Qt::Key_PageUp, Qt::ShiftModifier, 5},
    };
    ShowPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.from << " key " << c.key << " modifiers " << c.modifiers);
        Form->ResetDisplay();
        Form->StringGrid1->SetCells(1, c.to, "Target");
        Select(c.from);
        ExpectEditorOn(c.from);
        QTest::keyClicks(Form->Edit27, "Typed");
        QTest::keyClick(Form->Edit27, c.key, c.modifiers);
        QCoreApplication::processEvents();

        EXPECT_EQ(CurrentRow(), c.to);
        EXPECT_EQ(Form->StringGrid1->currentColumn(), 1);
        if (c.modifiers & Qt::ShiftModifier) {
            // The key went to the editor: nothing committed, nothing moved.
            EXPECT_EQ(Form->Edit27->text(), "Typed");
            EXPECT_EQ(Cell(c.from), "Target");
            EXPECT_TRUE(Form->Edit27->hasFocus());
            continue;
        }
        if (c.to != c.from) {
            EXPECT_EQ(Cell(c.from), "Typed");
        }
        if (c.to > 100) {
            EXPECT_TRUE(Form->Edit27->isHidden());
            EXPECT_TRUE(Form->StringGrid1->hasFocus());
            EXPECT_TRUE(Form->StringGrid1->item(c.to - 1, 1)->isSelected());
        } else {
            // Placed over row `to` after the grid has scrolled it into view.
            ExpectEditorOn(c.to);
            EXPECT_EQ(Cell(c.to), c.to == c.from ? "Typed" : "Target");
        }
    }
}

TEST_F(NamesTest, TypedCharactersAreFilteredButPastedTextIsNot) {
    ShowPage();
    Select(1);
    const QString allowed = " #&()*+,-./0123456789:<>ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]_"
                            "abcdefghijklmnopqrstuvwxyz{}";
    for (int code = 1; code <= 255; ++code) {
        if (code == 8 || code == 9 || code == 13) continue; // backspace, Tab, Enter: below
        SCOPED_TRACE(code);
        Form->Edit27->clear();
        const QChar ch(code);
        const int key = code >= 'a' && code <= 'z' ? code - 32 : code < 32 ? Qt::Key_unknown : code;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(Form->Edit27, &press);
        EXPECT_EQ(Form->Edit27->text(), allowed.contains(ch) ? QString(ch) : QString());
    }

    Form->Edit27->clear();
    QTest::keyClicks(Form->Edit27, "Unit001");
    QTest::keyClicks(Form->Edit27, "!=?");
    EXPECT_EQ(Form->Edit27->text(), "Unit001");
    QTest::keyClick(Form->Edit27, Qt::Key_Backspace);
    EXPECT_EQ(Form->Edit27->text(), "Unit00");
    QTest::keyClick(Form->Edit27, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Form->Edit27->text(), "Unit00");

    // The Ctrl shortcuts arrive as control characters and do nothing; another way of pasting
    // is not filtered, and only the length limit holds.
    QGuiApplication::clipboard()->setText("Pasted!=?ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    Form->Edit27->selectAll();
    QTest::keyClick(Form->Edit27, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Form->Edit27, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Form->Edit27->text(), "Unit00");
    Form->Edit27->selectAll();
    QTest::keyClick(Form->Edit27, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Form->Edit27->text(), "Pasted!=?ABCDEFGHIJ");
    // Typing stops at 19 characters.
    Form->Edit27->clear();
    QTest::keyClicks(Form->Edit27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(Form->Edit27->text(), "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(NamesTest, LoadDefaultsFillsTheHundredNamesAndMarksThePage) {
    ShowPage();
    Form->StringGrid1->SetCells(1, 103, "Sys_Forced_Off_r");
    Form->BitBtn3->click();
    for (int row = 1; row <= 100; ++row) {
        const QString name = QString::asprintf("Unit%03d", row);
        ASSERT_EQ(Cell(row), name);
        ASSERT_EQ(Form->FUnitNames[row], name);
        ASSERT_EQ(Form->StringGrid1->Cells(0, row), QString::asprintf("%03d", row));
    }
    EXPECT_EQ(Cell(101), "Sys_Mnet_State");
    EXPECT_EQ(Cell(105), "Sys_New_Setting_Compare");
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button10->isEnabled());
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_TRUE(Sim.Requests().empty());
}

TEST_F(NamesTest, ASystemRowIsGreyAndCannotBeEdited) {
    ShowPage();
    Select(5);
    QTest::keyClicks(Form->Edit27, "Five");
    // Scrolling the edited cell out of view ends the editing.
    Form->StringGrid1->SetTopRow(97);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->Edit27->isHidden());
    EXPECT_EQ(Cell(5), "Five");

    Select(100);
    const QRect sys = Form->StringGrid1->visualItemRect(Form->StringGrid1->item(102, 1));
    QTest::mouseClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, sys.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentRow(), 103);
    EXPECT_TRUE(Form->Edit27->isHidden());
    EXPECT_TRUE(Form->StringGrid1->hasFocus());
    // Typing in the grid neither edits nor jumps to a name that starts with the letter.
    Form->StringGrid1->SetCells(1, 4, "Unit004");
    QTest::keyClicks(Form->StringGrid1, "U");
    QTest::keyClicks(Form->StringGrid1, "abc");
    EXPECT_EQ(CurrentRow(), 103);
    EXPECT_EQ(Cell(103), "Sys_Forced_Off_r");
    EXPECT_TRUE(Form->Edit27->isHidden());

    const QColor face = Form->StringGrid1->palette().color(QPalette::Button);
    EXPECT_EQ(CellColour(103), face) << "selected";
    EXPECT_EQ(CellColour(102), face);
    EXPECT_NE(CellColour(100), face);

    // A click on the Address column selects nothing.
    Select(99);
    const QRect address = Form->StringGrid1->visualItemRect(Form->StringGrid1->item(101, 0));
    QTest::mouseClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, address.center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->Edit27->isHidden());
    EXPECT_EQ(CurrentRow(), 99);
    EXPECT_EQ(Form->StringGrid1->currentColumn(), 1);
}

class NamesLinkTest : public NamesTest, public ::testing::WithParamInterface<Link> {};

TEST_P(NamesLinkTest, GetReadsTheHundredNamesWithItsProgress) {
    Sim.SetRegisters(zelsim::NameUnit, 0, NameRecord(5, "Alpha"));
    Sim.SetRegisters(zelsim::NameUnit, 10, NameRecord(25, "ABCDEFGHIJKLMNOPQRS"));
    Sim.SetRegisters(zelsim::NameUnit, 20, NameRecord(0, "Hidden"));
    Sim.SetRegisters(zelsim::NameUnit, 990, NameRecord(4, "Last"));
    ShowPage(GetParam());
    Form->StringGrid1->SetCells(1, 3, "Old");

    PaintedTexts painted(Msg_Frm->Panel1);
    Queue(Form->Button9);
    EXPECT_TRUE(Form->FGetNamesReq);
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Retrieving Object Names....");
    Tick();

    ASSERT_EQ(Sim.Requests().size(), 100u);
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(RequestKeys()[i - 1], (RequestKey{26, 107, (i - 1) * 10, 10}));
    EXPECT_EQ(Cell(1), "Alpha");
    EXPECT_EQ(Cell(2), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Cell(3), "");
    EXPECT_EQ(Cell(4), "");
    EXPECT_EQ(Cell(100), "Last");
    EXPECT_EQ(Form->FUnitNames[1], "Alpha");
    EXPECT_EQ(Form->FUnitNames[100], "Last");

    QStringList expected;
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("Retrieving Object Names....%1%").arg(i);
    EXPECT_EQ(painted.Texts, expected);
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Retrieving Object Names....100%");
    ExpectOperationEnded(Seam, *Form, "Object Names Retrieved OK.", mtInformation);
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button10->isEnabled());
}

TEST_P(NamesLinkTest, AFailedReadStopsAtThatName) {
    Sim.SetRegisters(zelsim::NameUnit, 280, NameRecord(3, "Abc"));
    ShowPage(GetParam());
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 26, .Register = 290});
    for (int row = 1; row <= 100; ++row)
        Form->StringGrid1->SetCells(1, row, "Old");

    PaintedTexts painted(Msg_Frm->Panel1);
    Queue(Form->Button9);
    Tick();
    EXPECT_EQ(Sim.Requests().size(), 30u);
    EXPECT_EQ(Cell(1), "");
    EXPECT_EQ(Cell(29), "Abc");
    EXPECT_EQ(Cell(30), "Old");
    EXPECT_EQ(Cell(100), "Old");
    EXPECT_EQ(painted.Texts.back(), "Retrieving Object Names....30%");
    ExpectOperationEnded(Seam, *Form, "Error Retrieving Object Names.", mtError);
}

TEST_P(NamesLinkTest, SendWritesEveryNameAsItsRecord) {
    ShowPage(GetParam());
    // All empty: 100 records of 20 zero bytes.
    Sim.SetRegisters(zelsim::NameUnit, 0, Regs(1000, 0x4141));
    Form->NameChange(nullptr);
    PaintedTexts painted(Msg_Frm->Panel1);
    Queue(Form->Button10);
    EXPECT_EQ(Msg_Frm->Panel1->text(), "Transmitting Object Names....");
    Tick();
    ASSERT_EQ(Sim.Requests().size(), 100u);
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RequestKeys()[i - 1], (RequestKey{26, 109, (i - 1) * 10, 10}));
        EXPECT_EQ(Sim.Requests()[i - 1].Values, Regs(10, 0));
    }
    EXPECT_EQ(Sim.Registers(zelsim::NameUnit, 0, 1000), Regs(1000, 0));
    EXPECT_EQ(painted.Texts.back(), "Transmitting Object Names....100%");
    EXPECT_EQ(painted.Texts.size(), 100);
    EXPECT_EQ(painted.Texts.front(), "Transmitting Object Names....1%");
    ExpectOperationEnded(Seam, *Form, "Object Names Transmitted OK.", mtInformation);
    EXPECT_FALSE(Highlighted());
    EXPECT_FALSE(Form->Button10->isEnabled());

    // The grid's texts go, copied into the names first.
    Sim.ClearRequests();
    Seam.Clear();
    Form->BitBtn3->click();
    Form->StringGrid1->SetCells(1, 7, "ABCDEFGHIJKLMNOPQRS");
    Form->Button10->click();
    Tick();
    ASSERT_EQ(Sim.Requests().size(), 100u);
    EXPECT_EQ(Sim.Requests()[49].Values, NameRecord(7, "Unit050"));
    EXPECT_EQ(Sim.Requests()[6].Values, NameRecord(19, "ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(Form->FUnitNames[7], "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Sim.Registers(zelsim::NameUnit, 990, 10), NameRecord(7, "Unit100"));
}

TEST_P(NamesLinkTest, AFailedSendStopsAtThatNameAndKeepsThePageChanged) {
    ShowPage(GetParam());
    Form->BitBtn3->click();
    Sim.AddFault({.Kind = zelsim::FaultKind::Exception, .Unit = 26, .Register = 490});
    PaintedTexts painted(Msg_Frm->Panel1);
    Queue(Form->Button10);
    Tick();
    EXPECT_EQ(Sim.Requests().size(), 50u);
    EXPECT_EQ(Sim.Registers(zelsim::NameUnit, 480, 10), NameRecord(7, "Unit049"));
    EXPECT_EQ(Sim.Registers(zelsim::NameUnit, 490, 10), Regs(10, 0));
    EXPECT_EQ(painted.Texts.back(), "Transmitting Object Names....50%");
    ExpectOperationEnded(Seam, *Form, "Error Transmitting Object Names.", mtError);
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button10->isEnabled());
}

// Clicking Get takes the focus from the editor, which commits its text; the read overwrites it,
// and the page still counts as changed.
TEST_P(NamesLinkTest, AnEditFollowedByGetKeepsThePageMarked) {
    Sim.SetRegisters(zelsim::NameUnit, 10, NameRecord(4, "Unit"));
    ShowPage(GetParam());
    Select(2);
    QTest::keyClicks(Form->Edit27, "Mine");
    QTest::mouseClick(Form->Button9, Qt::LeftButton);
    EXPECT_TRUE(Form->Edit27->isHidden());
    EXPECT_EQ(Cell(2), "Mine");
    EXPECT_TRUE(Form->FGetNamesReq);
    Tick();
    EXPECT_EQ(Cell(2), "Unit");
    EXPECT_TRUE(Highlighted());
    EXPECT_TRUE(Form->Button10->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(BothLinks, NamesLinkTest, ::testing::Values(Link::Serial, Link::Tcp),
                         LinkName);

// A serial reply whose byte count claims fewer values than asked reports success: the missing
// registers read as zero, here the whole record, so the name is empty; the read goes on.
TEST_F(NamesTest, ANameReadWithoutValuesShowsAnEmptyName) {
    Sim.SetRegisters(zelsim::NameUnit, 0, NameRecord(5, "Alpha"));
    Sim.SetRegisters(zelsim::NameUnit, 10, NameRecord(4, "Beta"));
    ShowPage(Link::Serial);
    Form->StringGrid1->SetCells(1, 1, "Old");
    Sim.AddFault({.Kind = zelsim::FaultKind::Edit,
                  .Unit = 26,
                  .Register = 0,
                  .EditReply = [](std::vector<std::uint8_t>& frame) {
                      frame.resize(frame.size() - 2);
                      frame[2] = 0;
                      zelsim::AppendCrc(frame);
                  }});
    Form->Button9->click();
    Tick();
    EXPECT_EQ(Sim.Requests().size(), 100u);
    EXPECT_EQ(Cell(1), "");
    EXPECT_EQ(Cell(2), "Beta");
    EXPECT_EQ(BoxTexts(), QStringList{"Object Names Retrieved OK."});
}

} // namespace
