/*
 * Draws the gear and speaker with the caller's pen, and renders any such drawing into pixmaps.
 * Drawings work in points; pixmap() sets the pixel ratio so that the same code serves each
 * resolution, and icon() bundles two of them.
 */
#include "MorseApp/Settings/SettingsSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kestrune::SettingsSymbols {

void gear(QPainter& painter, const QRectF& box) {
    const QPointF centre = box.center();
    // Half the pen width is taken off so that the stroke stays within the box.
    const qreal outer = std::min(box.width(), box.height()) / 2 - painter.pen().widthF() / 2;
    const qreal inner = outer * 0.76;
    constexpr int teeth = 8;
    QPainterPath outline;
    // Even steps are teeth and odd steps are the gaps between them. Step 0 runs from -5.625 to
    // 5.625 degrees, and the line to step 1 at 16.875 degrees forms the tooth's flank.
    for (int k = 0; k < 2 * teeth; ++k) {
        // Each tooth spans a quarter of its period at the outer radius.
        for (const qreal offset : {-0.25, 0.25}) {
            const qreal angle = (k + offset) * std::numbers::pi / teeth;
            const qreal r = k % 2 == 0 ? outer : inner;
            const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
            if (k == 0 && offset < 0) {
                outline.moveTo(point);
            } else {
                outline.lineTo(point);
            }
        }
    }
    outline.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.drawEllipse(centre, outer * 0.33, outer * 0.33);
}

// Sizes follow the box's height alone; its width is not consulted.
void speaker(QPainter& painter, const QRectF& box, int waves) {
    const qreal h = box.height();
    const qreal top = box.top();
    const qreal left = box.left();
    // The magnet and the cone, as one filled shape.
    QPainterPath body;
    body.moveTo(left, top + h * 0.34);
    body.lineTo(left + h * 0.28, top + h * 0.34);
    body.lineTo(left + h * 0.62, top);
    body.lineTo(left + h * 0.62, top + h);
    body.lineTo(left + h * 0.28, top + h * 0.66);
    body.lineTo(left, top + h * 0.66);
    body.closeSubpath();
    painter.fillPath(body, painter.pen().color());
    painter.setBrush(Qt::NoBrush);
    const QPointF mouth(left + h * 0.62, top + h / 2);
    for (int wave = 1; wave <= waves; ++wave) {
        // The radii are 0.30, 0.48 and 0.66 of the height for waves 1 to 3.
        const qreal r = h * (0.12 + 0.18 * wave);
        const QRectF arc(mouth.x() - r + h * 0.1, mouth.y() - r, 2 * r, 2 * r);
        // Qt counts arcs in sixteenths of a degree: this one runs from -45 to +45 degrees, opening
        // to the right.
        painter.drawArc(arc, -45 * 16, 90 * 16);
    }
}

QPixmap pixmap(const Drawing& draw, QSizeF size, const QColor& color, qreal ratio) {
    QPixmap picture((size * ratio).toSize());
    // Set before the painter is created, so that it draws in points; a new pixmap's pixels are
    // undefined until filled.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    draw(painter, QRectF(QPointF(0, 0), size));
    return picture;
}

QIcon icon(const Drawing& draw, QSizeF size, const QColor& color) {
    QIcon made;
    for (const qreal ratio : {1.0, 2.0}) {
        made.addPixmap(pixmap(draw, size, color, ratio));
    }
    return made;
}

} // namespace kestrune::SettingsSymbols
