// The factory MAC dialog's two ways in: the Network page's Set button and the gesture on the MAC
// label. Both only queue the dialog: the dispatcher opens it and stays stopped while it shows,
// so the MAC write never shares the link with the diagnostics poll or any other transaction.
#include "config/Main1.h"

namespace zelcfg {

void TMainForm::Button16Click(QObject*) {
    FSetMACReq = true;
}

void TMainForm::Label2MouseDown(QObject*, TMouseButton Button, TShiftState Shift, int, int) {
    // The second press of a double click with the left button, while the right button and
    // Shift, Ctrl and Alt are all held.
    constexpr TShiftState gesture = ssDouble | ssRight | ssShift | ssCtrl | ssAlt;
    if (FViaSerial && Button == mbLeft && FFactoryMode && (Shift & gesture) == gesture)
        FSetMACReq = true;
}

void TMainForm::ConnectPingAndMacHandlers() {
    connect(Button8, &QAbstractButton::clicked, this, [this] { Button8Click(Button8); });
    connect(Button16, &QAbstractButton::clicked, this, [this] { Button16Click(Button16); });
    SetOnMouseDown(Label2, [this](QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                  int Y) { Label2MouseDown(Sender, Button, Shift, X, Y); });
}

} // namespace zelcfg
