/*
 * Draws a filled disc with a check mark stroked over it, all scaled from the model's one size.
 */
#include "MorseApp/Kit/AccentCheck.h"

#include "MorseApp/Kit/TapePrint.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace kestrune {

QSize AccentCheck::sizeHint() const {
    const int side = TapePrint::wholePoints(model().size);
    return {side, side};
}

void AccentCheck::paint(QPainter& painter, QSizeF size, const Model& model) {
    const double d = model.size;
    // Written as !(d > 0) so that NaN is refused along with zero and negative sizes.
    if (!(d > 0) || !std::isfinite(d)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the disc's top left corner: a 20 point disc in a 30 by 24 area starts at
    // (5, 2).
    painter.translate((size.width() - d) / 2, (size.height() - d) / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawEllipse(QRectF(0, 0, d, d));

    QPainterPath check(QPointF(checkStartX * d, checkStartY * d));
    check.lineTo(checkCornerX * d, checkCornerY * d);
    check.lineTo(checkEndX * d, checkEndY * d);
    painter.strokePath(
        check, QPen(Qt::white, checkStroke * d, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

} // namespace kestrune
