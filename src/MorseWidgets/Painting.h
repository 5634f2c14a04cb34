#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kestrune {

// Drawing helpers every view shares. Main thread only (QPainter on widgets and images).
namespace Painting {

// A rounded rectangle with smoothed corners; a radius larger than half the shorter side gives a
// capsule. A radius of 0 is a plain rectangle.
QPainterPath continuousRect(const QRectF& rect, qreal radius);

// The rectangle's border drawn inside its edge: the path inset by half the line width.
QPainterPath innerBorder(const QRectF& rect, qreal radius, qreal lineWidth);

// The soft shadow a filled `shape` casts: the shape in `color`, blurred by `blurRadius` points
// (a Gaussian of standard deviation blurRadius / 2) and moved by `offset`. Nothing of the shape
// itself is drawn.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color,
                 qreal blurRadius, QPointF offset);

// A separable Gaussian blur of a premultiplied ARGB or an Alpha8 image, in place. `sigma` in
// pixels.
void blur(QImage& image, qreal sigma);

// The quiet rounded plate: `Theme::plate()` fill and a hairline border of black at 4.5 %, 0.5
// wide, inside the edge. Content drawn between `plateBackground` and `plateBorder` with the
// painter clipped to `continuousRect(rect, radius)` is cut at the rounded corners.
void plateBackground(QPainter& painter, const QRectF& rect, qreal radius);
void plateBorder(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace Painting

} // namespace kestrune
