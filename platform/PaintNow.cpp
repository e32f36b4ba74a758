#include "platform/PaintNow.h"

#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {

bool Exposed(const QWidget* Window) {
    const QWindow* handle = Window->windowHandle();
    return handle && handle->isExposed();
}

} // namespace

bool PaintNow(QWidget* Widget, int TimeoutMs) {
    if (!Widget || !Widget->isVisible()) return false;
    QWidget* window = Widget->window();
    if (!Exposed(window)) {
        // Timers stay out (they fire once the caller has returned to the loop), user input stays
        // queued, and message windows keep their posts queued while the hold is on.
        const QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents |
                                                     QEventLoop::ExcludeSocketNotifiers |
                                                     QEventLoop::X11ExcludeTimers;
        HoldPostedMessages();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QCoreApplication::processEvents(flags);
            if (Exposed(window) || waited.elapsed() >= TimeoutMs) break;
            QThread::msleep(1);
        }
        ReleasePostedMessages();
        if (!Exposed(window)) return false;
    }
    // Exposed: this paints now and hands the pixels to the window system.
    Widget->repaint();
    return true;
}
