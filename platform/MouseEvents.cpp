/*
 * Turns left, right and middle presses on a widget into calls of a TMouseEvent handler.
 * SetOnMouseDown installs a filter that the widget owns as its QObject child. The filter maps each
 * press through ShiftStateOf and then lets it go on to the widget.
 */
#include "platform/MouseEvents.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace {

class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QWidget* control, TMouseEvent handler)
        : QObject(control), FHandler(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        // A double click comes as a press and then a MouseButtonDblClick for the second press, so
        // the handler runs twice, the second time with ssDouble.
        if (!doubleClick && event->type() != QEvent::MouseButtonPress) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        TMouseButton button;
        switch (mouse->button()) {
        case Qt::LeftButton:
            button = mbLeft;
            break;
        case Qt::RightButton:
            button = mbRight;
            break;
        case Qt::MiddleButton:
            button = mbMiddle;
            break;
        default:
            return false;
        }
        const QPoint at = mouse->position().toPoint();
        FHandler(watched, button, ShiftStateOf(mouse->modifiers(), mouse->buttons(), doubleClick),
                 at.x(), at.y());
        return false;
    }

private:
    TMouseEvent FHandler;
};

} // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons,
                         bool doubleClick) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    // At a press, Qt's buttons() already holds the pressed button: a left press with Ctrl held
    // gives ssCtrl | ssLeft = 12.
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (doubleClick) s |= ssDouble;
    return s;
}

void SetOnMouseDown(QWidget* Control, TMouseEvent Handler) {
    Control->installEventFilter(new MouseDownFilter(Control, std::move(Handler)));
}
