/*
 * Builds rounded outlines and paints soft shadows, plate fills and plate borders with them. A
 * shadow is rendered into an image of its own, blurred there and then drawn through the caller's
 * painter. The plate functions save and restore the painter, so their pen, brush and hints do not
 * reach the caller's later drawing.
 */
#include "MorseApp/Kit/Painting.h"

#include "MorseApp/Kit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune::Painting {

QPainterPath continuousRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // At most half the shorter side, so that opposite corners never overlap: a radius of 5 on a 10
    // by 4 rectangle becomes 2.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner eases into its straight sides a little before a circular arc would, which is
    // what makes the corner look smoothed rather than drawn with a compass.
    const qreal k = 0.62 * r; // control distance; 0.552 would be a circle
    const qreal x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    path.moveTo(x0 + r, y0);
    path.lineTo(x1 - r, y0);
    path.cubicTo(x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
    path.lineTo(x1, y1 - r);
    path.cubicTo(x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
    path.lineTo(x0 + r, y1);
    path.cubicTo(x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
    path.lineTo(x0, y0 + r);
    path.cubicTo(x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
    path.closeSubpath();
    return path;
}

// A stroke is centred on its path, so the path moves in by half the line width to keep the whole
// line inside the rectangle. For a width of 0.5 and a radius of 12 the inset is 0.25 and the
// radius 11.75, which keeps the curves parallel.
QPainterPath innerBorder(const QRectF& rect, qreal radius, qreal lineWidth) {
    const qreal half = lineWidth / 2;
    return continuousRect(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0));
}

// Gaussian blur in place, done as one pass along the rows and one down the columns, which costs
// far less than a square kernel. The image keeps its size, so the caller must leave enough room
// around the content for the spread.
void blur(QImage& image, qreal sigma) {
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    // Averaging needs premultiplied colour; otherwise the hidden colour of transparent pixels
    // would bleed into their neighbours.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Three sigmas hold nearly all of the curve's weight: a sigma of 0.75 gives a radius of 3 and
    // 7 weights.
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w =
            std::exp(-static_cast<float>(i * i) / static_cast<float>(2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = w;
        sum += w;
    }
    // The weights must add up to 1, or the blur would lighten or darken the image as a whole.
    for (float& w : kernel) {
        w /= sum;
    }
    const int width = image.width();
    const int height = image.height();
    // A copy of the row or column being blurred, since writing results back would otherwise change
    // pixels that later sums still read. Sized for the longer side, it serves both passes.
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)) * 4);
    auto pass = [&](int count, int length, auto pixelAt) {
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < length; ++i) {
                const QRgb p = *pixelAt(c, i);
                float* out = &line[static_cast<std::size_t>(i) * 4];
                out[0] = static_cast<float>(qAlpha(p));
                out[1] = static_cast<float>(qRed(p));
                out[2] = static_cast<float>(qGreen(p));
                out[3] = static_cast<float>(qBlue(p));
            }
            for (int i = 0; i < length; ++i) {
                float acc[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    if (j < 0 || j >= length) {
                        continue; // transparent beyond the edge
                    }
                    const float w = kernel[static_cast<std::size_t>(k + radius)];
                    const float* in = &line[static_cast<std::size_t>(j) * 4];
                    for (int ch = 0; ch < 4; ++ch) {
                        acc[ch] += w * in[ch];
                    }
                }
                // Rounds to the nearest byte; capping the colours at the alpha keeps each pixel
                // valid as premultiplied.
                auto byte = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
                const int a = byte(acc[0]);
                *pixelAt(c, i) = qRgba(std::min(byte(acc[1]), a), std::min(byte(acc[2]), a),
                                       std::min(byte(acc[3]), a), a);
            }
        }
    };
    pass(height, width,
         [&](int row, int i) { return reinterpret_cast<QRgb*>(image.scanLine(row)) + i; });
    pass(width, height,
         [&](int column, int i) { return reinterpret_cast<QRgb*>(image.scanLine(i)) + column; });
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color,
                 qreal blurRadius, QPointF offset) {
    if (shape.isEmpty() || color.alpha() == 0) {
        return;
    }
    const qreal sigma = std::max(blurRadius, 0.0) / 2;
    // Room for the blur's reach plus one: a blur radius of 1.5 gives a sigma of 0.75 and a margin
    // of 4.
    const qreal margin = std::ceil(sigma * 3) + 1;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // The image is made in device pixels so that the shadow stays sharp on dense screens; sigma is
    // scaled to match, and the ratio set on the image brings it back to logical size.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((bounds.size() * scale).toSize() + QSize(1, 1),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    {
        // This painter must end before blur() touches the image, hence the inner scope.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, color);
    }
    blur(image, sigma * scale);
    image.setDevicePixelRatio(scale);
    painter.drawImage(bounds.topLeft() + offset, image);
}

void plateBackground(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRect(rect, radius), Theme::plate());
    painter.restore();
}

void plateBorder(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.045f), 0.5);
    painter.setPen(pen);
    // drawPath would also fill the plate with whatever brush the caller had set.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(innerBorder(rect, radius, 0.5));
    painter.restore();
}

} // namespace kestrune::Painting
