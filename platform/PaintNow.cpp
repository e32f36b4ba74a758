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

// A window that is minimised, or whose main window is, has nothing to show until it is restored:
// no expose is coming.
bool Minimised(const QWidget* Window) {
    for (const QWidget* w = Window; w != nullptr;
         w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr)
        if (w->isMinimized()) return true;
    return false;
}

class MessageHold {
public:
    MessageHold() { HoldPostedMessages(); }
    ~MessageHold() { ReleasePostedMessages(); }
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;
};

} // namespace

bool PaintNow(QWidget* Widget, int TimeoutMs) {
    if (!Widget || !Widget->isVisible()) return false;
    QWidget* window = Widget->window();
    if (Minimised(window)) return false;
    if (!Exposed(window)) {
        // Timers stay out (they fire once the caller has returned to the loop), user input stays
        // queued, and message windows keep their posts queued while the hold is on.
        const QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents |
                                                     QEventLoop::ExcludeSocketNotifiers |
                                                     QEventLoop::X11ExcludeTimers;
        {
            const MessageHold hold;
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                QCoreApplication::processEvents(flags);
                if (Exposed(window) || waited.elapsed() >= TimeoutMs) break;
                QThread::msleep(1);
            }
        }
        if (!Exposed(window)) return false;
    }
    // Exposed: this paints now and hands the pixels to the window system.
    Widget->repaint();
    return true;
}
