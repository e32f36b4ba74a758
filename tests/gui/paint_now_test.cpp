// The paint wait before a blocking call: the window is exposed and painted, and nothing else of
// the program runs meanwhile; what was kept back comes afterwards, in order.
#include "platform/MessageWindow.h"
#include "platform/PaintNow.h"
#include "platform/Timer.h"
#include "support/WaitUntil.h"

#include <QThread>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <vector>

namespace {

class CountingWidget : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(PaintNowTest, AFreshWindowIsPaintedWhileTimersAndPostedMessagesWait) {
    std::vector<std::uintptr_t> handled;
    const HWND wnd = AllocateHWnd([&](TMessage& m) { handled.push_back(m.WParam); });
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 2, 0));
    QThread::msleep(20); // the timer is due

    CountingWidget w;
    w.resize(200, 100);
    w.show();
    ASSERT_FALSE(w.windowHandle()->isExposed()) << "the platform exposes at once: nothing to test";
    EXPECT_TRUE(PaintNow(&w));
    EXPECT_TRUE(w.windowHandle()->isExposed());
    EXPECT_GT(w.Paints, 0);
    EXPECT_TRUE(handled.empty()) << "a posted message was handled during the paint wait";
    EXPECT_EQ(ticks, 0) << "a timer fired during the paint wait";

    // Kept back, not lost: the messages come in the order posted, before a later one.
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 3, 0));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return handled.size() == 3 && ticks > 0; }, 2000));
    EXPECT_EQ(handled, (std::vector<std::uintptr_t>{1, 2, 3}));

    // A window already on screen is painted at once, again without running anything else.
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 4, 0));
    const int paints = w.Paints;
    EXPECT_TRUE(PaintNow(&w));
    EXPECT_GT(w.Paints, paints);
    EXPECT_EQ(handled.size(), 3u);
    DeallocateHWnd(wnd); // handles what is still queued
    EXPECT_EQ(handled.size(), 4u);
}

TEST(PaintNowTest, AHiddenWindowIsNotWaitedFor) {
    QWidget w;
    EXPECT_FALSE(PaintNow(&w));
    EXPECT_FALSE(PaintNow(nullptr));
}

} // namespace
