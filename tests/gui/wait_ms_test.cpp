// WaitMs: a pause on the event loop, measured on the 32-bit tick count.
#include "config/WaitMs.h"

#include "platform/TickCount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>

namespace {

class WaitMsTest : public testing::Test {
protected:
    // Undoes any tick count set with SetTickCountNow, so later tests see the real count.
    void TearDown() override { ResetTickCount(); }
};

TEST_F(WaitMsTest, ZeroReturnsAtOnce) {
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    QElapsedTimer clock;
    clock.start();
    // A pause of 0 must return without running the event loop. The timer queued above stays
    // pending until processEvents drains it here, before the next test starts.
    WaitMs(0);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_FALSE(handled) << "a pause of 0 dispatches nothing";
    QCoreApplication::processEvents();
}

TEST_F(WaitMsTest, PauseAcrossTheTickWrapLastsItsLength) {
    // Each start point wraps the count during the pause. With 100 the wrap falls mid-pause, with 1
    // right after the start, and with 150 at its end.
    for (std::uint32_t beforeWrap : {100u, 1u, 150u}) {
        // For example, beforeWrap 100 sets the count to 0xFFFFFF9C, which wraps to 0 after 100 ms.
        SetTickCountNow(0xFFFFFFFFu - beforeWrap + 1);
        QElapsedTimer clock;
        clock.start();
        WaitMs(150);
        // The tick count counts whole milliseconds: measured on another clock, a pause may end
        // up to one millisecond short.
        EXPECT_GE(clock.elapsed(), 150 - 1) << beforeWrap;
        // The upper bound catches a pause that misreads the wrap as a very long wait.
        EXPECT_LT(clock.elapsed(), 3000) << beforeWrap;
    }
}

TEST_F(WaitMsTest, MessagesAreHandledWhileWaitingAndTheProcessorIsIdle) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    bool posted = false;
    // The queued call and the 20 ms timer must both run during the pause. Over 300 ms, the timer
    // should fire at least 3 times.
    QMetaObject::invokeMethod(
        &timer, [&] { posted = true; }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpuStart = std::clock();
    WaitMs(300);
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const qint64 wallMs = clock.elapsed();

    EXPECT_TRUE(posted);
    EXPECT_GE(ticks, 3) << "the timer ran during the pause";
    EXPECT_GE(wallMs, 300 - 1) << "one millisecond of tick granularity";
    // CPU time under 30 % of the wall time shows the pause sleeps instead of polling in a loop.
    EXPECT_LT(cpuMs, 0.3 * double(wallMs)) << "the pause must not spin";
}

} // namespace
