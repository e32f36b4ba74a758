// The wait window: a borderless, stay-on-top line of text shown centred over the main window
// while a link operation runs.
#pragma once

#include "ui_MsgDisp.h"

#include <QWidget>

// Panel1's text is the message.
class TMsg_Frm : public QWidget, public Ui::TMsg_Frm {
    Q_OBJECT
public:
    explicit TMsg_Frm(QWidget* Owner = nullptr);

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

extern TMsg_Frm* Msg_Frm;
