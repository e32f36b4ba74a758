// Steps that the settings pages of the main window share (Main1Pages.h).
#include "config/Main1Pages.h"

#include "core/NumberText.h"
#include "core/RegisterMap.h"
#include "dialogs/BeepMessageDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace zelcfg {

QLineEdit* ReadOctetFields(const FieldEdits& Edits, std::size_t First,
                           std::span<std::uint16_t> Values) {
    for (std::size_t i = 0; i < Values.size(); ++i) {
        QLineEdit* edit = Edits[First + i];
        const int value = StrToIntDef(edit->text(), -1);
        if (value < 0 || value > 255) return edit;
        Values[i] = static_cast<std::uint16_t>(value);
    }
    return nullptr;
}

void ShowOctetFields(const FieldEdits& Edits, std::size_t First,
                     std::span<const std::uint16_t> Values) {
    for (std::size_t i = 0; i < Values.size(); ++i) {
        const QString text = OctetText(Values[i]);
        QLineEdit* edit = Edits[First + i];
        edit->setMaxLength(std::max<int>(OctetFieldLength, static_cast<int>(text.size())));
        edit->setText(text);
    }
}

void RefuseInvalidData(TMainForm& F, const QString& Msg, QLineEdit* Field) {
    // Nothing has been sent: no closing pause.
    F.HideWaitWindow();
    BeepMessageDlg(Msg, mtError, TMsgDlgButtons{mbOK}, 0);
    // The page control is still disabled here and a disabled field cannot take the focus; the
    // dispatcher enables the controls when this request returns, so give it the focus then.
    QTimer::singleShot(0, Field, [Field] { Field->setFocus(Qt::OtherFocusReason); });
}

void FinishRead(TMainForm& F, int Result, const QString& ErrorText, const QString& OkText) {
    F.CloseOperation();
    if (Result != 1)
        BeepMessageDlg(ErrorText, mtError, TMsgDlgButtons{mbOK}, 0);
    else if (!OkText.isEmpty())
        BeepMessageDlg(OkText, mtInformation, TMsgDlgButtons{mbOK}, 0);
}

void FinishSend(TMainForm& F, int Result, QWidget* Page, QPushButton* Send, const QString& OkText,
                const QString& ErrorText) {
    F.CloseOperation();
    if (Result == 1) {
        F.PageControl1->SetHighlighted(Page, false);
        Send->setEnabled(false);
        BeepMessageDlg(OkText, mtInformation, TMsgDlgButtons{mbOK}, 0);
    } else {
        BeepMessageDlg(ErrorText, mtError, TMsgDlgButtons{mbOK}, 0);
    }
}

} // namespace zelcfg
