// Where a form stands and how its border behaves: centring on the main form or the screen, and
// the single fixed border of the programs' dialogs and main windows.
#pragma once

class QWidget;

// Left or top edge of a window of size `inner` centred over one at `outerPos` of size `outer`
// (integer division toward zero).
int CentredEdge(int outerPos, int outer, int inner);

// Centres a window over the application's main form, outer frames included (dialogs created
// without an owner, the wait window).
void CentreOnMainForm(QWidget* window);

// Centres a window on the primary screen's available area, by its client size.
void CentreOnScreen(QWidget* window);

// The border icons a single fixed border offers besides the close box.
enum class TBorderIcons { SystemMenu, SystemMenuMinimise };

// A single, fixed border: title bar, the icons given and the close box, no maximise box, and the
// window held at its present size. Call once the form has its design's size.
void SetFixedBorder(QWidget* window, TBorderIcons icons);
