#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace kestrune {

// The Type Anywhere glyph: a dot and a dash on an 18-point square, for the tray item and the
// settings tab.
namespace StatusGlyph {
inline constexpr int side = 18; // points
// The glyph in `color` at `ratio` pixels per point; a halo of `halo` keeps it visible on a
// panel of any shade.
QPixmap pixmap(const QColor& color, qreal ratio, const QColor& halo = Qt::transparent);
// The icon at 1x and 2x: black, marked as a mask for themes that tint icons; for a tray, with a
// white halo.
QIcon image(bool forTray = false);
// The icon in one colour, for the settings window's tab.
QIcon tinted(const QColor& color);
} // namespace StatusGlyph

} // namespace kestrune
