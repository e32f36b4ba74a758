#include "link/VntrComms.h"

#include "link/LinkForm.h"

#include "platform/ComNames.h"
#include "platform/Events.h"
#include "platform/ReplyWait.h"
#include "platform/SerialDevice.h"
#include "platform/ThreadPriority.h"
#include "platform/Timer.h"

#include <QDeadlineTimer>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr unsigned PurgeAll = SerialDevice::PurgeTxAbort | SerialDevice::PurgeRxAbort |
                              SerialDevice::PurgeTxClear | SerialDevice::PurgeRxClear;
constexpr int StopWaitMs = 10000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Receive thread

TRxThread::TRxThread(HWND Window, SerialDevice* CommHandle, ManualResetEvent* StopEvent)
    : FCommHandle(CommHandle), FStopEvent(StopEvent), FWindow(Window) {}

void TRxThread::Execute() {
    RaiseCurrentThreadPriority();
    FReadBuffer.reset(new (std::nothrow) std::uint8_t[ReadBufferSize]);
    // Only line errors seen from here on count.
    if (FReadBuffer && FCommHandle->ClearErrors() && StartEventWait() && StartRead()) {
        bool running = true;
        while (running) {
            switch (FCommHandle->WaitForInput(*FStopEvent)) {
            case SerialDevice::WaitResult::LineError:
                running = EventCompleted() && StartEventWait();
                break;
            case SerialDevice::WaitResult::Readable:
                running = ReadCompleted() && StartRead();
                break;
            default: // stop event, or the wait failed
                running = false;
                break;
            }
        }
    }
    FCommHandle->Purge(SerialDevice::PurgeRxAbort | SerialDevice::PurgeRxClear);
    FReadBuffer.reset();
}

bool TRxThread::StartRead() {
    for (;;) {
        if (FStopEvent->IsSet()) return false;
        long n = FCommHandle->Read(FReadBuffer.get(), ReadBufferSize);
        if (n < 0) return false;
        if (n == 0) return true; // nothing more yet: the wait reports the next bytes
        if (!Deliver(FReadBuffer.get(), n)) return false;
    }
}

bool TRxThread::ReadCompleted() {
    long n = FCommHandle->Read(FReadBuffer.get(), ReadBufferSize);
    if (n < 0) return false;
    if (n == 0) return true;
    return Deliver(FReadBuffer.get(), n);
}

bool TRxThread::StartEventWait() {
    // The line-error watch is a look at the port's error counters, so nothing stays outstanding
    // that would have to be cancelled when the loop ends.
    for (;;) {
        if (FStopEvent->IsSet()) return false;
        if (!FCommHandle->LineErrorPending()) return true;
        if (!EventCompleted()) return false;
    }
}

bool TRxThread::EventCompleted() {
    return FCommHandle->ClearErrors();
}

bool TRxThread::Deliver(const std::uint8_t* Data, long n) {
    if (n <= 0) return false;
    auto* block = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n) + 1];
    if (block == nullptr) return false;
    std::memcpy(block, Data, static_cast<std::size_t>(n));
    block[n] = 0;
    return PostData(block, n);
}

