// TTimer: enabling, re-enabling and the running period.
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct TickLog {
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    TickLog() { clock.start(); }
};

TEST(TTimer, DefaultsAndDisabledTimerNeverTicks) {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    timer.SetEnabled(false);
    timer.SetInterval(20);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    RunFor(100);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    RunFor(150);
    EXPECT_GE(ticks, 2);
}

// Time of the first tick of a 400 ms timer that is enabled again 300 ms after its start, with
// or without being disabled in between.
qint64 FirstTickWhenEnabledAgain(bool disableFirst) {
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(400);
    TickLog log;
    timer.OnTimer = [&] { log.ticks.push_back(log.clock.elapsed()); };
    log.clock.restart();
    timer.SetEnabled(true);
    RunFor(300);
    if (disableFirst) timer.SetEnabled(false);
    timer.SetEnabled(true);
    RunFor(600);
    return log.ticks.empty() ? -1 : log.ticks.front();
}

TEST(TTimer, EnablingAnEnabledTimerKeepsItsPeriod) {
    const qint64 first = FirstTickWhenEnabledAgain(false); // about 400 ms, not 700
    EXPECT_GE(first, 350);
    EXPECT_LT(first, 600);
}

TEST(TTimer, ReEnablingADisabledTimerStartsAFullInterval) {
    EXPECT_GE(FirstTickWhenEnabledAgain(true), 650); // about 700 ms
}

} // namespace
