// The request dispatcher and its two timers: one operation at a time, taken by priority at each
// tick of Timer2.
#include "config/Main1.h"

#include "config/SetMAC.h"
#include "platform/Application.h"

namespace zelcfg {

void TMainForm::Timer1Timer(QObject*) {
    if (!Timer1->Enabled()) return;
    Timer1->SetEnabled(false);
    FPollReq = true;
}

// A tick that was already queued when the dispatcher stopped its timer does nothing, so the
// dispatcher never runs inside itself while a serial wait dispatches messages.
void TMainForm::Timer2Timer(QObject*) {
    if (Timer2->Enabled()) ProcessRequests();
}

void TMainForm::ProcessRequests() {
    Timer2->SetEnabled(false);
    if (FClosing) {
        Disconnect();
        return;
    }

    struct PageRequest {
        bool TMainForm::*Flag;
        void (TMainForm::*Run)();
    };
    static constexpr PageRequest pageRequests[] = {
        {&TMainForm::FGetNetworkReq, &TMainForm::ReadNetworkSettings},
        {&TMainForm::FSendNetworkReq, &TMainForm::WriteNetworkSettings},
        {&TMainForm::FGetG50Req, &TMainForm::ReadG50Settings},
        {&TMainForm::FSendG50Req, &TMainForm::WriteG50Settings},
        {&TMainForm::FGetBACnetReq, &TMainForm::ReadBACnetSettings},
        {&TMainForm::FSendBACnetReq, &TMainForm::WriteBACnetSettings},
        {&TMainForm::FGetNamesReq, &TMainForm::ReadObjectNames},
        {&TMainForm::FSendNamesReq, &TMainForm::WriteObjectNames},
    };

    // The request being run, so that an operation that ends by an exception can be wound up.
    bool* running = nullptr;
    try {
        const PageRequest* page = nullptr;
        for (const PageRequest& request : pageRequests) {
            if (this->*request.Flag) {
                page = &request;
                break;
            }
        }
        if (page) {
            running = &(this->*page->Flag);
            // The flag stays set while the read runs: the change handlers ignore its writes.
            (this->*page->Run)();
            *running = false;
            EnableControls();
        } else if (FRestartReq) {
            FRestartReq = false;
            running = &FRestartReq;
            SendRestartCommand();
        } else if (FSetMACReq) {
            FSetMACReq = false;
            running = &FSetMACReq;
            MACFrm->exec();
        } else if (FPollReq) {
            running = &FPollReq;
            PollDiagnostics();
            FPollReq = false;
            if (!FClosing) Timer1->SetEnabled(true);
        }
    } catch (...) {
        WindUpFailedRequest(running);
        Application->HandleException();
    }
    Timer2->SetEnabled(true);
}

// An operation ended by an exception: the request is cleared and the window unlocked as its
// own end would have, so the program never stays locked. A closing begun meanwhile keeps its
// wait window and locked controls until the next tick disconnects.
void TMainForm::WindUpFailedRequest(bool* Request) {
    if (!Request) return;
    *Request = false;
    if (Request == &FPollReq) {
        if (!FClosing) Timer1->SetEnabled(true);
        return;
    }
    if (FClosing) return;
    if (Request != &FSetMACReq) HideWaitWindow();
    if (Request != &FRestartReq && Request != &FSetMACReq) EnableControls();
}

} // namespace zelcfg
