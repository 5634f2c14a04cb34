/*
 * Draws a capsule switch by hand on top of QAbstractButton, which supplies the checked, pressed
 * and focus state that paintEvent reads afresh on each paint. The size hint leaves a margin around
 * the track, and the focus ring is drawn in that margin.
 */
#include "MorseApp/Settings/SwitchButton.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>

namespace kestrune {

namespace {

constexpr int focusRing = 3; // points around the track, room for the focus ring

} // namespace

SwitchButton::SwitchButton(const QString& name, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// The ring's path lies 2 points outside the track and its 2-point pen reaches 1 point further, so
// a margin of 3 keeps it unclipped: 32 + 6 by 18 + 6 gives 38 x 24.
QSize SwitchButton::sizeHint() const {
    return {trackWidth + 2 * focusRing, trackHeight + 2 * focusRing};
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth,
                       trackHeight);
    const qreal radius = trackHeight / 2.0;
    if (hasFocus()) {
        QPen ring(Theme::accent(), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Painting::continuousRect(track.adjusted(-2, -2, 2, 2), radius + 2));
    }
    // Drops the ring's pen, which would otherwise outline the knob's ellipse.
    painter.setPen(Qt::NoPen);
    painter.fillPath(Painting::continuousRect(track, radius),
                     isChecked() ? Theme::accent() : palette().color(QPalette::Mid));
    if (isDown()) {
        painter.fillPath(Painting::continuousRect(track, radius), Theme::hairline());
    }
    const qreal knob = trackHeight - 2 * knobInset;
    // In a 38-point widget the track spans 3 to 35 and the knob is 14 wide, so it starts at 19
    // when on and at 5 when off.
    const qreal x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF disc(x, track.top() + knobInset, knob, knob);
    Painting::paintShadow(painter, QPainterPath([&] {
                              QPainterPath path;
                              path.addEllipse(disc);
                              return path;
                          }()),
                          Theme::hairline(), 1.0, QPointF(0, 0.5));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(disc);
}

} // namespace kestrune
