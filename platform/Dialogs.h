// Message dialogs and the message beep, as the forms' code calls them.
#pragma once

#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

class QMessageBox;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

// A set of buttons: TMsgDlgButtons{mbYes, mbNo}.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons)
            FBits |= 1u << b;
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (FBits >> b) & 1u; }
    constexpr TMsgDlgButtons& operator<<(TMsgDlgBtn b) {
        FBits |= 1u << b;
        return *this;
    }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;
    // In the order the dialog shows them.
    std::vector<TMsgDlgBtn> List() const;

private:
    unsigned FBits = 0;
};

// The box's caption for a kind: "Warning", "Error", "Information", "Confirm", or the title.
QString MsgDlgCaption(TMsgDlgType type);
// The result of a button (mbOK -> mrOk, mbYes -> mrYes, ...).
int MsgDlgButtonResult(TMsgDlgBtn button);
// The button that Enter presses and the one that Escape presses.
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons buttons);
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons buttons);

// The dialog as MessageDlg shows it (not yet shown); the result of exec() is the modal result.
std::unique_ptr<QMessageBox> CreateMessageDialog(const QString& Msg, TMsgDlgType DlgType,
                                                 TMsgDlgButtons Buttons);

// The modal message dialog: the kind's caption and icon, the text (\r is a line break), the
// buttons. Returns the modal result of the button pressed (the close box: mrCancel). Enter presses
// OK, else Yes; Escape presses Cancel, else No, else OK. Plays no sound.
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// A plain box with the application title as caption, no icon, no sound, button OK.
void ShowMessage(const QString& Msg);

// The message beep's argument values.
enum : unsigned {
    MB_OK = 0x00,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_SIMPLEBEEP = 0xFFFFFFFF
};

// The freedesktop sound name played for a beep type ("dialog-warning", "bell", ...).
QString MessageBeepSoundName(unsigned uType);
// Plays the sound and returns without waiting for it to end; silent where there is no sound
// server. Returns true (as the system call does when it has queued the sound).
bool MessageBeep(unsigned uType);
