/*
 * Shows message boxes and plays the message beep, or, while a test seam is active, only records
 * them through it. Each button of a box ends the dialog with its modal result, so exec() returns
 * that result rather than a standard button, and closing the box gives mrCancel. Sounds go through
 * libcanberra with one context created on first use, and only when a sound server socket is found.
 */
#include "platform/Dialogs.h"

#include "platform/ApplicationState.h"
#include "platform/DialogSeam.h"
#include "platform/Widgets.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <canberra.h>

namespace {

// Captions carry & before the mnemonic letter; an unknown value gives an empty caption.
const char* ButtonCaption(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return "&Yes";
    case mbNo:
        return "&No";
    case mbOK:
        return "OK";
    case mbCancel:
        return "Cancel";
    case mbAbort:
        return "&Abort";
    case mbRetry:
        return "&Retry";
    case mbIgnore:
        return "&Ignore";
    case mbAll:
        return "&All";
    case mbNoToAll:
        return "N&o to All";
    case mbYesToAll:
        return "Yes to &All";
    case mbHelp:
        return "&Help";
    }
    return "";
}

// Retry and Ignore fall to the action role. The role sets where Qt places the button; the result
// comes from the clicked connection, not the role.
QMessageBox::ButtonRole ButtonRole(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
    case mbYesToAll:
    case mbAll:
        return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll:
        return QMessageBox::NoRole;
    case mbOK:
        return QMessageBox::AcceptRole;
    case mbCancel:
    case mbAbort:
        return QMessageBox::RejectRole;
    case mbHelp:
        return QMessageBox::HelpRole;
    default:
        return QMessageBox::ActionRole;
    }
}

QMessageBox::Icon KindIcon(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// The close box answers Cancel, whatever the buttons.
class TMessageForm : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // done() with mrCancel makes exec() return mrCancel whichever buttons the box has.
        done(mrCancel);
    }
};

// A sound server is there when its socket is (PulseAudio, or PipeWire's compatible one). Without
// one, canberra would fall back to the sound card directly and report its errors on stderr.
bool SoundServerPresent() {
    // PULSE_SERVER set to anything counts as a server without further checking.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

// One context for the program's life; null when there is no server or no context.
ca_context* SoundContext() {
    // Static local: the server check and ca_context_create run once, on the first beep, and a
    // failure leaves the context null for the rest of the run.
    static ca_context* context = [] {
        ca_context* c = nullptr;
        if (!SoundServerPresent()) return c;
        if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
        return c;
    }();
    return context;
}

} // namespace

QString MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    return ApplicationTitle();
}

std::unique_ptr<QMessageBox> CreateMessageDialog(const QString& Msg, TMsgDlgType DlgType,
                                                 TMsgDlgButtons Buttons) {
    // Parented to the main form, which is null before start-up and then gives a box without
    // parent.
    std::unique_ptr<QMessageBox> box = std::make_unique<TMessageForm>(ApplicationMainForm());
    box->setWindowTitle(MsgDlgCaption(DlgType));
    box->setIcon(KindIcon(DlgType));
    box->setTextFormat(Qt::PlainText);
    box->setText(VclText(Msg));
    const TMsgDlgBtn defaultButton = MsgDlgDefaultButton(Buttons);
    const TMsgDlgBtn cancelButton = MsgDlgCancelButton(Buttons);
    for (TMsgDlgBtn b : Buttons.List()) {
        QPushButton* button = box->addButton(QString::fromLatin1(ButtonCaption(b)), ButtonRole(b));
        // The object name drops the '&', so "N&o to All" becomes "No to All", and buttons can be
        // found by that name.
        button->setObjectName(QString::fromLatin1(ButtonCaption(b)).remove(QLatin1Char('&')));
        const int result = MsgDlgButtonResult(b);
        // With the box as context object the connection ends with the box, so the captured raw
        // pointer is not used after it.
        QObject::connect(button, &QPushButton::clicked, box.get(),
                         [box = box.get(), result] { box->done(result); });
        // The default button answers Enter and the escape button answers Escape, each chosen from
        // the whole set.
        if (b == defaultButton) box->setDefaultButton(button);
        if (b == cancelButton) box->setEscapeButton(button);
    }
    return box;
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/) {
    // The seam path records the dialog and returns its answer without building any widget; HelpCtx
    // is ignored on both paths.
    if (TDialogSeam* seam = TDialogSeam::Active()) {
        TDialogRecord record;
        record.kind = DlgType;
        record.caption = MsgDlgCaption(DlgType);
        record.text = Msg;
        record.buttons = Buttons.List();
        return seam->Show(std::move(record));
    }
    auto box = CreateMessageDialog(Msg, DlgType, Buttons);
    return box->exec();
}

void ShowMessage(const QString& Msg) {
    TDialogRecord record;
    record.source = TDialogRecord::Source::ShowMessage;
    record.caption = ApplicationTitle();
    record.text = Msg;
    record.buttons = {mbOK};
    if (TDialogSeam* seam = TDialogSeam::Active()) {
        seam->Show(std::move(record));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, record.caption, VclText(Msg), QMessageBox::Ok,
                    ApplicationMainForm());
    box.exec();
}

QString MessageBeepSoundName(unsigned uType) {
    switch (uType) {
    // MB_OK, MB_SIMPLEBEEP and any unlisted value play "bell".
    case MB_ICONEXCLAMATION:
        return QStringLiteral("dialog-warning");
    case MB_ICONHAND:
        return QStringLiteral("dialog-error");
    case MB_ICONQUESTION:
        return QStringLiteral("dialog-question");
    case MB_ICONASTERISK:
        return QStringLiteral("dialog-information");
    default:
        return QStringLiteral("bell");
    }
}

bool MessageBeep(unsigned uType) {
    const QString name = MessageBeepSoundName(uType);
    // Under a seam the name is recorded and nothing is played.
    if (TDialogSeam* seam = TDialogSeam::Active()) {
        seam->Beep(name);
        return true;
    }
    // No sound server, no sound: the result of the play is of no interest.
    if (ca_context* context = SoundContext())
        ca_context_play(context, 0, CA_PROP_EVENT_ID, name.toUtf8().constData(), nullptr);
    return true;
}
