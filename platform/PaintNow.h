// Putting a window on screen, painted, before a call that blocks the GUI thread without
// dispatching (a TCP connect or transaction, an ICMP echo).
#pragma once

class QWidget;

// Paints Widget's window at once. A window that was only just shown is not on screen yet: the
// window system maps and exposes it asynchronously, and nothing paints until it has. So this waits
// (up to TimeoutMs) for the expose, handling meanwhile only what the window system sends besides
// user input: no timer fires, no posted message of a message window is handled (both come later,
// the messages in their order), and user input stays queued. Qt's own posted events still run
// (layout, update requests, and the zero-delay timers that Qt posts as events). A window that is
// minimised, or whose main window is, is not waited for. True when the window is on screen and
// painted.
bool PaintNow(QWidget* Widget, int TimeoutMs = 500);
