#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
// Asks a window to handle the messages it held while a hold was on.
const QEvent::Type DrainEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const TMessage& M) : QEvent(MessageEventType), Message(M) {}
    TMessage Message;
};

int Holds = 0; // GUI thread only

class WindowObject : public QObject {
public:
    explicit WindowObject(TWndMethod M) : Method(std::move(M)) {}
    bool event(QEvent* e) override {
        if (e->type() == DrainEventType) {
            if (Holds == 0) Drain();
            return true;
        }
        if (e->type() != MessageEventType) return QObject::event(e);
        // Every message goes through the queue of held ones, so a message handled by a nested
        // loop (a reply wait inside a handler) never overtakes one posted before it.
        Held.push_back(static_cast<MessageEvent*>(e)->Message);
        if (Holds == 0 || Direct) Drain();
        return true;
    }
    void Drain() {
        while (!Held.empty()) {
            TMessage m = Held.front();
            Held.pop_front();
            if (Method) Method(m);
        }
    }
    TWndMethod Method;
    bool Direct = false;       // handled at once, hold or not
    std::deque<TMessage> Held; // taken from the queue, not handled yet; GUI thread only
};

// Handles every message already posted to Window, and every one it holds, now.
void SendPosted(WindowObject* Window) {
    const bool direct = Window->Direct;
    Window->Direct = true;
    QCoreApplication::sendPostedEvents(Window, MessageEventType);
    Window->Drain();
    Window->Direct = direct;
}

// Handles are looked up under this lock, and a post happens while it is held, so a window can
// be unregistered (and later freed) without a poster ever holding its address.
std::mutex RegistryLock;
std::unordered_map<HWND, WindowObject*> Registry;
HWND NextHandle = 1;

WindowObject* Find(HWND Wnd) {
    std::lock_guard<std::mutex> lock(RegistryLock);
    auto it = Registry.find(Wnd);
    return it == Registry.end() ? nullptr : it->second;
}

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
    auto* window = new WindowObject(std::move(Method));
    std::lock_guard<std::mutex> lock(RegistryLock);
    HWND handle = NextHandle++;
    Registry.emplace(handle, window);
    return handle;
}

void DeallocateHWnd(HWND Wnd) {
    WindowObject* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryLock);
        auto it = Registry.find(Wnd);
        if (it == Registry.end()) return;
        window = it->second;
        Registry.erase(it);
    }
    SendPosted(window);
    delete window;
}

void DispatchPostedMessages(HWND Wnd) {
    if (WindowObject* window = Find(Wnd)) SendPosted(window);
}

void HoldPostedMessages() {
    ++Holds;
}

void ReleasePostedMessages() {
    if (Holds == 0 || --Holds > 0) return;
    // The held messages are handled from the event loop, after the caller has returned to it,
    // and before any message posted later.
    std::lock_guard<std::mutex> lock(RegistryLock);
    for (const auto& [handle, window] : Registry)
        if (!window->Held.empty()) QCoreApplication::postEvent(window, new QEvent(DrainEventType));
}

bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    std::lock_guard<std::mutex> lock(RegistryLock);
    auto it = Registry.find(Wnd);
    if (it == Registry.end()) return false;
    QCoreApplication::postEvent(it->second, new MessageEvent(TMessage{Msg, WParam, LParam, 0}));
    return true;
}

std::intptr_t SendMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam,
                          std::intptr_t LParam) {
    WindowObject* window = Find(Wnd);
    if (window == nullptr || !window->Method) return 0;
    TMessage m{Msg, WParam, LParam, 0};
    window->Method(m);
    return m.Result;
}

std::intptr_t DefWindowProc(HWND, std::uint32_t Msg, std::uintptr_t, std::intptr_t) {
    // A window without a handler lets the session end.
    return Msg == WM_QUERYENDSESSION ? 1 : 0;
}
