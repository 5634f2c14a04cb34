#pragma once

#include <QColor>

#include <cstdint>

namespace kestrune {

// Gives an X window a background colour, which the X server paints at once wherever the window
// grows, until the application's own picture at the new size comes. Qt leaves its windows
// without one, so a grown window shows black there: for seconds where a picture takes that long
// (the machine's at a ratio of 2 on software GL). Does nothing on another platform than xcb or
// for no window. Main thread only.
void setX11WindowBackground(std::uintptr_t window, const QColor& color);

} // namespace kestrune
