/*
 * Draws small icons as vector shapes laid out in fractions of the box they are given, so that they
 * scale with it, and reports whether interface effects are off. The lock, ear and chevron set up
 * their own pen and restore the painter afterwards; the share arrow draws with whatever pen, brush
 * and render hints the caller has set.
 */
#include "MorseApp/Kit/Symbols.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace kestrune {

namespace Symbols {

void lock(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width();
    // In a 100 x 100 box the body spans x 12 to 88 and y 45 to 100.
    const QRectF body(box.left() + 0.12 * w, box.top() + 0.45 * box.height(), 0.76 * w,
                      0.55 * box.height());
    QPainterPath fill;
    fill.addRoundedRect(body, 0.12 * w, 0.12 * w);
    painter.fillPath(fill, color);
    // The floor of 1 takes over in boxes narrower than about 7, where the stroke would grow too
    // thin to see.
    QPen pen(color, std::max(1.0, 0.14 * w));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF shackle(box.left() + 0.26 * w, box.top() + 0.05 * box.height(), 0.48 * w,
                         0.7 * box.height());
    QPainterPath arc;
    // Up the left leg, over the top and down the right leg to the body. In a 100 x 100 box the
    // legs stand at x 26 and 74, and the curve runs from y 29 up to 5 and back.
    arc.moveTo(shackle.left(), body.top());
    arc.lineTo(shackle.left(), shackle.top() + shackle.width() / 2);
    // Starts at the left end (180 degrees) and sweeps clockwise over the top. The arc's square is
    // as wide as the shackle, so the curve begins exactly where the leg ends.
    arc.arcTo(QRectF(shackle.left(), shackle.top(), shackle.width(), shackle.width()), 180, -180);
    arc.lineTo(shackle.right(), body.top());
    painter.drawPath(arc);
    painter.restore();
}

void ear(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPen pen(color, std::max(1.0, 0.11 * w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Stroke only: a brush would also fill the open outline, closing it from end to start.
    painter.setBrush(Qt::NoBrush);
    // The outer rim: up over the top and down the back to the lobe.
    QPainterPath rim;
    rim.moveTo(x + 0.22 * w, y + 0.42 * h);
    // The control points near and just above the box's top only pull the curve; halfway along, it
    // lies about 0.11 h below that edge. Each further segment starts where the last one ended.
    rim.cubicTo(x + 0.18 * w, y + 0.02 * h, x + 0.86 * w, y - 0.02 * h, x + 0.8 * w, y + 0.45 * h);
    rim.cubicTo(x + 0.76 * w, y + 0.66 * h, x + 0.56 * w, y + 0.68 * h, x + 0.54 * w, y + 0.84 * h);
    rim.cubicTo(x + 0.5 * w, y + 1.0 * h, x + 0.3 * w, y + 0.98 * h, x + 0.26 * w, y + 0.86 * h);
    painter.drawPath(rim);
    // The inner fold.
    QPainterPath fold;
    // Runs from 0.4 w to about 0.62 w, inside the rim's sides at 0.22 w and 0.8 w.
    fold.moveTo(x + 0.4 * w, y + 0.44 * h);
    fold.cubicTo(x + 0.38 * w, y + 0.22 * h, x + 0.64 * w, y + 0.2 * h, x + 0.62 * w, y + 0.42 * h);
    fold.cubicTo(x + 0.6 * w, y + 0.52 * h, x + 0.5 * w, y + 0.52 * h, x + 0.5 * w, y + 0.6 * h);
    painter.drawPath(fold);
    painter.restore();
}

void chevronRight(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The floor of 1.5 applies to boxes narrower than about 9.4.
    QPen pen(color, std::max(1.5, 0.16 * box.width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const qreal cx = box.center().x();
    QPainterPath path;
    // The two arms mirror each other about the box's middle height, with the tip 0.2 of the width
    // right of centre.
    path.moveTo(cx - 0.2 * box.width(), box.top() + 0.12 * box.height());
    path.lineTo(cx + 0.2 * box.width(), box.center().y());
    path.lineTo(cx - 0.2 * box.width(), box.bottom() - 0.12 * box.height());
    painter.drawPath(path);
    painter.restore();
}

void shareArrow(QPainter& p, const QRectF& b) {
    // Heights are also measured in widths, from the top or bottom edge, so in a taller box the
    // arrow keeps its shape and only the tray's sides lengthen.
    const qreal s = b.width();
    const qreal cx = b.center().x();
    QPainterPath box;
    // The tray's outline is left open by 0.28 s at the top for the shaft: in a box 20 wide, from x
    // 7.2 to 12.8.
    box.moveTo(cx - 0.14 * s, b.top() + 0.4 * s);
    box.lineTo(b.left() + 0.2 * s, b.top() + 0.4 * s);
    box.lineTo(b.left() + 0.2 * s, b.bottom() - 0.04 * s);
    box.lineTo(b.right() - 0.2 * s, b.bottom() - 0.04 * s);
    box.lineTo(b.right() - 0.2 * s, b.top() + 0.4 * s);
    box.lineTo(cx + 0.14 * s, b.top() + 0.4 * s);
    p.drawPath(box);
    p.drawLine(QPointF(cx, b.top() + 0.04 * s), QPointF(cx, b.top() + 0.64 * s));
    p.drawLine(QPointF(cx - 0.16 * s, b.top() + 0.2 * s), QPointF(cx, b.top() + 0.04 * s));
    p.drawLine(QPointF(cx + 0.16 * s, b.top() + 0.2 * s), QPointF(cx, b.top() + 0.04 * s));
}

} // namespace Symbols

bool reducesMotion() {
    // Asked afresh on each call, so a changed setting shows at the next one.
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

} // namespace kestrune
