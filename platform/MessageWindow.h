#pragma once
// Hidden message windows: a handle, a window procedure run in the GUI thread, and posting from any
// thread. Messages are handled in the order they were posted.
#include <cstdint>
#include <functional>

constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr std::uint32_t WM_USER = 0x0400;

struct TMessage {
    std::uint32_t Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    std::intptr_t Result;
};

// A number, never an address: a stale handle is looked up and refused, so posting to a released
// window never touches freed memory. 0 is no window.
using HWND = std::uint64_t;
using TWndMethod = std::function<void(TMessage& Message)>;

// GUI thread only.
HWND AllocateHWnd(TWndMethod Method);
// GUI thread only. Messages posted before the release are handled first (what they carry may own
// memory); later posts fail.
void DeallocateHWnd(HWND Wnd);
// Handles at once, in the calling (GUI) thread, every message already posted to Wnd.
void DispatchPostedMessages(HWND Wnd);

// GUI thread only. While a hold is on (holds nest), posted messages are kept unhandled: they are
// handled from the event loop once the last hold is released, in the order they were posted and
// before any posted later. DispatchPostedMessages and DeallocateHWnd still handle them at once.
void HoldPostedMessages();
void ReleasePostedMessages();

// Any thread. False when Wnd does not exist (any more); the message is then not queued.
bool PostMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
// GUI thread only: runs the window procedure now and gives the message's result (0 without a
// window).
std::intptr_t SendMessage(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
// The answer of a window that has no handler for Msg.
std::intptr_t DefWindowProc(HWND Wnd, std::uint32_t Msg, std::uintptr_t WParam,
                            std::intptr_t LParam);
