#include "config/PingDisp.h"

#include "config/Main1.h"
#include "core/NumberText.h"
#include "dialogs/BeepMessageDlg.h"
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "platform/FormPlacement.h"
#include "platform/PaintNow.h"

#include <QDateTime>
#include <QShowEvent>
#include <chrono>
#include <thread>

namespace zelcfg {

TPingForm* PingForm = nullptr;

namespace {
constexpr std::int64_t MsPerDay = 24 * 60 * 60 * 1000;
}

TTimeStamp NowTimeStamp() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {now.time().msecsSinceStartOfDay(), int(now.date().toJulianDay())};
}

int ElapsedMsPlusOne(const TTimeStamp& from, const TTimeStamp& to) {
    return int((std::int64_t(to.Date) - from.Date) * MsPerDay + (to.Time - from.Time) + 1);
}

bool ReadPingAddress(std::array<int, 4>& octets) {
    const std::array<QLineEdit*, 4> edits{MainForm->Edit23, MainForm->Edit24, MainForm->Edit25,
                                          MainForm->Edit26};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        octets[i] = StrToIntDef(edits[i]->text(), -1);
        if (octets[i] < 0 || octets[i] > 255) {
            BeepMessageDlg(QStringLiteral("Invalid IP Address Selected."), mtError, {mbOK}, 0);
            return false;
        }
    }
    return true;
}

TPingForm::TPingForm(QWidget* Owner) : TDialogForm(Owner) {
    setupUi(this);
    SetFixedBorder(this, TBorderIcons::SystemMenuMinimise);

    IdIcmpClient1 = new TIdIcmpClient(this);
    IdIcmpClient1->setObjectName(QStringLiteral("IdIcmpClient1"));
    IdIcmpClient1->ReceiveTimeout = 3000;
    IdIcmpClient1->OnReply = [this](QObject* ASender, const TReplyStatus& AReplyStatus) {
        IdIcmpClient1Reply(ASender, AReplyStatus);
    };

    SetModalResult(Button1, this, 2);
    FHandle = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

TPingForm::~TPingForm() {
    FRunning = false;
    DeallocateHWnd(FHandle);
}

void TPingForm::WndProc(TMessage& Message) {
    if (Message.Msg != WM_NEXTPING) {
        Message.Result = DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    // As a window procedure does: an error escaping the handler goes to the default report.
    try {
        WMNextPing(Message);
    } catch (...) {
        Application->HandleException();
    }
}

void TPingForm::showEvent(QShowEvent* event) {
    TDialogForm::showEvent(event);
    // A restore from the minimised state is no new showing.
    if (!event->spontaneous()) FormShow();
}

void TPingForm::FormShow() {
    Label2->setText(QStringLiteral("???.???.???.???"));
    MainForm->FSavedCursor = Screen->Cursor();
    FAttempt = 0;
    Button1->setEnabled(false);
    ListBox1->clear();
    Screen->SetCursor(crHourGlass);
    FRunning = true;
    FFinished = false;

    repaint();
    Application->ProcessMessages();
    if (!FRunning) return; // closed meanwhile
    PostMessage(FHandle, WM_NEXTPING, 0, 0);
}

void TPingForm::WMNextPing(TMessage&) {
    // A message that was on its way when the dialog closed starts nothing.
    if (!FRunning) return;
    SendPing();
}

void TPingForm::SendPing() {
    std::array<int, 4> octets{};
    if (!ReadPingAddress(octets)) return;

    FHost = QString::asprintf("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    Label2->setText(FHost);
    IdIcmpClient1->Host = FHost;
    IdIcmpClient1->Protocol = 1;
    IdIcmpClient1->Port = 5000;

    FStartStamp = Clock();
    ++FAttempt;

    repaint();
    Application->ProcessMessages();
    // The echo blocks without dispatching: the dialog, perhaps only just shown, goes on screen
    // first.
    PaintNow(this);
    if (!FRunning) return; // no echo for a dialog that is gone

    IdIcmpClient1->Ping();
}

void TPingForm::IdIcmpClient1Reply(QObject*, const TReplyStatus& AReplyStatus) {
    FReplyStamp = Clock();
    const int elapsed = ElapsedMsPlusOne(FStartStamp, FReplyStamp);

    if (AReplyStatus.ReplyStatusType == rsEcho)
        ListBox1->addItem(QString::asprintf("Attempt %d: Reply From %s in %dms", FAttempt,
                                            qPrintable(FHost), elapsed));
    else
        ListBox1->addItem(
            QString::asprintf("Attempt %d: No Reply From %s", FAttempt, qPrintable(FHost)));

    repaint();
    Application->ProcessMessages();
    if (!FRunning) return;

    if (FAttempt >= 4) {
        Button1->setEnabled(true);
        Screen->SetCursor(MainForm->FSavedCursor);
        FFinished = true;
        return;
    }
    // The pause blocks: nothing is handled until the next attempt is posted. The new line is on
    // screen first.
    PaintNow(this);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PostMessage(FHandle, WM_NEXTPING, 0, 0);
}

void TPingForm::done(int r) {
    if (FRunning) {
        FRunning = false;
        // Closed before the end (or after an error): the remaining attempts are dropped and the
        // cursor comes back now.
        if (!FFinished) Screen->SetCursor(MainForm->FSavedCursor);
        DispatchPostedMessages(FHandle);
    }
    TDialogForm::done(r);
}

} // namespace zelcfg
