// The Unit Names page: the grid of the 100 object names and five system rows, the in-place
// editor Edit27 over the selected name cell, the default names, and the read and send of the
// names one record at a time.
#include "config/Main1.h"
#include "config/Main1Pages.h"
#include "config/MsgDisp.h"
#include "core/RegisterMap.h"
#include "platform/PaintNow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace zelcfg {

namespace {

constexpr int NameCol = 1;
constexpr int LastNameRow = ObjectNameTotal; // rows 101 to 105 are the system rows

// The editor's key and focus events as the form's handlers take them: KeyDown first, then
// KeyPress for a typed character; Key := 0 in either consumes the key.
class TNameEditorEvents : public QObject {
public:
    TNameEditorEvents(TMainForm& Form) : QObject(&Form), F(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            int key = e->key();
            F.Edit27KeyDown(F.Edit27, key, ShiftStateOf(e->modifiers(), {}, false));
            if (key == 0) return true;
            int ch = TypedCharacter(*e);
            if (ch < 0) return false;
            F.Edit27KeyPress(F.Edit27, ch);
            return ch == 0;
        }
        if (event->type() == QEvent::FocusOut) {
            // Leaving the window, opening a menu or the editor's own context menu does not
            // leave the control. An editor that has just been hidden loses the focus after the
            // grid has moved on: its text is not committed into the new cell.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason && !F.Edit27->isHidden())
                F.Edit27Exit(F.Edit27);
        }
        return false;
    }

private:
    // The character a key press types, as the control receives it; -1 for keys that type none
    // (navigation and editing keys, Tab, which moves the focus). Ctrl with a letter types its
    // control character.
    static int TypedCharacter(const QKeyEvent& e) {
        switch (e.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
        case Qt::Key_Insert:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return -1;
        case Qt::Key_Backspace:
            // Ctrl+Backspace types DEL.
            return e.modifiers() & Qt::ControlModifier ? 127 : 8;
        default:
            break;
        }
        if ((e.modifiers() & Qt::ControlModifier) && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
            return e.key() - Qt::Key_A + 1;
        const QString text = e.text();
        return text.isEmpty() ? -1 : text.at(0).unicode();
    }

    TMainForm& F;
};

// A grid without cell editing takes no typed characters; Qt's would jump to a matching cell.
class TGridTypingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* e = static_cast<QKeyEvent*>(event);
        const QString text = e->text();
        return !text.isEmpty() && text.at(0).isPrint() &&
               !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
};

// The grid's cells are drawn by the grid, then handed to the form's draw handler.
class TNameGridDelegate : public QStyledItemDelegate {
public:
    TNameGridDelegate(TMainForm& Form) : QStyledItemDelegate(&Form), F(Form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        F.StringGrid1DrawCell(F.StringGrid1, index.column(), index.row() + 1, option.rect,
                              *painter);
        painter->restore();
    }

private:
    TMainForm& F;
};

// The characters a name may be typed with, besides backspace.
bool NameCharAllowed(int ch) {
    switch (ch) {
    case 8:
    case 32:
    case 35:
    case 38:
    case 58:
    case 60:
    case 62:
    case 95:
    case 123:
    case 125:
        return true;
    default:
        return (ch >= 40 && ch <= 57) || (ch >= 65 && ch <= 93) || (ch >= 97 && ch <= 122);
    }
}

// The grid's current cell as grid coordinates (row 0 = header).
int CurrentRow(const TStringGrid* grid) {
    return grid->currentRow() + 1;
}

} // namespace

