#include "config/MsgDisp.h"

#include "platform/FormPlacement.h"

#include <QEvent>

TMsg_Frm* Msg_Frm = nullptr;

TMsg_Frm::TMsg_Frm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setupUi(this);
    setFixedSize(size());
}

// On every showing, so that the window follows the main window when that has moved.
void TMsg_Frm::FormShow() {
    CentreOnMainForm(this);
}

void TMsg_Frm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The main window disables itself while the wait window shows; Qt would pass that on to this
    // window (its child) and grey the message, where it should stay a window of its own.
    if (event->type() == QEvent::EnabledChange && !isEnabled() &&
        !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
}

void TMsg_Frm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}
