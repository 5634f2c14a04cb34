#include "MorseApp/Kit/GlassSheet.h"

#include "MorseApp/Kit/FocusRing.h"
#include "MorseApp/Kit/Painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// A shadow is cast by what is drawn, so a fill at 85 % casts 85 % of the shadow's colour; and
// it lies under the fill, where it shows through.
QColor shadowColor(const GlassSheet::Shadow& shadow) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(shadow.opacity * GlassSheet::fillOpacity));
}

} // namespace

GlassSheet::GlassSheet(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(std::isfinite(cornerRadius) ? std::max(cornerRadius, 0.0) : 0.0) {
    setContentsMargins(shadowMargins);
}

void GlassSheet::setCornerRadius(qreal radius) {
    radius = std::isfinite(radius) ? std::max(radius, 0.0) : 0.0;
    if (radius == m_cornerRadius) {
        return;
    }
    m_cornerRadius = radius;
    m_shadows = {};
    update();
}

QRect GlassSheet::sheetRect() const {
    return rect().marginsRemoved(shadowMargins);
}

void GlassSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_shadows = {};
}

const QImage& GlassSheet::shadows(qreal pixelRatio) {
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    if (m_shadows.size() == pixels && m_shadows.devicePixelRatio() == pixelRatio) {
        return m_shadows;
    }
    m_shadows = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_shadows.setDevicePixelRatio(pixelRatio);
    m_shadows.fill(Qt::transparent);
    const QPainterPath shape = Painting::continuousRect(QRectF(sheetRect()), m_cornerRadius);
    QPainter painter(&m_shadows);
    // The soft one was added last, so it lies lowest.
    for (const Shadow& shadow : {ambientShadow, contactShadow}) {
        Painting::paintShadow(painter, shape, shadowColor(shadow), shadow.blurRadius,
                              QPointF(0, shadow.offsetY));
    }
    return m_shadows;
}

void GlassSheet::paintEvent(QPaintEvent*) {
    const QRectF sheet(sheetRect());
    if (sheet.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), shadows(devicePixelRatioF()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::continuousRect(sheet, m_cornerRadius),
                     QColor::fromRgbF(1, 1, 1, static_cast<float>(fillOpacity)));
    if (m_cornerRadius > 0) {
        // Only the top edge and the upper part of the top corners catch the light.
        painter.setClipRect(QRectF(sheet.left(), sheet.top(), sheet.width(), m_cornerRadius));
        painter.setPen(QPen(Qt::white, highlightWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Painting::innerBorder(sheet, m_cornerRadius, highlightWidth));
        painter.setClipping(false);
    }
    if (m_focusRing) {
        FocusRing::paint(painter, sheet, m_cornerRadius);
    }
}

void GlassSheet::setFocusRingShown(bool shown) {
    if (shown != m_focusRing) {
        m_focusRing = shown;
        update();
    }
}

} // namespace kestrune
