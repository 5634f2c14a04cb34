#include "MorseApp/Kit/SheetShadows.h"

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseWidgets/Painting.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrune {

namespace {

// A shadow is cast by what is drawn, so a fill at 85 % casts 85 % of the shadow's colour; and
// it lies under the fill, where it shows through.
QColor shadowColor(const GlassSheet::Shadow& shadow) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(shadow.opacity * GlassSheet::fillOpacity));
}

} // namespace

SheetShadows& SheetShadows::mainThread() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static SheetShadows shadows;
    return shadows;
}

QImage SheetShadows::drawn(QSize size, Key key) {
    const qreal pixelRatio = key.pixelRatio;
    QImage shadows((QSizeF(size) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadows.setDevicePixelRatio(pixelRatio);
    shadows.fill(Qt::transparent);
    const QRectF sheet =
        QRectF(QRect(QPoint(0, 0), size).marginsRemoved(GlassSheet::shadowMargins));
    if (sheet.isEmpty()) {
        return shadows;
    }
    const QPainterPath shape = Painting::continuousRect(sheet, key.cornerRadius);
    QPainter painter(&shadows);
    // The soft one was added last, so it lies lowest.
    for (const GlassSheet::Shadow& shadow :
         {GlassSheet::ambientShadow, GlassSheet::contactShadow}) {
        Painting::paintShadow(painter, shape, shadowColor(shadow), shadow.blurRadius,
                              QPointF(0, shadow.offsetY));
    }
    return shadows;
}

QImage SheetShadows::stitched(QSize size, Key key) {
    constexpr GlassSheet::Shadow ambient = GlassSheet::ambientShadow;
    constexpr GlassSheet::Shadow contact = GlassSheet::contactShadow;
    constexpr QMargins margins = GlassSheet::shadowMargins;
    const qreal pixelRatio = key.pixelRatio;
    // The small sheet's middle row and column lie beyond the reach of its corners' curves and of
    // its far edges, blur and offset included: there every sheet's shadows are the same along a
    // side.
    const qreal reach = std::ceil(3 * std::max(ambient.blurRadius, contact.blurRadius) / 2 +
                                  std::max(ambient.offsetY, contact.offsetY)) +
                        2;
    const int side = static_cast<int>(std::ceil(2 * (key.cornerRadius + reach))) + 2;
    const QSize small = QSize(side, side).grownBy(margins);
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize();
    const QSize smallPixels = (QSizeF(small) * pixelRatio).toSize();
    if (pixels.width() < smallPixels.width() || pixels.height() < smallPixels.height()) {
        return drawn(size, key);
    }
    auto found = m_smallSheets.find(key);
    if (found == m_smallSheets.end()) {
        if (m_smallSheets.size() >= capacity) {
            m_smallSheets.clear();
        }
        found = m_smallSheets.emplace(key, drawn(small, key)).first;
    }
    QImage from = found->second;
    from.setDevicePixelRatio(1);
    const int midX = static_cast<int>((margins.left() + side / 2.0) * pixelRatio);
    const int midY = static_cast<int>((margins.top() + side / 2.0) * pixelRatio);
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

} // namespace kestrune
