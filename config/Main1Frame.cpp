// The operation frame that the requests share: the controls locked and unlocked around an
// operation, the wait window with the hourglass, and the closing pause.
#include "config/Main1.h"

#include "config/MsgDisp.h"
#include "config/WaitMs.h"
#include "platform/PaintNow.h"

#include <QLabel>

#include <initializer_list>
#include <utility>

namespace zelcfg {

void TMainForm::DisableControls() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{Button1, Button2, Button3, Button4, Button5, Button6,
                                         Button9, Button10, BitBtn3, PageControl1})
        control->setEnabled(false);
    setEnabled(false);
}

// A send button comes back only while its page has unsent changes (its tab highlighted).
void TMainForm::EnableControls() {
    const std::pair<QPushButton*, QPushButton*> getSend[] = {
        {Button1, Button2}, {Button3, Button4}, {Button5, Button6}, {Button9, Button10}};
    QWidget* const pages[] = {Net_Tab, BAC_Tab, G50_Tab, Name_Tab};
    for (int i = 0; i < 4; ++i) {
        getSend[i].first->setEnabled(true);
        if (PageControl1->Highlighted(pages[i])) getSend[i].second->setEnabled(true);
    }
    BitBtn3->setEnabled(true);
    PageControl1->setEnabled(true);
    setEnabled(true);
}

// The operation frame. The cursor is saved only when no wait is open: saving the hourglass of
// an open wait would restore the hourglass for good.
void TMainForm::ShowWaitWindow(const QString& Text) {
    const bool waitOpen = Msg_Frm->isVisible();
    Msg_Frm->Panel1->setText(Text);
    Msg_Frm->show();
    // On screen before whatever follows blocks the GUI thread.
    PaintNow(Msg_Frm);
    if (!waitOpen) FSavedCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
}

void TMainForm::HideWaitWindow() {
    Msg_Frm->hide();
    Screen->SetCursor(FSavedCursor);
}

void TMainForm::OpenOperation(const QString& WaitText, bool& Request) {
    DisableControls();
    ShowWaitWindow(WaitText);
    Request = true;
}

void TMainForm::CloseOperation() {
    WaitMs(150);
    HideWaitWindow();
}

} // namespace zelcfg
