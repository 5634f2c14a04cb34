#pragma once

#include <QRect>

#include <optional>

class QWidget;

namespace kestrune {

// Where the Settings window opens: beside the main window when it would hide the main window's
// upper part, where the machine is. Frames are window frames (decorations included) in Qt's
// screen coordinates, y growing downward, so the main window's upper part is the band from its
// top edge down. Pure but for place(); main thread.
namespace SettingsPlacement {

// The share of the main window's height, from its top, that should stay in sight.
inline constexpr double bandShare = 0.62;
// A window that hides at most this share of the band stays where it is.
inline constexpr double coverLimit = 0.2;
// Points between the two windows when the Settings window moves beside the main window.
inline constexpr int gap = 12;

// The upper part of the main window: its full width, from its top edge down by bandShare of its
// height rounded to whole points (halves away from zero).
QRect band(const QRect& main);

// The share of `band` that `frame` hides: 0 when they do not meet, or when the band is empty.
double cover(const QRect& frame, const QRect& band);

// The frame the Settings window takes beside the main window, or none when it stays where it is:
// it hides no more than coverLimit of the band (or the band is empty). Otherwise the side beside
// the main window, tops level, clamped into the visible frame, whose clamped frame hides the
// band less (the right one on a tie), provided that one hides at most coverLimit; when both
// hide more, the window is centred in the visible frame, clamped too (WindowPlacement::clamp),
// so that its top is on the screen even when it is taller than the screen.
std::optional<QRect> placed(const QRect& settings, const QRect& main, const QRect& visible);

// Moves `window` to placed() of the two windows' frames; leaves it alone when that is none.
// `visible` is the available geometry of the screen that holds the main window.
void place(QWidget& window, const QWidget& main, const QRect& visible);

} // namespace SettingsPlacement

} // namespace kestrune
