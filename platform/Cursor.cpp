/*
 * Sets the application cursor through Qt's override-cursor stack: crDefault pops every override
 * cursor, and any other value replaces the top one or pushes one, so repeated calls do not grow
 * the stack; every value but crHourGlass shows an arrow.
 */
#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TScreen theScreen;
}

TScreen* const Screen = &theScreen;

void TScreen::SetCursor(TCursor cursor) {
    FCursor = cursor;
    if (cursor == crDefault) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QCursor shape(cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
}
