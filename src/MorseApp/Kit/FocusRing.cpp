/*
 * Strokes a focus ring along the edge of a rounded rectangle, with the accent colour unless
 * another is given.
 */
#include "MorseApp/Kit/FocusRing.h"

#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/Theme.h"

#include <QPainter>

namespace kestrune::FocusRing {

void paint(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    // Render hint, pen and brush all change here, so the caller's painter state is saved and
    // restored.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Painting::innerBorder(rect, radius, width));
    painter.restore();
}

void paint(QPainter& painter, const QRectF& rect, qreal radius) {
    paint(painter, rect, radius, Theme::accent());
}

} // namespace kestrune::FocusRing
