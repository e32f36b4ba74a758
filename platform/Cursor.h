// The screen cursor (the application-wide override cursor).
#pragma once

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;

class TScreen {
public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

private:
    // Returned by Cursor(): the last value passed to SetCursor, not read back from Qt.
    TCursor FCursor = crDefault;
};

extern TScreen* const Screen;
