// Mouse-down events of a control, with the shift state as the forms' handlers take it.
#pragma once

#include <Qt>
#include <functional>

class QObject;
class QWidget;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys and buttons held at the event; ssDouble marks the second press of a double click.
using TShiftState = unsigned;
enum : TShiftState {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6
};

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons,
                         bool doubleClick);

using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Handler runs for every press of the left, right or middle button on Control (X, Y in the
// control's coordinates); the press still reaches the control.
void SetOnMouseDown(QWidget* Control, TMouseEvent Handler);
