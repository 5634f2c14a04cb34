/*
 * Paints the sheet in layers: the shadow image, the translucent fill, the highlight at the top
 * and, when asked for, the focus ring. The shadows are kept in one image that is dropped when the
 * radius or size changes and made again at the next paint. All layers but the shadows are placed
 * by sheetRect(), the widget less its shadow margins.
 */
#include "MorseApp/Kit/GlassSheet.h"

#include "MorseApp/Kit/SheetShadows.h"
#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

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
    // shadows() compares only size and pixel ratio, so an image with the old radius would pass its
    // check if it were kept.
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
    // A widget of 232 by 132 points at ratio 1.5 needs an image of 348 by 198 pixels.
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    if (m_shadows.size() != pixels || m_shadows.devicePixelRatio() != pixelRatio) {
        m_shadows = SheetShadows::mainThread().stitched(size(), {m_cornerRadius, pixelRatio});
    }
    return m_shadows;
}

void GlassSheet::paintEvent(QPaintEvent*) {
    const QRectF sheet(sheetRect());
    // The margins take 32 points each way, so a widget no wider or no higher than that has no
    // sheet to draw.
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
        // The focus ring goes all round the sheet, so the clip has to end first.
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
