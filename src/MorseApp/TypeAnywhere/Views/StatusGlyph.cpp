/*
 * Draws the dot and dash once per requested scale and colour, and gathers the 1x and 2x pictures
 * into icons. Each drawing goes onto a fresh transparent pixmap, the halo first and the fill over
 * it.
 */
#include "MorseApp/TypeAnywhere/Views/StatusGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune::StatusGlyph {

namespace {

// The dot and the dash, y down; the dash starts 2.4 points right of the dot on its bottom line.
QPainterPath shape() {
    QPainterPath path;
    path.addEllipse(QRectF(2.2, 7.4, 3.2, 3.2));
    path.addRoundedRect(QRectF(7.8, 7.4, 8.0, 3.2), 1.6, 1.6);
    return path;
}

} // namespace

QPixmap pixmap(const QColor& color, qreal ratio, const QColor& halo) {
    // At ratio 2 this is 36 by 36 pixels, and the device pixel ratio below keeps the drawing in
    // points.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (halo.alpha() > 0) {
        // The 2-point pen reaches 1 point beyond the shapes, from x 1.2 to 16.8, within the
        // 18-point side.
        painter.strokePath(shape(), QPen(halo, 2.0));
    }
    painter.fillPath(shape(), color);
    return pixmap;
}

QIcon image(bool forTray) {
    const QColor halo = forTray ? QColor(Qt::white) : QColor(Qt::transparent);
    QIcon icon;
    icon.addPixmap(pixmap(Qt::black, 1, halo));
    icon.addPixmap(pixmap(Qt::black, 2, halo));
    icon.setIsMask(!forTray);
    return icon;
}

QIcon tinted(const QColor& color) {
    QIcon icon;
    icon.addPixmap(pixmap(color, 1));
    icon.addPixmap(pixmap(color, 2));
    return icon;
}

} // namespace kestrune::StatusGlyph
