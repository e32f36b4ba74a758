/*
 * Wraps a precise QTimer whose timeout calls OnTimer only when it is set; each change of Enabled
 * or Interval restarts it through UpdateTimer, which leaves it stopped unless it is enabled with a
 * positive interval.
 */
#include "platform/Timer.h"

TTimer::TTimer(QObject* AOwner) : QObject(AOwner) {
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer();
    });
    UpdateTimer();
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(int Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    FTimer.stop();
    if (FEnabled && FInterval > 0) FTimer.start(FInterval);
}
