#include "config/WaitMs.h"

#include "platform/TickCount.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

void WaitMs(std::uint32_t ms) {
    const std::uint32_t start = GetTickCount();
    // Sleeps in the event loop until a message arrives or the pause is over; the timer only wakes
    // the loop at the end.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (std::uint32_t elapsed = GetTickCount() - start; elapsed < ms;
         elapsed = GetTickCount() - start) {
        wake.start(static_cast<int>(std::min<std::uint32_t>(ms - elapsed, INT32_MAX)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
