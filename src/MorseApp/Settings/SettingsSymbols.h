#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include <functional>

class QPainter;

namespace kestrune {

// The few pictures of the Settings window, drawn rather than taken from an icon theme so that
// they look the same on every desktop. Main thread only.
namespace SettingsSymbols {

using Drawing = std::function<void(QPainter&, const QRectF& box)>;

// A gear of eight teeth, in lines, filling the box: the General tab.
void gear(QPainter& painter, const QRectF& box);
// A speaker, filled, with `waves` (0 to 3) sound waves in lines to its trailing side; its height
// fills the box, and it is 0.7 (no waves) to 1.5 (three) times as wide as high.
void speaker(QPainter& painter, const QRectF& box, int waves);

// The drawing in `color` on a transparent `size` in points, at `ratio` pixels per point.
QPixmap pixmap(const Drawing& draw, QSizeF size, const QColor& color, qreal ratio);
// The same at 1× and 2×, for a tab's toolbar button.
QIcon icon(const Drawing& draw, QSizeF size, const QColor& color);

} // namespace SettingsSymbols

} // namespace kestrune
