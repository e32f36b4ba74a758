#include "platform/ReplyWait.h"

#include "platform/Events.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

constexpr int NoneSet = -1;

int LowestSet(std::initializer_list<const ManualResetEvent*> Events) {
    int i = 0;
    for (const ManualResetEvent* e : Events) {
        if (e->IsSet()) return i;
        ++i;
    }
    return NoneSet;
}

bool AllExist(std::initializer_list<const ManualResetEvent*> Events) {
    for (const ManualResetEvent* e : Events)
        if (e == nullptr) return false;
    return Events.size() > 0;
}

} // namespace

int MsgWaitForMultipleEvents(std::initializer_list<const ManualResetEvent*> Events) {
    if (!AllExist(Events)) return WaitFailed;
    int set = LowestSet(Events);
    if (set >= 0) return set;
    // Qt cannot wait for input without handling it: this returns once something was dispatched
    // (a posted message, a timer, window input) or an event was set from another thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return WaitInput;
}

void DispatchPendingMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
