#include "platform/Events.h"
std::unique_ptr<ManualResetEvent> ManualResetEvent::Create(bool) {
    return nullptr;
}
ManualResetEvent::~ManualResetEvent() {}
void ManualResetEvent::Set() {}
void ManualResetEvent::Reset() {}
bool ManualResetEvent::IsSet() const {
    return false;
}
