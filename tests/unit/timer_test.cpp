// TTimer: enabling, re-enabling and the running period.
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until Done, for at most TimeoutMs.
void RunUntil(const std::function<bool()>& Done, int TimeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < TimeoutMs)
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
    RunUntil([&] { return ticks >= 2; }, 5000);
    EXPECT_GE(ticks, 2);
}

// A 1000 ms timer is enabled again about 800 ms after its start, with or without being disabled
// in between. Gives when that happened and the first tick after it, both from the start (-1: no
// tick within 5 s).
constexpr int Interval = 1000;
struct EnabledAgain {
    qint64 at, firstTick;
    std::size_t ticksBefore;
};

EnabledAgain FirstTickWhenEnabledAgain(bool disableFirst) {
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(Interval);
    TickLog log;
    timer.OnTimer = [&] { log.ticks.push_back(log.clock.elapsed()); };
    log.clock.restart();
    timer.SetEnabled(true);
    RunFor(800);
    if (disableFirst) timer.SetEnabled(false);
    timer.SetEnabled(true);
    const qint64 at = log.clock.elapsed();
    const std::size_t before = log.ticks.size();
    RunUntil([&] { return log.ticks.size() > before; }, 5000);
    return {at, log.ticks.size() > before ? log.ticks[before] : -1, before};
}

// A load on the machine only delays ticks, so each form is told apart by where its first tick
// can possibly fall, not by how soon it comes.
TEST(TTimer, EnablingAnEnabledTimerKeepsItsPeriod) {
    const EnabledAgain e = FirstTickWhenEnabledAgain(false); // about 1000 ms, not 1800
    if (e.ticksBefore > 0) GTEST_SKIP() << "the timer ticked before it could be enabled again";
    EXPECT_GE(e.firstTick, Interval - 50);
    EXPECT_LT(e.firstTick, e.at + Interval);
}

TEST(TTimer, ReEnablingADisabledTimerStartsAFullInterval) {
    const EnabledAgain e = FirstTickWhenEnabledAgain(true); // about 1800 ms
    EXPECT_GE(e.firstTick, e.at + Interval - 50);
}

} // namespace
