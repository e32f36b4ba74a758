// What a message dialog is made of: its kind, its buttons and their modal results. Both the
// dialogs and their test seam speak it.
#pragma once

#include <initializer_list>
#include <vector>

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

// The result of a button (mbOK -> mrOk, mbYes -> mrYes, ...).
int MsgDlgButtonResult(TMsgDlgBtn button);
// The button that Enter presses and the one that Escape presses.
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons buttons);
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons buttons);
