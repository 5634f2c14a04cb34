#include "MorseApp/Kit/QuietButton.h"

#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

namespace kestrune {

QuietButton::QuietButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFont(TypeScale::system(fontSize, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_hoverAnimation.setDuration(hoverMilliseconds);
    m_hoverAnimation.setEasingCurve(Motion::feed());
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_hover = value.toReal();
                update();
            });
}

qreal QuietButton::fillOpacity() const {
    if (!isEnabled()) {
        return 0;
    }
    return m_hover * (isDown() ? pressedFill : hoverFill);
}

QSize QuietButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * paddingX, metrics.height() + 2 * paddingY};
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

void QuietButton::setHovering(bool hovering) {
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_hoverAnimation.stop();
    const qreal target = hovering ? 1 : 0;
    if (!isVisible()) {
        m_hover = target;
        return;
    }
    m_hoverAnimation.setStartValue(m_hover);
    m_hoverAnimation.setEndValue(target);
    m_hoverAnimation.start();
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? pressedOpacity : 1);
    const QRectF bounds = rect();
    if (const qreal fill = fillOpacity(); fill > 0) {
        painter.fillPath(Painting::continuousRect(bounds, bounds.height() / 2),
                         QColor::fromRgbF(0, 0, 0, fill));
    }
    painter.setFont(font());
    painter.setPen(isEnabled() ? Theme::label() : Theme::tertiaryLabel());
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace kestrune
