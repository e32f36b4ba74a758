#include "link/VntrComms.h"

#include "platform/Events.h"
#include "platform/SerialDevice.h"
#include "platform/Timer.h"

TRxThread::TRxThread(HWND Window, SerialDevice* CommHandle, ManualResetEvent* StopEvent)
    : FCommHandle(CommHandle), FStopEvent(StopEvent), FWindow(Window) {}
void TRxThread::Execute() {}
bool TRxThread::StartRead() {
    return false;
}
bool TRxThread::ReadCompleted() {
    return false;
}
bool TRxThread::StartEventWait() {
    return false;
}
bool TRxThread::EventCompleted() {
    return false;
}
bool TRxThread::Deliver(const std::uint8_t*, long) {
    return false;
}
bool TRxThread::PostData(std::uint8_t*, long) {
    return false;
}

TVntrComms::TVntrComms(QObject* AOwner) : QObject(AOwner) {}
TVntrComms::~TVntrComms() = default;
bool TVntrComms::Open() {
    return false;
}
void TVntrComms::Close() {}
void TVntrComms::SetConditions(TRxCondition*& Conditions) {
    FConditions = &Conditions;
}
void TVntrComms::ResetConditions() {}
bool TVntrComms::Send(const std::uint8_t*, std::uint16_t, std::uint16_t) {
    return false;
}
std::int32_t TVntrComms::WaitReply() {
    return -1;
}
std::uint16_t TVntrComms::GetReply(std::uint16_t, std::uint8_t* Dest, std::uint16_t, std::int32_t,
                                   std::int32_t, std::int32_t) {
    Dest[0] = 0;
    return 0;
}
void TVntrComms::ClearConditions() {
    FConditions = nullptr;
}
