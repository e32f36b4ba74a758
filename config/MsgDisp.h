// The wait window: a borderless, stay-on-top line of text shown centred over the main window
// while a link operation runs.
#pragma once

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class TShape;
namespace Ui {
class TMsg_Frm;
}

class TMsg_Frm : public QWidget {
    Q_OBJECT
public:
    explicit TMsg_Frm(QWidget* Owner = nullptr);
    ~TMsg_Frm() override;

    QFrame* Panel2;
    TShape* Shape1;
    TShape* Shape2;
    QLabel* Panel1; // its text is the message

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TMsg_Frm> ui;
};

// Left or top edge of a window of size `inner` centred over one at `outerPos` of size `outer`
// (integer division toward zero).
int CentredEdge(int outerPos, int outer, int inner);

extern TMsg_Frm* Msg_Frm;
