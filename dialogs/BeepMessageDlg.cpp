#include "dialogs/BeepMessageDlg.h"

int BeepMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
    // The system sound of each kind, by the kind's ordinal.
    static const unsigned Sounds[] = {MB_ICONEXCLAMATION, MB_ICONHAND, MB_OK, MB_ICONQUESTION,
                                      MB_ICONASTERISK};
    MessageBeep(Sounds[DlgType]);
    return MessageDlg(Msg, DlgType, Buttons, HelpCtx);
}
