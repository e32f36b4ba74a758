// Manual-reset events and the two reply waits.
#include "platform/Events.h"
#include "platform/MessageWindow.h"
#include "platform/ReplyWait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ManualResetEvent, StaysSetUntilReset) {
    auto e = ManualResetEvent::Create();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->IsSet());
    e->Set();
    e->Set();
    EXPECT_TRUE(e->IsSet());
    EXPECT_TRUE(e->IsSet());
    e->Reset();
    EXPECT_FALSE(e->IsSet());
    e->Reset();
    EXPECT_FALSE(e->IsSet());
    EXPECT_TRUE(ManualResetEvent::Create(true)->IsSet());
}

TEST(ReplyWait, LowestSetEventWins) {
    auto a = ManualResetEvent::Create(), b = ManualResetEvent::Create(),
         c = ManualResetEvent::Create();
    c->Set();
    EXPECT_EQ(MsgWaitForMultipleEvents({a.get(), b.get(), c.get()}), 2);
    b->Set();
    EXPECT_EQ(MsgWaitForMultipleEvents({a.get(), b.get(), c.get()}), 1);
    a->Set();
    EXPECT_EQ(MsgWaitForMultipleEvents({a.get(), b.get(), c.get()}), 0);
    EXPECT_EQ(MsgWaitForMultipleEvents({nullptr, a.get()}), WaitFailed);
}

TEST(ReplyWait, MsgWaitWakesOnInputAndOnAnEventSetElsewhere) {
    auto e = ManualResetEvent::Create();
    bool handled = false;
    HWND wnd = AllocateHWnd([&](TMessage&) { handled = true; });
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    // The wait hands the posted message over and reports input.
    for (int i = 0; i < 10 && !handled; ++i)
        EXPECT_EQ(MsgWaitForMultipleEvents({e.get()}), WaitInput);
    EXPECT_TRUE(handled);
    DeallocateHWnd(wnd);

    // Nothing else pending: only the event set by another thread can end the wait. A fallback
    // timer keeps the test from hanging if the wake-up is missing.
    bool fallback = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { fallback = true; });
    guard.start(3000);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        e->Set();
    });
    int r = WaitInput;
    while (r == WaitInput && !fallback)
        r = MsgWaitForMultipleEvents({e.get()});
    setter.join();
    EXPECT_FALSE(fallback);
    EXPECT_EQ(r, 0);
}

} // namespace
