/*
 * Positions and fixes top-level windows. CentredEdge computes one axis of a centred position, and
 * the two centring calls apply it on both axes, either over the main form's frame or over the
 * primary screen's available area. SetFixedBorder rebuilds the flags, keeping the window's type,
 * and then pins the current size.
 */
#include "platform/FormPlacement.h"

#include "platform/ApplicationState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int CentredEdge(int outerPos, int outer, int inner) {
    // Example: an outer window at 100 that is 800 wide, with an inner one 300 wide, gives 100 +
    // 500 / 2 = 350. An inner window larger than the outer one gets an edge before outerPos.
    return outerPos + (outer - inner) / 2;
}

void CentreOnMainForm(QWidget* window) {
    QWidget* main = ApplicationMainForm();
    // When there is no main form, or the window is the main form itself, the window stays where it
    // is.
    if (!main || main == window) return;
    const QRect outer = main->frameGeometry();
    const QRect own = window->frameGeometry();
    window->move(CentredEdge(outer.left(), outer.width(), own.width()),
                 CentredEdge(outer.top(), outer.height(), own.height()));
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(CentredEdge(area.left(), area.width(), window->width()),
                 CentredEdge(area.top(), area.height(), window->height()));
}

void SetFixedBorder(QWidget* window, TBorderIcons icons) {
    // The window's type (dialog or main window) stays; only the border changes.
    Qt::WindowFlags flags = (window->windowFlags() & Qt::WindowType_Mask) | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (icons == TBorderIcons::SystemMenuMinimise) flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
    // The size is fixed after the flags are set, at whatever size the window has now.
    window->setFixedSize(window->size());
}
