#include "MorseApp/Kit/GlassSheet.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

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

QImage GlassSheet::drawnShadows(QSize size, qreal cornerRadius, qreal pixelRatio) {
    QImage shadows((QSizeF(size) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadows.setDevicePixelRatio(pixelRatio);
    shadows.fill(Qt::transparent);
    const QRectF sheet = QRectF(QRect(QPoint(0, 0), size).marginsRemoved(shadowMargins));
    if (sheet.isEmpty()) {
        return shadows;
    }
    const QPainterPath shape = Painting::continuousRect(sheet, cornerRadius);
    QPainter painter(&shadows);
    // The soft one was added last, so it lies lowest.
    for (const Shadow& shadow : {ambientShadow, contactShadow}) {
        Painting::paintShadow(painter, shape, shadowColor(shadow), shadow.blurRadius,
                              QPointF(0, shadow.offsetY));
    }
    return shadows;
}

QImage GlassSheet::stitchedShadows(QSize size, qreal cornerRadius, qreal pixelRatio) {
    // The small sheet's middle row and column lie beyond the reach of its corners' curves and of
    // its far edges, blur and offset included: there every sheet's shadows are the same along a
    // side.
    const qreal reach =
        std::ceil(3 * std::max(ambientShadow.blurRadius, contactShadow.blurRadius) / 2 +
                  std::max(ambientShadow.offsetY, contactShadow.offsetY)) +
        2;
    const int side = static_cast<int>(std::ceil(2 * (cornerRadius + reach))) + 2;
    const QSize small = QSize(side, side).grownBy(shadowMargins);
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize();
    const QSize smallPixels = (QSizeF(small) * pixelRatio).toSize();
    if (pixels.width() < smallPixels.width() || pixels.height() < smallPixels.height()) {
        return drawnShadows(size, cornerRadius, pixelRatio);
    }
    // A handful of corner radii and ratios in a run; each small sheet is a few dozen kB.
    static std::map<std::pair<qreal, qreal>, QImage> smallSheets;
    auto found = smallSheets.find({cornerRadius, pixelRatio});
    if (found == smallSheets.end()) {
        if (smallSheets.size() >= 16) {
            smallSheets.clear();
        }
        found = smallSheets
                    .emplace(std::pair(cornerRadius, pixelRatio),
                             drawnShadows(small, cornerRadius, pixelRatio))
                    .first;
    }
    QImage from = found->second;
    from.setDevicePixelRatio(1);
    const int midX = static_cast<int>((shadowMargins.left() + side / 2.0) * pixelRatio);
    const int midY = static_cast<int>((shadowMargins.top() + side / 2.0) * pixelRatio);
    const int rightWidth = from.width() - midX - 1;
    const int bottomHeight = from.height() - midY - 1;
    // Source and target spans along one axis: the near part, the middle stretched, the far part.
    struct Span {
        int from, fromLength, to, toLength;
    };
    const std::array<Span, 3> columns{
        {{0, midX, 0, midX},
         {midX, 1, midX, pixels.width() - midX - rightWidth},
         {midX + 1, rightWidth, pixels.width() - rightWidth, rightWidth}}};
    const std::array<Span, 3> rows{
        {{0, midY, 0, midY},
         {midY, 1, midY, pixels.height() - midY - bottomHeight},
         {midY + 1, bottomHeight, pixels.height() - bottomHeight, bottomHeight}}};
    QImage shadows(pixels, QImage::Format_ARGB32_Premultiplied);
    shadows.fill(Qt::transparent);
    {
        QPainter painter(&shadows);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const Span& row : rows) {
            for (const Span& column : columns) {
                if (column.toLength > 0 && row.toLength > 0) {
                    painter.drawImage(
                        QRect(column.to, row.to, column.toLength, row.toLength), from,
                        QRect(column.from, row.from, column.fromLength, row.fromLength));
                }
            }
        }
    }
    shadows.setDevicePixelRatio(pixelRatio);
    return shadows;
}

const QImage& GlassSheet::shadows(qreal pixelRatio) {
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    if (m_shadows.size() != pixels || m_shadows.devicePixelRatio() != pixelRatio) {
        m_shadows = stitchedShadows(size(), m_cornerRadius, pixelRatio);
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
