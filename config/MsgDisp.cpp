#include "config/MsgDisp.h"

#include "platform/Application.h"
#include "platform/Widgets.h"
#include "ui_MsgDisp.h"

#include <QEvent>

TMsg_Frm* Msg_Frm = nullptr;

int CentredEdge(int outerPos, int outer, int inner) {
    return outerPos + (outer - inner) / 2;
}

TMsg_Frm::TMsg_Frm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TMsg_Frm>()) {
    ui->setupUi(this);
    setFixedSize(size());
    Panel2 = ui->Panel2;
    Shape1 = ui->Shape1;
    Shape2 = ui->Shape2;
    Panel1 = ui->Panel1;
}

TMsg_Frm::~TMsg_Frm() = default;

void TMsg_Frm::FormShow() {
    QWidget* main = Application->MainForm();
    if (!main) return;
    const QRect outer = main->frameGeometry();
    const QRect own = frameGeometry();
    move(CentredEdge(outer.left(), outer.width(), own.width()),
         CentredEdge(outer.top(), outer.height(), own.height()));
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
