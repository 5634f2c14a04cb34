/*
 * Draws a capsule button from two animated numbers, m_hover and m_spin. Enter and leave events go
 * through setHovering(), which runs the hover towards 1 or 0, and setWorking() starts or stops the
 * endless spin; every animation step stores its value and asks for a repaint. paintEvent() lays
 * the capsule first, which also sets the painter's opacity, then puts either the spinner or the
 * title on it. The title's placing comes from titleText(), which texts() uses too, so what is
 * reported matches what is drawn.
 */
#include "MorseApp/Kit/QuietButton.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/ReturnKey.h"
#include "MorseWidgets/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace kestrune {

QuietButton::QuietButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFont(TypeScale::system(fontSize, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    // At its size where there is room; narrower, down to its least padding, where there is not.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_hoverAnimation.setDuration(hoverMilliseconds);
    m_hoverAnimation.setEasingCurve(Motion::feed());
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_hover = value.toReal();
                update();
            });
    m_spinAnimation.setStartValue(0.0);
    m_spinAnimation.setEndValue(360.0);
    m_spinAnimation.setDuration(900);
    // A loop count of -1 repeats until stop(), so setWorking(false) has to end it.
    m_spinAnimation.setLoopCount(-1);
    connect(&m_spinAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_spin = value.toReal();
                update();
            });
}

void QuietButton::setWorking(bool working) {
    // Asking for the same state again returns here, so a turning spinner is not disturbed.
    if (working == m_working) {
        return;
    }
    m_working = working;
    if (working) {
        m_spinAnimation.start();
    } else {
        m_spinAnimation.stop();
        m_spin = 0;
    }
    update();
}

void QuietButton::paintSpinner(QPainter& painter) const {
    constexpr qreal side = 12;
    const QPointF centre = QRectF(rect()).center();
    QPen pen(isEnabled() ? Theme::label() : Theme::tertiaryLabel(), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // Three quarters of a circle, turning clockwise.
    painter.drawArc(box, static_cast<int>(-m_spin * 16), 270 * 16);
    painter.restore();
}

qreal QuietButton::fillOpacity() const {
    if (!isEnabled()) {
        return 0;
    }
    // The hover scales both fills, so a press from the keyboard with the pointer elsewhere darkens
    // nothing; half way through the hover, unpressed, the result is 0.025.
    return m_hover * (isDown() ? pressedFill : hoverFill);
}

QSize QuietButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

QSize QuietButton::minimumSizeHint() const {
    // Twelve pixels narrower than the size hint: 2 × (10 - 4).
    return sizeHint() - QSize(2 * (paddingX - leastPaddingX), 0);
}

void QuietButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QPushButton::enterEvent(event);
}

void QuietButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QPushButton::leaveEvent(event);
}

void QuietButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QPushButton::changeEvent(event);
}

void QuietButton::keyPressEvent(QKeyEvent* event) {
    if (!ReturnKey::clicks(*this, *event)) {
        QPushButton::keyPressEvent(event);
    }
}

void QuietButton::setHovering(bool hovering) {
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    // Stopped before the visibility check, so a running animation can't overwrite the value set
    // for a hidden button.
    m_hoverAnimation.stop();
    const qreal target = hovering ? 1 : 0;
    if (!isVisible()) {
        m_hover = target;
        return;
    }
    // Starts from the value drawn now, so a pointer that leaves at 0.4 fades from 0.4 without a
    // jump.
    m_hoverAnimation.setStartValue(m_hover);
    m_hoverAnimation.setEndValue(target);
    m_hoverAnimation.start();
}

QRectF QuietButton::paintCapsule(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? pressedOpacity : 1);
    const QRectF bounds = rect();
    if (const qreal fill = fillOpacity(); fill > 0) {
        painter.fillPath(Painting::continuousRect(bounds, bounds.height() / 2),
                         QColor::fromRgbF(0, 0, 0, fill));
    }
    if (hasFocus()) {
        FocusRing::paint(painter, bounds, bounds.height() / 2);
    }
    return bounds;
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = paintCapsule(painter);
    painter.setFont(font());
    if (m_working) {
        paintSpinner(painter);
        return;
    }
    painter.setPen(isEnabled() ? Theme::label() : Theme::tertiaryLabel());
    const DrawnText title = titleText(bounds);
    painter.setFont(title.font);
    painter.drawText(title.room, Qt::AlignCenter | Qt::TextSingleLine, title.text);
}

DrawnText QuietButton::titleText(const QRectF& bounds) const {
    return DrawnText::placed(text(), font(), bounds, Qt::AlignCenter);
}

std::vector<DrawnText> QuietButton::texts() const {
    if (m_working || text().isEmpty()) {
        return {};
    }
    return {titleText(QRectF(rect()))};
}

} // namespace kestrune
