/*
 * Builds rounded outlines and paints plates and blurred shadows. continuousRect supplies the
 * plate's outline: plateBackground fills it, and plateBorder strokes the inset version that
 * innerBorder makes from it. paintShadow takes any path from its caller, rasterises its coverage
 * at the device's resolution, sends that through blur and tints the result before drawing it.
 * Nothing is kept between calls, and the plate functions put back the painter state they change.
 */
#include "MorseWidgets/Painting.h"

#include "MorseWidgets/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune::Painting {

QPainterPath continuousRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // The limit of half the shorter side keeps neighbouring corners from overlapping: a 100 by 20
    // rectangle asked for radius 50 gets 10, so its left and right sides shrink to nothing and its
    // ends become round. A negative radius counts as 0.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner eases into its straight sides a little before a circular arc would, which is
    // what makes the corner look smoothed rather than drawn with a compass.
    const qreal k = 0.62 * r; // control distance; 0.552 would be a circle
    const qreal x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    // Clockwise from the top edge. Each curve starts where the line before it ends, with its
    // control points k along the sides towards the corner: for r = 10, k is 6.2 and they stop 3.8
    // short of it.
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

QPainterPath innerBorder(const QRectF& rect, qreal radius, qreal lineWidth) {
    // A stroke straddles its path, so moving the path in by half the width puts the line's outer
    // edge on the rectangle. The radius shrinks by as much to keep the curves in step: a width of
    // 0.5 turns radius 8 into 7.75.
    const qreal half = lineWidth / 2;
    return continuousRect(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0));
}

namespace {

// Weights for the offsets -radius to radius, each stored at offset + radius, so the centre is at
// index radius. sigma must not be 0, as the exponent is divided by its square.
std::vector<float> gaussianKernel(qreal sigma, int radius) {
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w =
            std::exp(-static_cast<float>(i * i) / static_cast<float>(2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = w;
        sum += w;
    }
    // The raw weights peak at 1 and add up to more than that. Scaled to a sum of 1, they leave an
    // evenly filled area at its value.
    for (float& w : kernel) {
        w /= sum;
    }
    return kernel;
}

// Blurs `channels` bytes per pixel, along every row and then every column; transparent beyond
// the edges. `at(c, i)` is the first byte of pixel i of row or column c.
template <int channels, typename At>
void blurPasses(int width, int height, qreal sigma, At at) {
    // Beyond three standard deviations the weights are negligible: sigma 2 gives a radius of 6 and
    // 13 weights.
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    const std::vector<float> kernel = gaussianKernel(sigma, radius);
    // Both passes share this buffer, so it is sized for the longer direction.
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)) * channels);
    auto pass = [&](int count, int length, bool alongRows) {
        for (int c = 0; c < count; ++c) {
            // The line is copied out first: results go back into the same pixels, whose old values
            // the pixels after them still need.
            for (int i = 0; i < length; ++i) {
                const uchar* p = alongRows ? at(c, i) : at(i, c);
                for (int ch = 0; ch < channels; ++ch) {
                    line[static_cast<std::size_t>(i) * channels + ch] = p[ch];
                }
            }
            for (int i = 0; i < length; ++i) {
                float acc[channels] = {};
                // Neighbours outside the image are skipped without rescaling the other weights,
                // which counts them as 0 and lets the blur fade at the edges.
                const int from = std::max(i - radius, 0);
                const int to = std::min(i + radius, length - 1);
                for (int j = from; j <= to; ++j) {
                    const float w = kernel[static_cast<std::size_t>(j - i + radius)];
                    const float* in = &line[static_cast<std::size_t>(j) * channels];
                    for (int ch = 0; ch < channels; ++ch) {
                        acc[ch] += w * in[ch];
                    }
                }
                uchar* out = alongRows ? at(c, i) : at(i, c);
                for (int ch = 0; ch < channels; ++ch) {
                    out[ch] =
                        static_cast<uchar>(std::clamp(static_cast<int>(acc[ch] + 0.5f), 0, 255));
                }
            }
        }
    };
    // The second pass works on what the first wrote. Together they equal a two-dimensional
    // Gaussian, at two kernel lengths per pixel instead of one squared.
    pass(height, width, true);
    pass(width, height, false);
}

} // namespace

void blur(QImage& image, qreal sigma) {
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    if (image.format() == QImage::Format_Alpha8) {
        blurPasses<1>(image.width(), image.height(), sigma,
                      [&](int row, int i) { return image.scanLine(row) + i; });
        return;
    }
    // The conversion stays: the caller's image comes back as premultiplied ARGB. Averaging
    // unpremultiplied colours would let those of transparent pixels bleed into their neighbours.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    blurPasses<4>(image.width(), image.height(), sigma, [&](int row, int i) {
        return reinterpret_cast<uchar*>(reinterpret_cast<QRgb*>(image.scanLine(row)) + i);
    });
    // Premultiplied: no colour above its alpha.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a),
                            std::min(qBlue(line[x]), a), a);
        }
    }
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color,
                 qreal blurRadius, QPointF offset) {
    if (shape.isEmpty() || color.alpha() == 0) {
        return;
    }
    const qreal sigma = std::max(blurRadius, 0.0) / 2;
    // Room for the blur to fade out on each side: the kernel reaches three sigma, and one more
    // takes up rounding. A blurRadius of 8 gives sigma 4 and a margin of 13.
    const qreal margin = std::ceil(sigma * 3) + 1;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // The images are sized in device pixels while bounds stays in the painter's units. At a ratio
    // of 2 the coverage has twice the resolution and sigma is doubled with it, so the shadow keeps
    // its apparent width.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (bounds.size() * scale).toSize() + QSize(1, 1);
    // One colour: only its coverage is blurred, a quarter of the work of blurring four channels.
    QImage coverage(pixels, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        // The block ends this painter before blur writes to the image.
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    blur(coverage, sigma * scale);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.drawImage(0, 0, coverage);
        // SourceIn keeps the blurred alpha and replaces the black: each pixel becomes `color`, its
        // own alpha included, scaled by the coverage there.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // Set only now, since the drawing above counts in raw pixels. With the ratio, the image takes
    // up the logical size of bounds again.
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
    // The pen's width has to match the one given to innerBorder, or the line would no longer end
    // exactly at the plate's edge.
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.045f), 0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(innerBorder(rect, radius, 0.5));
    painter.restore();
}

} // namespace kestrune::Painting
