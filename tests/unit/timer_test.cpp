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

TEST(TTimer, EnablingAnEnabledTimerKeepsItsPeriod) {
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(300);
    TickLog log;
    timer.OnTimer = [&] { log.ticks.push_back(log.clock.elapsed()); };
    log.clock.restart();
    timer.SetEnabled(true);
    RunFor(200);
    timer.SetEnabled(true); // no restart: the first tick still comes at about 300 ms
    RunFor(250);
    timer.SetEnabled(false);
    ASSERT_FALSE(log.ticks.empty());
    EXPECT_LT(log.ticks.front(), 440);
}

TEST(TTimer, ReEnablingADisabledTimerStartsAFullInterval) {
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(300);
    TickLog log;
    timer.OnTimer = [&] { log.ticks.push_back(log.clock.elapsed()); };
    log.clock.restart();
    timer.SetEnabled(true);
    RunFor(200);
    timer.SetEnabled(false);
    timer.SetEnabled(true); // a full interval from here: about 500 ms from the start
    RunFor(400);
    timer.SetEnabled(false);
    ASSERT_FALSE(log.ticks.empty());
    EXPECT_GE(log.ticks.front(), 460);
}

} // namespace
