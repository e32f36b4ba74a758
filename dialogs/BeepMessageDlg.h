// The message routine of both programs: the kind's sound, then the modal message dialog.
#pragma once

#include "platform/Dialogs.h"

#include <QString>

// Returns the modal result of the button pressed (mrOk 1, mrYes 6, mrNo 7, ...).
int BeepMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
