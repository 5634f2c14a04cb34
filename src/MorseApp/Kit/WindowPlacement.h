#pragma once

#include <QRect>

class QWidget;

namespace kestrune {

// Where a window opens on a screen. Frames are window frames (decorations included, once the
// window has them) in Qt's screen coordinates, y growing downward. A window's title bar is how
// the user moves it, so its top is always kept on the screen, even when the window is larger
// than the screen (a small screen at a large scale factor). Pure but for centre(); main thread.
namespace WindowPlacement {

// The frame moved, never resized, to lie inside `visible`. A frame wider than `visible` starts at
// its left edge; one taller than `visible` starts at its top, its bottom hanging out below.
QRect clamp(const QRect& frame, const QRect& visible);

// The frame centred in `visible`, then clamped into it.
QRect centred(const QRect& frame, const QRect& visible);

// Moves `window` to centred() on the primary screen's available area.
void centre(QWidget& window);

} // namespace WindowPlacement

} // namespace kestrune