bool TRxThread::PostData(std::uint8_t* Block, long n) {
    if (!PostMessage(FWindow, WM_COMMS_DATA, static_cast<std::uintptr_t>(n),
                     reinterpret_cast<std::intptr_t>(Block))) {
        delete[] Block;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Component: port and lifecycle

TVntrComms::TVntrComms(QObject* AOwner) : QObject(AOwner) {
    FWindow = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
    FConditions = nullptr;
    FTimer = std::make_unique<TTimer>();
    FTimer->SetEnabled(false);
    FTimer->SetInterval(100);
    FTimer->OnTimer = [this] { TimerTick(); };
    FTickSeen = 0;
}

TVntrComms::~TVntrComms() {
    if (FCommHandle) Close();
    FTimer.reset();
    FConditions = nullptr;
    DeallocateHWnd(FWindow);
}

void TVntrComms::DisableTimer() {
    if (FTimer) FTimer->SetEnabled(false);
}

bool TVntrComms::Open() {
    if (FCommHandle) throw ECommsError("Already have a Comm File Open");

    const std::string name = "COM" + std::to_string(static_cast<unsigned>(CommPort) + 1);
    std::unique_ptr<SerialDevice> device;
    switch (SerialDevice::Open(ComDevicePath(name), device)) {
    case SerialDevice::OpenResult::Failed:
        return false;
    case SerialDevice::OpenResult::NotATerminal:
        throw ECommsError("File Handle is not a Comm Handle.");
    case SerialDevice::OpenResult::Opened:
        break;
    }
    FCommHandle = std::move(device);

    // A port that refuses a setting is still used, as it is.
    FCommHandle->Purge(PurgeAll);
    FCommHandle->ClearErrors();
    TCommState state;
    FCommHandle->GetState(state);
    FCommHandle->SetReadIntervalTimeout(ThisLinkForm.ReadIntervalMs(BaudRate));
    state.BaudRate = BaudRate;
    state.ByteSize = DataBits;
    state.StopBits = static_cast<std::uint8_t>(StopBits);
    state.Parity = static_cast<std::uint8_t>(Parity);
    FCommHandle->SetState(state);

    FRxTail = 0;
    FRxHead = 0;
    // A size of 0 would make the store index run off the buffer; one byte keeps nothing, as
    // RxBufferSize 1 does.
    FRxAllocated = RxBufferSize > 0 ? RxBufferSize : 1;
    FRxBuffer.reset(new (std::nothrow) std::uint8_t[FRxAllocated]());
    if (!FRxBuffer) {
        ReleaseOpenResources();
        return false;
    }

    FStopEvent = ManualResetEvent::Create();
    if (FStopEvent) FReplyEvent = ManualResetEvent::Create();
    if (FReplyEvent) FTimeoutEvent = ManualResetEvent::Create();
    if (!FTimeoutEvent) {
        ReleaseOpenResources();
        return false;
    }

    FRxThread = std::make_unique<TRxThread>(FWindow, FCommHandle.get(), FStopEvent.get());
    // The thread raises itself as far as the system lets it; a refusal is no error.
    FRxThread->start(QThread::TimeCriticalPriority);
    if (!FRxThread->isRunning() && !FRxThread->isFinished()) {
        ReleaseOpenResources();
        throw ECommsError("Unable To Create Rx Thread");
    }
    return true;
}

void TVntrComms::ReleaseOpenResources() {
    FRxThread.reset();
    FReplyEvent.reset();
    FTimeoutEvent.reset();
    FStopEvent.reset();
    FCommHandle.reset();
    FRxBuffer.reset();
}

void TVntrComms::Close() {
    DisableTimer();
    FStatus = -2;
    if (FCommHandle) FReplyEvent->Set();
    FTimeoutTicks = 0;
    if (!FCommHandle) {
        FStatus = -1;
        return;
    }
    FCommHandle->Purge(PurgeAll);
    StopRxThread();
    ReleaseOpenResources();
    ++FClosedPorts;
    FStatus = -1;
    // Chunks the thread posted before it ended are released now, unstored, so none of them can
    // reach the buffer of a later open.
    DispatchPostedMessages(FWindow);
}

void TVntrComms::StopRxThread() {
    if (!FRxThread) return;
    FStopEvent->Set();
    if (!FRxThread->wait(QDeadlineTimer(StopWaitMs))) FRxThread->requestInterruption();
    FRxThread->wait();
    FRxThread.reset();
}

// ---------------------------------------------------------------------------------------------
// Component: transactions

TRxCondition* TVntrComms::ActiveSet() const {
    return FConditions != nullptr ? *FConditions : nullptr;
}

void TVntrComms::SetConditions(TRxCondition*& Conditions) {
    FConditions = &Conditions;
}

void TVntrComms::ClearConditions() {
    FConditions = nullptr;
}

void TVntrComms::ResetConditions() {
    FMatchedItem = -1;
    if (TRxCondition* set = ActiveSet()) set->ResetItems();
}

bool TVntrComms::Send(const std::uint8_t* Buffer, std::uint16_t Len, std::uint16_t TimeoutTicks) {
    if (FStatus == -2) return false;
    ClearRxBuffer();
    if (FReplyEvent) FReplyEvent->Reset();
    if (FTimeoutEvent) FTimeoutEvent->Reset();
    FTimeoutTicks = TimeoutTicks;
    FStatus = -1;
    FTickSeen = 0;
    FTimer->SetEnabled(true);
    if (!FCommHandle) return false;
    return FCommHandle->Write(Buffer, Len) == SerialDevice::WriteResult::Complete;
}

std::int32_t TVntrComms::WaitReply() {
    for (;;) {
        // Re-read every pass: a handler run while dispatching may have closed the port. The wait
        // blocks until an event or input (a posted chunk, a timer tick), so a reply is seen as
        // soon as its last chunk has been handled.
        switch (
            MsgWaitForMultipleEvents({FReplyEvent.get(), FTimeoutEvent.get(), FStopEvent.get()})) {
        case 0:
            return FStatus;
        case 1:
            FStatus = 0;
            return 0;
        case 2:
            return FStatus;
        case WaitInput:
            DispatchPendingMessages();
            break;
        default:
            return FStatus;
        }
    }
}

std::uint16_t TVntrComms::GetReply(std::uint16_t CondNum, std::uint8_t* Dest, std::uint16_t MaxLen,
                                   std::int32_t Before, std::int32_t Middle, std::int32_t After) {
    TRxCondition* set = ActiveSet();
    const TRxConditionItem* item = set != nullptr ? set->GetItem(CondNum) : nullptr;
    if (item == nullptr) {
        Dest[0] = 0;
        return 0;
    }
    const std::int32_t b = item->FBeforeCount;
    const std::int32_t m = item->FBetweenCount;
    // Nothing beyond what was stored is read, and nothing once the port (and buffer) is gone.
    const std::int32_t stored = FRxBuffer ? FRxHead : 0;
    std::int32_t p = 0;
    std::uint16_t k = 0;
    auto copyOne = [&] {
        if (k >= MaxLen || p >= stored) return false;
        Dest[k++] = FRxBuffer[p++];
        return true;
    };

    p = Before >= 0 ? b - Before : 0;
    if (p < 0) p = 0;
    while (p < b && copyOne()) {
    }

    if (Middle > 0) {
        for (std::int32_t i = 0; i < Middle && copyOne(); ++i) {
        }
        p = b + m;
    } else if (Middle < 0) {
        for (std::int32_t i = 0; i < m && copyOne(); ++i) {
        }
    } else {
        // No middle bytes: the after part still starts at the byte that completed the end.
        p = b + m;
    }

    if (After > 0) {
        for (std::int32_t i = 0; i < After && copyOne(); ++i) {
        }
    } else if (After < 0) {
        while (copyOne()) {
        }
    }
    Dest[k] = 0;
    return k;
}

void TVntrComms::MatchByte(std::uint8_t Ch) {
    TRxCondition* set = ActiveSet();
    FMatchedItem = set != nullptr ? set->MatchByte(Ch) : -1;
}

void TVntrComms::CountByte() {
    if (TRxCondition* set = ActiveSet()) set->CountByte();
}

bool TVntrComms::IsConditionMet(std::uint16_t CondNum) {
    return ActiveSet()->IsSatisfied(CondNum);
}

std::int32_t TVntrComms::FindMetCondition() {
    TRxCondition* set = ActiveSet();
    if (set == nullptr) return -1;
    for (std::uint16_t n = 1; n <= set->Count(); ++n)
        if (IsConditionMet(n)) return n;
    return -1;
}

void TVntrComms::ClearRxBuffer() {
    FRxTail = 0;
    FRxHead = 0;
}

void TVntrComms::ProcessReceived(const std::uint8_t* Buffer, std::int32_t Count) {
    if (!FRxBuffer) return;
    const std::uint16_t size = FRxAllocated;
    const std::uint32_t port = FClosedPorts;
    for (std::int32_t i = 0; i < Count; ++i) {
        const std::uint8_t Ch = Buffer[i];
        // FRxTail stays 0: the first size - 1 bytes after a send are kept, later ones keep
        // overwriting the last slot and never count as stored.
        FRxBuffer[FRxHead] = Ch;
        ++FRxHead;
        if (FRxHead >= size) FRxHead = 0;
        if (FRxHead == FRxTail) FRxHead = FRxHead == 0 ? size - 1 : FRxHead - 1;

        if (FMatchedItem == -1)
            MatchByte(Ch);
        else
            CountByte();

        if (OnReceiveMsg) {
            const std::int32_t n = FindMetCondition();
            if (n != -1) {
                DisableTimer();
                OnReceiveMsg(n);
                if (FClosedPorts != port) return; // the handler closed the port
                ResetConditions();
                ClearRxBuffer();
            }
        }
    }
    if (FStatus == -1) {
        const std::int32_t n = FindMetCondition();
        if (n != -1) {
            FStatus = n;
            DisableTimer();
            FReplyEvent->Set();
        }
    }
}

void TVntrComms::TimerTick() {
    if (!FTimer->Enabled() || FStatus != -1) {
        DisableTimer();
        return;
    }
    if (FTickSeen >= 1) {
        if (FTimeoutTicks > 0 && FTimeoutTicks < 0xFFFF) --FTimeoutTicks;
        FTickSeen = 0;
    }
    if (FTimeoutTicks == 0) {
        DisableTimer();
        if (FTimeoutEvent) FTimeoutEvent->Set();
        if (OnTimeOut) OnTimeOut();
    }
    ++FTickSeen;
}

void TVntrComms::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_COMMS_CHECK:
        CheckConditions();
        break;
    case WM_COMMS_DATA: {
        auto* block = reinterpret_cast<std::uint8_t*>(Message.LParam);
        const auto count = static_cast<std::int32_t>(Message.WParam);
        // A chunk of a port that has been closed meanwhile is released unstored.
        if (FRxBuffer) {
            ProcessReceived(block, count);
            if (OnReceiveData) OnReceiveData(block, static_cast<std::uint16_t>(count));
        }
        delete[] block;
        Message.Result = 0;
        break;
    }
    default:
        Message.Result = DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
        break;
    }
}

void TVntrComms::CheckConditions() {
    if (FStatus != -2) {
        const std::int32_t n = FindMetCondition();
        if (n == -1) return;
        FStatus = n;
    }
    DisableTimer();
}
