#pragma once
// The reply wait of a serial transaction in the GUI thread.
#include <initializer_list>

class ManualResetEvent;

constexpr int WaitInput = -2;
constexpr int WaitFailed = -3;

// Waits without a time limit for one of Events or for GUI input. The index of the lowest event
// set, or WaitInput once input has come: Qt's event loop hands that input to its handlers while
// it wakes, so some of it may already be dispatched. WaitFailed when an event is missing.
int MsgWaitForMultipleEvents(std::initializer_list<const ManualResetEvent*> Events);

// Dispatches every pending message of the GUI thread and returns.
void DispatchPendingMessages();
