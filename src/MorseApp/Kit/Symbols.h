#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestrune {

// The few small symbols the places draw beside their texts, each filling (or stroking) the
// square `box` in `color`. Main thread only.
namespace Symbols {

void lock(QPainter& painter, const QRectF& box, const QColor& color);
void ear(QPainter& painter, const QRectF& box, const QColor& color);
void chevronRight(QPainter& painter, const QRectF& box, const QColor& color);
// A box with an arrow up out of it, stroked with the painter's pen.
void shareArrow(QPainter& painter, const QRectF& box);

} // namespace Symbols

// Whether views should keep still: the desktop's animation setting as Qt reports it (general
// user-interface effects off). Main thread only.
bool reducesMotion();

} // namespace kestrune
