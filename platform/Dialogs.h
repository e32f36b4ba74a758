// Message dialogs and the message beep, as the forms' code calls them.
#pragma once

#include "platform/MsgDlgTypes.h"

#include <QString>
#include <memory>

class QMessageBox;

// The box's caption for a kind: "Warning", "Error", "Information", "Confirm", or the title.
QString MsgDlgCaption(TMsgDlgType type);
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
