#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <mutex>
#include <unordered_map>

namespace {

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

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
        if (e->type() != MessageEventType) return QObject::event(e);
        TMessage m = static_cast<MessageEvent*>(e)->Message;
        if (Holds > 0 && !Direct) {
            // Back to the end of the queue. Every message queued meanwhile goes round the same
            // way, so the order is kept.
            QCoreApplication::postEvent(this, new MessageEvent(m));
            return true;
        }
        if (Method) Method(m);
        return true;
    }
    TWndMethod Method;
    bool Direct = false; // handled at once, hold or not
};

// Handles every message already posted to Window now.
void SendPosted(WindowObject* Window) {
    Window->Direct = true;
    QCoreApplication::sendPostedEvents(Window, MessageEventType);
    Window->Direct = false;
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
    if (Holds > 0) --Holds;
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
