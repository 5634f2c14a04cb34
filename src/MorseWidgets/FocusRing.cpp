/*
 * Strokes focus rings as unfilled outlines inside a shape's edge. The public overloads supply the
 * colour and width and end in one private routine, which saves and restores the painter so that
 * callers keep their pen and brush.
 */
#include "MorseWidgets/FocusRing.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>

#include <algorithm>

namespace kestrune::FocusRing {

namespace {

void paint(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color,
           qreal lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Painting::innerBorder(rect, radius, lineWidth));
    painter.restore();
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    paint(painter, rect, radius, color, width);
}

void paint(QPainter& painter, const QRectF& rect, qreal radius) {
    paint(painter, rect, radius, Theme::accent());
}

void paintOnDark(QPainter& painter, const QRectF& rect, qreal radius) {
    paint(painter, rect, radius);
    // The second ring starts where the first ends: a radius of 8 becomes 6, and one below 2 stops
    // at 0 instead of going negative.
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    paint(painter, inner, std::max<qreal>(0, radius - width), Qt::white, innerWidth);
}

} // namespace kestrune::FocusRing
