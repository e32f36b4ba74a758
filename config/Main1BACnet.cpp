// The BACnet page: device instance and name, the comparison option and the foreign-device
// registration, read from and sent to the unit in three register blocks.
#include "config/Main1.h"
#include "config/Main1Pages.h"
#include "core/NumberText.h"
#include "core/RegisterMap.h"
#include "platform/Application.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <span>
#include <string_view>

namespace zelcfg {

namespace {

// The check boxes' mouse-move event: Qt has none, so a filter hands it on with the shift state.
class TMouseMoveEvents : public QObject {
public:
    TMouseMoveEvents(TMainForm& Form) : QObject(&Form), F(Form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint at = e->position().toPoint();
            F.CheckBox1MouseMove(watched, ShiftStateOf(e->modifiers(), e->buttons(), false), at.x(),
                                 at.y());
        }
        return false;
    }

private:
    TMainForm& F;
};

void RefuseInvalidEntry(TMainForm& f, const QString& Msg, QLineEdit* Field) {
    RefuseInvalidData(f, Msg, Field);
}

} // namespace

void TMainForm::ConnectBACnetPageHandlers() {
    connect(Button3, &QAbstractButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Button4, &QAbstractButton::clicked, this, [this] { Button4Click(Button4); });
    // Like the original events, these also run when the program changes the text or the tick.
    for (QLineEdit* edit : {Edit17, Edit18, Edit19, Edit20, Edit21, Edit22, Edit28})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { BACnetChange(edit); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { BACnetChange(CheckBox1); });
    auto* mouseMoves = new TMouseMoveEvents(*this);
    for (QCheckBox* box : {CheckBox1, CheckBox2}) {
        box->setMouseTracking(true);
        box->installEventFilter(mouseMoves);
    }
}

void TMainForm::Button3Click(QObject*) {
    OpenOperation(QStringLiteral("Retrieving BACnet Settings...."), FGetBACnetReq);
}

void TMainForm::Button4Click(QObject*) {
    OpenOperation(QStringLiteral("Transmitting BACnet Settings...."), FSendBACnetReq);
}

// The hint without the usual delay.
void TMainForm::CheckBox1MouseMove(QObject*, TShiftState, int, int) {
    Application->ActivateHint(QCursor::pos());
}

void TMainForm::ReadBACnetSettings() {
    // Zeroed, so that a reply with fewer values than asked decodes the missing ones as zero.
    DeviceObjectIdRecord id{};
    int result = ReadRegisters(BACnetObjectTable, FnReadRegisters, DeviceObjectIdRegister,
                               DeviceObjectIdCount, id);
    if (result == 1) {
        const std::uint32_t instance = DecodeDeviceObjectId(id);
        Edit21->setText(QString::number(instance));
        Label26->setVisible(instance > MaxDeviceInstance);

        DeviceNameRecord name{};
        result = ReadRegisters(BACnetObjectTable, FnReadRegisters, DeviceNameRegister,
                               DeviceNameCount, name);
        if (result == 1) {
            const std::string text = DecodeDeviceName(name);
            Edit22->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));

            std::array<std::uint16_t, BACnetOptionsCount> options{};
            result = ReadRegisters(RuntimeTable, FnReadRegisters, BACnetOptionsRegister,
                                   BACnetOptionsCount, options);
            if (result == 1) {
                CheckBox1->setChecked(FlagIsOn(options[NewSettingCompareRegister - 4]));
                // A change of the tick enables or disables Panel2 through CheckBox2Click, also
                // when the box itself is disabled (firmware without the registration).
                CheckBox2->setChecked(FlagIsOn(options[ForeignDeviceRegister - 4]));
                ShowOctetFields(FFieldEdits, 17,
                                std::span(options).subspan(BbmdAddressRegister - 4, 4));
                Edit28->setText(QString::number(options[TimeToLiveRegister - 4]));
            }
        }
    }

    FinishRead(*this, result, QStringLiteral("Error Retrieving BACnet Settings."));
}

void TMainForm::WriteBACnetSettings() {
    const int instance = StrToIntDef(Edit21->text(), -1);
    if (instance < 0 || instance > int(MaxDeviceInstance)) {
        RefuseInvalidEntry(
            *this,
            QStringLiteral("Unable To Send New BACnet Configuration Due To Invalid Device ID."),
            Edit21);
        return;
    }

    const bool registering = CheckBox2->isChecked();
    // Without registration the unit's BBMD address is cleared and the fields are not looked at.
    std::array<std::uint16_t, 4> bbmd{};
    if (registering) {
        if (QLineEdit* bad = ReadOctetFields(FFieldEdits, 17, bbmd)) {
            RefuseInvalidEntry(*this,
                               QStringLiteral("Unable To Send New BACnet configuration Due To "
                                              "Invalid BBMD Address."),
                               bad);
            return;
        }
    }

    int ttl = StrToIntDef(Edit28->text(), -1);
    if (ttl < 1 || ttl > 65535) {
        if (registering) {
            RefuseInvalidEntry(
                *this,
                QStringLiteral("Unable To Send New BACnet Configuration Due To Invalid TTL Entry."),
                Edit28);
            return;
        }
        ttl = 1800;
    }

    // Every block goes on every send, changed or not.
    int result = WriteRegisters(BACnetObjectTable, FnWriteRegisters, DeviceObjectIdRegister,
                                DeviceObjectIdCount,
                                EncodeDeviceObjectId(static_cast<std::uint32_t>(instance)));
    if (result == 1) {
        // One byte per character; the record holds 19 of them.
        const QByteArray name = Edit22->text().toLatin1();
        result =
            WriteRegisters(BACnetObjectTable, FnWriteRegisters, DeviceNameRegister, DeviceNameCount,
                           EncodeDeviceName(std::string_view(name.constData(), name.size())));
    }
    if (result == 1) {
        const std::array<std::uint16_t, BACnetOptionsCount> options = {
            FlagValue(CheckBox1->isChecked()),
            FlagValue(registering),
            bbmd[0],
            bbmd[1],
            bbmd[2],
            bbmd[3],
            static_cast<std::uint16_t>(ttl)};
        result = WriteRegisters(RuntimeTable, FnWriteRegisters, BACnetOptionsRegister,
                                BACnetOptionsCount, options);
    }

    FinishSend(*this, result, BAC_Tab, Button4,
               QStringLiteral("BACnet Settings Transmitted OK.\rPlease restart the unit for "
                              "these changes to take effect."),
               QStringLiteral("Error Transmitting BACnet Settings."));
}

} // namespace zelcfg
