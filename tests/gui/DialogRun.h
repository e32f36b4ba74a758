// Runs a modal dialog from a test: `act` runs once the dialog's loop is running; the dialog gives
// up with result 99 after 5 s so that a test never hangs.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

inline int ExecWith(QDialog& dialog, std::function<void()> act) {
    QTimer::singleShot(0, &dialog, std::move(act));
    QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(99); });
    return dialog.exec();
}

inline void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}
