#include "config/SetMAC.h"

#include "config/Main1.h"
#include "config/MsgDisp.h"
#include "config/WaitMs.h"
#include "core/NumberText.h"
#include "core/RegisterMap.h"
#include "dialogs/BeepMessageDlg.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/FormPlacement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

namespace zelcfg {

TMACFrm* MACFrm = nullptr;

namespace {

constexpr int OctetMaxLength = 2;

// A green arrow curving up towards the octet fields.
QIcon FillGlyph() {
    QPixmap pm(24, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shaft;
    shaft.moveTo(3, 17);
    shaft.cubicTo(10, 17, 16, 14, 16, 7);
    p.setPen(QPen(QColor(0, 128, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(shaft);
    p.setPen(QPen(QColor(0, 96, 0), 1));
    p.setBrush(QColor(0, 176, 0));
    const QPointF head[] = {{16, 1}, {21.5, 8.5}, {10.5, 8.5}};
    p.drawPolygon(head, 3);
    return QIcon(pm);
}

QString HexText(std::uint32_t value) {
    return QString::asprintf("%.2X", value);
}

} // namespace

TMACFrm::TMACFrm(QWidget* Owner) : TDialogForm(Owner) {
    setupUi(this);
    SetFixedBorder(this, TBorderIcons::SystemMenu);

    for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        e->setPalette(pal);
    }
    BitBtn1->SetCaption(QString());
    BitBtn1->SetGlyph(FillGlyph());
    BitBtn1->setIconSize(QSize(24, 20));
    BitBtn1->setGlyphLayout(TBitBtn::blGlyphLeft);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(BitBtn1, &QAbstractButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
    SetModalResult(Button2, this, 2);

    FormCreate();
    // The key filter (and the fields' length limit for typed text) on all six octet fields.
    for (QLineEdit* e : FOctetEdits)
        e->installEventFilter(this);
    Edit4->setFocus();
}

void TMACFrm::FormCreate() {
    FOctetEdits = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
}

void TMACFrm::showEvent(QShowEvent* event) {
    TDialogForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TMACFrm::FormShow() {
    for (std::size_t i = 0; i < FOctetEdits.size(); ++i)
        FOctetEdits[i]->setText(HexText(std::uint32_t(MainForm->FMacOctets[i + 1])));
    const QString serial = QStringLiteral("$") + Edit4->text() + Edit5->text() + Edit6->text();
    Edit7->setText(QString::number(StrToIntDef(serial, 0)));
}

void TMACFrm::Edit4KeyPress(QObject*, QChar& Key) {
    const char16_t c = Key.unicode();
    const bool passes = c == u'\b' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') ||
                        (c >= u'a' && c <= u'f');
    if (!passes) Key = QChar(0);
}

bool TMACFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return TDialogForm::eventFilter(watched, event);
    auto* edit = qobject_cast<QLineEdit*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // Only characters reach the filter; keys without one (arrows, Tab) and control characters
    // such as Ctrl+C, Ctrl+V and Delete (DEL on X11 and Wayland) go on as usual.
    const QString text = key->text();
    if (!edit || text.size() != 1 ||
        ((text[0] < QChar(0x20) || text[0] == QChar(0x7F)) && text != "\b"))
        return TDialogForm::eventFilter(watched, event);
    QChar k = text[0];
    Edit4KeyPress(watched, k);
    if (k.isNull()) return true;
    // The length limit applies to typing only: the dialog itself may write longer texts.
    if (k != QChar(u'\b') && edit->text().size() - edit->selectedText().size() >= OctetMaxLength)
        return true;
    return TDialogForm::eventFilter(watched, event);
}

void TMACFrm::BitBtn1Click(QObject*) {
    const std::int32_t n = StrToIntDef(Edit7->text(), 0);
    // div rounds toward zero and the quotient is not masked, as C++ division does.
    Edit4->setText(HexText(std::uint32_t(n / 65536)));
    Edit5->setText(HexText(std::uint32_t((n & 0xFFFF) / 256)));
    Edit6->setText(HexText(std::uint32_t(n & 0xFF)));
}

void TMACFrm::Button1Click(QObject*) {
    Button1->setEnabled(false);
    SendMACAddress();
    Button1->setEnabled(true);
}

void TMACFrm::SendMACAddress() {
    std::array<std::uint16_t, MacAddressCount> values{};
    for (std::size_t i = 0; i < FOctetEdits.size(); ++i) {
        const int value = StrToIntDef(QStringLiteral("$") + FOctetEdits[i]->text(), -1);
        if (value < 0 || value > 255) {
            // The one message of the program that plays no sound.
            MessageDlg(QStringLiteral("Unable To Send MAC Address Due To Invalid Data."), mtError,
                       {mbOK}, 0);
            return;
        }
        values[i] = std::uint16_t(value);
    }

    Msg_Frm->Panel1->setText(QStringLiteral("Transmitting MAC Address...."));
    Msg_Frm->show();
    Msg_Frm->repaint();
    MainForm->FSavedCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);

    std::int32_t result = -1; // a link that is not serial writes nothing and fails
    if (MainForm->FViaSerial)
        result = MainForm->SerialWriteRegisters(DeviceTable, FnWriteMac, MacAddressRegister,
                                                MacAddressCount, values);

    WaitMs(150);
    Msg_Frm->hide();
    Screen->SetCursor(MainForm->FSavedCursor);

    if (result == 1)
        BeepMessageDlg(QStringLiteral("MAC Address Transmitted OK."), mtInformation, {mbOK}, 0);
    else
        BeepMessageDlg(QStringLiteral("Error Transmitting MAC Address."), mtError, {mbOK}, 0);
}

} // namespace zelcfg
