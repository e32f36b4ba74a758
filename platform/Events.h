#pragma once
// Manual-reset events: once set, an event stays set until reset, so every later test sees it.
#include <memory>

class ManualResetEvent {
public:
    // nullptr when the system refuses an event.
    static std::unique_ptr<ManualResetEvent> Create(bool InitiallySet = false);
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    // Any thread.
    void Set();
    void Reset();
    bool IsSet() const;
    // For poll(): readable while the event is set.
    int Handle() const { return FFd; }

private:
    explicit ManualResetEvent(int Fd) : FFd(Fd) {}
    int FFd;
};
