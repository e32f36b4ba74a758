/*
 * Maps message-dialog buttons to modal results and picks the buttons that Enter and Escape press;
 * List turns a button set back into its buttons.
 */
#include "platform/MsgDlgTypes.h"

std::vector<TMsgDlgBtn> TMsgDlgButtons::List() const {
    std::vector<TMsgDlgBtn> list;
    // Walks the enum in declaration order, so {mbCancel, mbOK} lists as mbOK, mbCancel whatever
    // order they were added in.
    for (int b = mbYes; b <= mbHelp; ++b)
        if (Contains(static_cast<TMsgDlgBtn>(b))) list.push_back(static_cast<TMsgDlgBtn>(b));
    return list;
}

int MsgDlgButtonResult(TMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone;
    }
    return mrNone;
}

TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons buttons) {
    if (buttons.Contains(mbOK)) return mbOK;
    if (buttons.Contains(mbYes)) return mbYes;
    // With neither OK nor Yes in the set this still answers mbRetry, whether or not the set holds
    // it.
    return mbRetry;
}

TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons buttons) {
    if (buttons.Contains(mbCancel)) return mbCancel;
    if (buttons.Contains(mbNo)) return mbNo;
    return mbOK;
}