void TMainForm::ConnectNamePageHandlers() {
    connect(Button9, &QAbstractButton::clicked, this, [this] { Button9Click(Button9); });
    connect(Button10, &QAbstractButton::clicked, this, [this] { Button10Click(Button10); });
    connect(BitBtn3, &QAbstractButton::clicked, this, [this] { BitBtn3Click(BitBtn3); });

    // The grid's select-cell event. Qt reports a new current cell after the move; the fixed
    // Address column cannot be selected, so a move into it is undone once the click or key that
    // made it has been handled.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int prevRow, int prevCol) {
                if (row < 0 || col < 0) return;
                if (col == 0) {
                    const int back = prevRow >= 0 && prevCol == NameCol ? prevRow : row;
                    QTimer::singleShot(0, StringGrid1, [this, back] {
                        const QSignalBlocker quiet(StringGrid1);
                        StringGrid1->setCurrentCell(back, NameCol);
                    });
                    return;
                }
                bool canSelect = true;
                StringGrid1SelectCell(StringGrid1, col, row + 1, canSelect);
            });
    // A press on the current name cell selects it again, as it does in the original grid: the
    // editor opens there once more after it was closed.
    connect(StringGrid1, &QTableWidget::cellPressed, this, [this](int row, int col) {
        if (col != NameCol || row != StringGrid1->currentRow() ||
            col != StringGrid1->currentColumn() || !Edit27->isHidden())
            return;
        bool canSelect = true;
        StringGrid1SelectCell(StringGrid1, col, row + 1, canSelect);
    });
    StringGrid1->setItemDelegate(new TNameGridDelegate(*this));
    StringGrid1->installEventFilter(new TGridTypingFilter(this));
    // The editor follows its cell when the grid scrolls; a cell scrolled out of view ends the
    // editing, as leaving the editor does.
    connect(StringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (Edit27->isHidden()) return;
        const int row = CurrentRow(StringGrid1);
        QTableWidgetItem* cell = StringGrid1->item(row - 1, NameCol);
        if (cell && StringGrid1->viewport()->rect().contains(StringGrid1->visualItemRect(cell))) {
            PlaceNameEditor(row);
            return;
        }
        StringGrid1->setFocus(Qt::OtherFocusReason);
        // The focus moves only within an active window.
        if (!Edit27->isHidden()) Edit27Exit(Edit27);
    });

    QPalette pal = Edit27->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    Edit27->setPalette(pal);
    Edit27->installEventFilter(new TNameEditorEvents(*this));
    connect(Edit27, &QLineEdit::textChanged, this, [this] { Edit27Change(Edit27); });
}

void TMainForm::Button9Click(QObject*) {
    OpenOperation(QStringLiteral("Retrieving Object Names...."), FGetNamesReq);
}

void TMainForm::Button10Click(QObject*) {
    OpenOperation(QStringLiteral("Transmitting Object Names...."), FSendNamesReq);
}

// Exactly over the cell, which the grid draws inside its viewport.
void TMainForm::PlaceNameEditor(int ARow) {
    QTableWidgetItem* cell = StringGrid1->item(ARow - 1, NameCol);
    if (!cell) {
        StringGrid1->SetCells(NameCol, ARow, QString());
        cell = StringGrid1->item(ARow - 1, NameCol);
    }
    // The whole cell with its grid lines, as the original grid's cell rectangle is.
    const QRect r = StringGrid1->visualItemRect(cell);
    const QPoint topLeft = StringGrid1->viewport()->mapTo(Edit27->parentWidget(), r.topLeft());
    Edit27->setGeometry(
        QRect(topLeft, QSize(StringGrid1->columnWidth(NameCol), StringGrid1->rowHeight(ARow - 1))));
}

void TMainForm::StringGrid1SelectCell(QObject*, int ACol, int ARow, bool& CanSelect) {
    CanSelect = true;
    if (ACol != NameCol) return;
    if (ARow > LastNameRow) {
        Edit27->hide();
        return;
    }
    PlaceNameEditor(ARow);
    Edit27->setText(StringGrid1->Cells(NameCol, ARow));
    Edit27->selectAll();
    Edit27->show();
    Edit27->setFocus(Qt::OtherFocusReason);
}

// System names grey on the button face, also while selected.
void TMainForm::StringGrid1DrawCell(QObject*, int ACol, int ARow, const QRect& Rect,
                                    QPainter& Canvas) {
    if (ACol != NameCol || ARow <= LastNameRow) return;
    Canvas.fillRect(Rect, StringGrid1->palette().color(QPalette::Button));
    Canvas.setPen(Qt::black);
    Canvas.setFont(StringGrid1->font());
    Canvas.drawText(Rect.adjusted(2, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    StringGrid1->Cells(ACol, ARow));
}

void TMainForm::Edit27KeyDown(QObject*, int& Key, TShiftState Shift) {
    if (Shift & ssShift) return;
    int step = 0;
    switch (Key) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        step = 1;
        break;
    case Qt::Key_PageUp:
        step = -5;
        break;
    case Qt::Key_PageDown:
        step = 5;
        break;
    default:
        return;
    }

    const int last = StringGrid1->RowCount() - 1;
    int n = CurrentRow(StringGrid1);
    if (n >= 1 && n <= last) n += step;
    n = std::clamp(n, 1, last);

    const int col = StringGrid1->currentColumn();
    CommitNameEdit(col, CurrentRow(StringGrid1));
    // Runs the editor's exit: the same text into the same cell, and the editor hidden.
    StringGrid1->setFocus(Qt::OtherFocusReason);
    StringGrid1->setCurrentCell(n - 1, col);

    if (n > LastNameRow) {
        Edit27->hide();
    } else {
        // Again, now that the grid has scrolled row n into view.
        PlaceNameEditor(n);
        Edit27->setText(StringGrid1->Cells(NameCol, n));
        Edit27->show();
        Edit27->setFocus(Qt::OtherFocusReason);
        Edit27->selectAll();
        Edit27->repaint();
    }
    Key = 0;
}

