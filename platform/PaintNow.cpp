#include "platform/PaintNow.h"

#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {

// Mapped is set by the expose that follows the latest show. The window's exposed flag alone may be
// left over from an earlier showing: it is cleared only once the unmap has been reported.
bool Exposed(const QWidget* Window) {
    const QWindow* handle = Window->windowHandle();
    return handle && handle->isExposed() && Window->testAttribute(Qt::WA_Mapped);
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
