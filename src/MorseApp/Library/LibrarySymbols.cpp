/*
 * Draws the Library's symbols as line art that scales with its box. paint() sets up the pen,
 * clears the brush and picks a drawing function; pixmap() runs the same path on a transparent
 * picture. The functions in the unnamed namespace place their points as fractions of the box's
 * width, so they count on the square that paint() gives them and on its pen.
 */
#include "MorseApp/Library/LibrarySymbols.h"

#include "MorseApp/Kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrune::LibrarySymbols {

namespace {

// The largest centred square, which keeps a symbol from being stretched: a box of 20 by 12 gives a
// square of 12 that starts 4 from the left.
QRectF square(const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    return {box.center().x() - side / 2, box.center().y() - side / 2, side, side};
}

void trash(QPainter& p, const QRectF& b) {
    const qreal s = b.width();
    const qreal left = b.left() + 0.22 * s;
    const qreal right = b.right() - 0.22 * s;
    const qreal top = b.top() + 0.28 * s;
    const qreal bottom = b.bottom() - 0.06 * s;
    // The path stays open at the top because the lid's line, drawn next, closes it. With a side of
    // 100 the can narrows from 22..78 at the top to 27..73 at the bottom.
    QPainterPath can;
    can.moveTo(left, top);
    can.lineTo(left + 0.05 * s, bottom);
    can.lineTo(right - 0.05 * s, bottom);
    can.lineTo(right, top);
    p.drawPath(can);
    p.drawLine(QPointF(b.left() + 0.1 * s, top), QPointF(b.right() - 0.1 * s, top));
    p.drawLine(QPointF(b.left() + 0.38 * s, top), QPointF(b.left() + 0.38 * s, b.top() + 0.12 * s));
    p.drawLine(QPointF(b.left() + 0.38 * s, b.top() + 0.12 * s),
               QPointF(b.right() - 0.38 * s, b.top() + 0.12 * s));
    p.drawLine(QPointF(b.right() - 0.38 * s, b.top() + 0.12 * s),
               QPointF(b.right() - 0.38 * s, top));
    for (const qreal x : {0.42, 0.58}) {
        p.drawLine(QPointF(b.left() + x * s, top + 0.16 * s),
                   QPointF(b.left() + x * s, bottom - 0.12 * s));
    }
}

void message(QPainter& p, const QRectF& b) {
    const qreal s = b.width();
    const QRectF bubble(b.left() + 0.06 * s, b.top() + 0.1 * s, 0.88 * s, 0.64 * s);
    QPainterPath path;
    path.addRoundedRect(bubble, 0.18 * s, 0.18 * s);
    QPainterPath tail;
    // The tail starts slightly inside the bubble, at 72 against a lower edge of 74 for a side of
    // 100. This overlap lets united() merge both into one outline without a line across the joint.
    tail.moveTo(b.left() + 0.26 * s, bubble.bottom() - 0.02 * s);
    tail.lineTo(b.left() + 0.2 * s, b.bottom() - 0.06 * s);
    tail.lineTo(b.left() + 0.44 * s, bubble.bottom() - 0.02 * s);
    p.drawPath(path.united(tail).simplified());
    p.drawLine(QPointF(bubble.left() + 0.18 * s, bubble.top() + 0.22 * s),
               QPointF(bubble.right() - 0.18 * s, bubble.top() + 0.22 * s));
    p.drawLine(QPointF(bubble.left() + 0.18 * s, bubble.top() + 0.42 * s),
               QPointF(bubble.right() - 0.32 * s, bubble.top() + 0.42 * s));
}

void transcript(QPainter& p, const QRectF& b) {
    const qreal s = b.width();
    const QRectF frame(b.left() + 0.04 * s, b.top() + 0.2 * s, 0.92 * s, 0.6 * s);
    p.drawRoundedRect(frame, 0.14 * s, 0.14 * s);
    // The colour is read before the pen is switched off, since setPen(Qt::NoPen) replaces the pen
    // and its colour. Without a pen the dots keep their exact radius.
    const QBrush brush(p.pen().color());
    p.save();
    p.setBrush(brush);
    p.setPen(Qt::NoPen);
    for (const qreal x : {0.3, 0.5, 0.7}) {
        p.drawEllipse(QPointF(b.left() + x * s, frame.center().y()), 0.07 * s, 0.07 * s);
    }
    p.restore();
}

void unreadable(QPainter& p, const QRectF& b) {
    const qreal s = b.width();
    p.drawEllipse(b.adjusted(0.06 * s, 0.06 * s, -0.06 * s, -0.06 * s));
    const qreal cx = b.center().x();
    // The stroke ends at 0.56 and the dot begins at 0.72 - 0.06 = 0.66 of the side, which leaves
    // room for the round cap between them.
    p.drawLine(QPointF(cx, b.top() + 0.26 * s), QPointF(cx, b.top() + 0.56 * s));
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(cx, b.top() + 0.72 * s), 0.06 * s, 0.06 * s);
    p.restore();
}

} // namespace

void paint(QPainter& painter, const QRectF& box, Symbol symbol, const QColor& color) {
    const QRectF b = square(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is a twelfth of the side but never thinner than 1: a side of 24 gives 2, a side of
    // 9.5 gives 1.
    QPen pen(color, std::max<qreal>(1.0, b.width() / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Without this, a brush left on the painter would fill the outlines.
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::trash:
        trash(painter, b);
        break;
    case Symbol::share:
        Symbols::shareArrow(painter, b);
        break;
    case Symbol::message:
        message(painter, b);
        break;
    case Symbol::transcript:
        transcript(painter, b);
        break;
    case Symbol::unreadable:
        unreadable(painter, b);
        break;
    }
    painter.restore();
}

QPixmap pixmap(Symbol symbol, qreal side, const QColor& color, qreal ratio) {
    // At least one pixel, so that a tiny side still gives a picture that can be painted on. A side
    // of 11 at ratio 1.5 is 16.5, rounded to 17.
    const int pixels = std::max(1, qRound(side * ratio));
    QPixmap picture(pixels, pixels);
    // With the ratio set before painting starts, the painter works in points, so the box below is
    // `side` wide and not `pixels`.
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, QRectF(0, 0, side, side), symbol, color);
    return picture;
}

} // namespace kestrune::LibrarySymbols