void TMainForm::Edit27KeyPress(QObject*, int& Key) {
    if (!NameCharAllowed(Key)) Key = 0;
}

// Loading a cell's text into the editor happens without the focus and marks nothing.
void TMainForm::Edit27Change(QObject* Sender) {
    if (Edit27->hasFocus()) NameChange(Sender);
}

// The grid's current cell is still the one the editor was opened on.
void TMainForm::Edit27Exit(QObject*) {
    CommitNameEdit(StringGrid1->currentColumn(), CurrentRow(StringGrid1));
    Edit27->hide();
}

void TMainForm::CommitNameEdit(int ACol, int ARow) {
    if (ACol != NameCol) return;
    StringGrid1->SetCells(ACol, ARow, Edit27->text());
    StringGrid1->viewport()->repaint();
}

void TMainForm::NameChange(QObject*) {
    if (FGetNamesReq || FResetting) return;
    Button10->setEnabled(true);
    PageControl1->SetHighlighted(Name_Tab, true);
}

void TMainForm::BitBtn3Click(QObject*) {
    for (int row = 1; row <= ObjectNameTotal; ++row) {
        StringGrid1->SetCells(0, row, QString::asprintf("%.3d", row));
        const QString name = QString::asprintf("Unit%.3d", row);
        StringGrid1->SetCells(NameCol, row, name);
        FUnitNames[row] = name;
    }
    NameChange(BitBtn3);
}

void TMainForm::ReadObjectNames() {
    int result = 1;
    for (int i = 1; i <= ObjectNameTotal && result == 1; ++i) {
        // With 100 names, i doubles as the percentage.
        Msg_Frm->Panel1->setText(QStringLiteral("Retrieving Object Names....%1%").arg(i));
        PaintNow(Msg_Frm);
        // Zeroed, so that a reply with fewer values than asked decodes the missing ones as zero.
        ObjectNameRecord record{};
        result = ReadRegisters(NameTable, FnReadRegisters, ObjectNameRegister(i), ObjectNameCount,
                               record);
        if (result == 1) {
            const std::string name = DecodeObjectName(record);
            FUnitNames[i] = QString::fromLatin1(name.data(), qsizetype(name.size()));
            StringGrid1->SetCells(NameCol, i, FUnitNames[i]);
        }
    }
    if (result == 1) Msg_Frm->Panel1->setText(QStringLiteral("Retrieving Object Names....100%"));

    FinishRead(*this, result, QStringLiteral("Error Retrieving Object Names."),
               QStringLiteral("Object Names Retrieved OK."));
}

void TMainForm::WriteObjectNames() {
    for (int row = 1; row <= ObjectNameTotal; ++row)
        FUnitNames[row] = StringGrid1->Cells(NameCol, row);

    // Every name goes, changed or not; an empty one as 20 zero bytes.
    int result = 1;
    for (int i = 1; i <= ObjectNameTotal && result == 1; ++i) {
        const QByteArray name = FUnitNames[i].toLatin1();
        const ObjectNameRecord record =
            EncodeObjectName(std::string_view(name.constData(), name.size()));
        Msg_Frm->Panel1->setText(QStringLiteral("Transmitting Object Names....%1%").arg(i));
        PaintNow(Msg_Frm);
        result = WriteRegisters(NameTable, FnWriteRegisters, ObjectNameRegister(i), ObjectNameCount,
                                record);
    }
    if (result == 1) Msg_Frm->Panel1->setText(QStringLiteral("Transmitting Object Names....100%"));

    FinishSend(*this, result, Name_Tab, Button10, QStringLiteral("Object Names Transmitted OK."),
               QStringLiteral("Error Transmitting Object Names."));
}

} // namespace zelcfg
