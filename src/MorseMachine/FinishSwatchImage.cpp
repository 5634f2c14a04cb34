/*
 * Paints a finish as an antialiased disc with a thin rim and keeps each successful drawing under
 * all the values that shape it, so a repeated request returns the stored image.
 */
#include "MorseMachine/FinishSwatchImage.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kestrune {

QImage FinishSwatchImage::image(const Finish& finish, double size, double pixelRatio,
                                double rimOpacity) {
    const auto key = std::make_tuple(finish.id, size, pixelRatio, rimOpacity);
    if (const auto found = m_cache.find(key); found != m_cache.end()) {
        return found->second;
    }
    QImage drawn = draw(finish, size, pixelRatio, rimOpacity);
    if (!drawn.isNull()) {
        m_cache.emplace(key, drawn);
    }
    return drawn;
}

QImage FinishSwatchImage::draw(const Finish& finish, double size, double pixelRatio,
                               double rimOpacity) {
    const double pixels = size * pixelRatio;
    // Size and ratio are tested separately because two negative values have a positive product;
    // the negated comparisons also catch NaN.
    if (!std::isfinite(pixels) || !(size > 0) || !(pixelRatio > 0) || pixels > largestSide) {
        return {};
    }
    // Rounds up so that a fraction of a pixel is not cut off: 15 points at 1.5 are 22.5 pixels and
    // give a side of 23.
    const int side = std::max(1, static_cast<int>(std::ceil(pixels)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(pixelRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(0, 0, size, size);
        const QRectF fill = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(finish.color());
        painter.drawEllipse(fill);
        QPen rim(QColor::fromRgbF(0, 0, 0, std::clamp(rimOpacity, 0.0, 1.0)));
        rim.setWidthF(0.5);
        painter.setPen(rim);
        painter.setBrush(Qt::NoBrush);
        // Moving the path in by half the pen's width keeps the rim's outer edge on the disc's
        // edge.
        painter.drawEllipse(fill.adjusted(0.25, 0.25, -0.25, -0.25));
    }
    image.setText("Description", finish.name);
    return image;
}

} // namespace kestrune
