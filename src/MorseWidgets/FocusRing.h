#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestrune {

// The ring that shows which control has the keyboard's focus, on the controls Tab reaches: a
// line `width` wide inside the edge of the control's shape, in the accent, or in `color` where
// the control is filled with the accent itself. Main thread only.
namespace FocusRing {

inline constexpr qreal width = 2;

void paint(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
void paint(QPainter& painter, const QRectF& rect, qreal radius);
// On a dark fill the accent alone barely shows: the ring in the accent at the edge, where it
// meets the light background, and a white line `innerWidth` wide just inside it on the fill.
inline constexpr qreal innerWidth = 1.5;
void paintOnDark(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace FocusRing

} // namespace kestrune
