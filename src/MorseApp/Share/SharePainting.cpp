/*
 * Paints soft shadows, an elliptical gradient, text and round-ended shapes through a QPainter, and
 * blurs images in place. The image blur and the general shadow share one routine that filters
 * rows, then columns. The rectangle shadow and the gradient write straight into a 32-bit QImage
 * when the transform at most scales and nothing is clipped, and otherwise go through the painter.
 * The direct ways skip pixels that are painted elsewhere: the rectangle's inside, filled last, and
 * the gradient's outer colour, which the caller must have laid before.
 */
#include "MorseApp/Share/SharePainting.h"

#include "MorseApp/Share/ShareFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestrune::SharePainting {

namespace {

// The widths of three boxes whose passes together come close to a Gaussian of `sigma`.
std::array<int, 3> boxes(qreal sigma) {
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    // Widths must be odd, so that a box has a middle sample and does not shift the picture. For
    // sigma 5 the ideal is 10.05, which gives 9 and 11.
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    // How many of the three boxes take the smaller width, so that their summed variance comes near
    // sigma squared. For sigma 5 this is round(-60 / -40) = 2, so the widths are 9, 9 and 11.
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) /
                                (-4.0 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) {
        sizes[static_cast<std::size_t>(i)] = i < m ? lower : upper;
    }
    return sizes;
}

// One box pass over `count` lines of `length` samples, `channels` interleaved per sample, with
// the given strides in bytes. Outside the line, the edge sample repeats.
void boxPass(std::uint8_t* data, int count, int length, std::ptrdiff_t lineStride,
             std::ptrdiff_t sampleStride, int channels, int radius, std::vector<int>& scratch) {
    if (radius <= 0 || length <= 0) {
        return;
    }
    const int window = 2 * radius + 1;
    scratch.resize(static_cast<std::size_t>(length));
    for (int line = 0; line < count; ++line) {
        std::uint8_t* base = data + line * lineStride;
        for (int ch = 0; ch < channels; ++ch) {
            std::uint8_t* first = base + ch;
            const int head = first[0];
            const int tail = first[(length - 1) * sampleStride];
            auto sample = [&](int i) {
                return i < 0 ? head : i >= length ? tail : int(first[i * sampleStride]);
            };
            // The sum slides along the line: each step adds the sample that enters and takes off
            // the one that leaves, so the cost does not grow with the radius. With radius 1 the
            // samples 0, 0, 90, 0 give the sums 0, 90, 90, 90 and the results 0, 30, 30, 30.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += sample(i);
            }
            for (int i = 0; i < length; ++i) {
                // Sums wait in `scratch` until the line is done, because writing a result at once
                // would change samples that the window has yet to drop.
                scratch[static_cast<std::size_t>(i)] = sum;
                sum += sample(i + radius + 1) - sample(i - radius);
            }
            for (int i = 0; i < length; ++i) {
                first[i * sampleStride] = static_cast<std::uint8_t>(
                    (scratch[static_cast<std::size_t>(i)] + window / 2) / window);
            }
        }
    }
}

// A true Gaussian pass, for blurs too small for boxes to follow.
void gaussPass(std::uint8_t* data, int count, int length, std::ptrdiff_t lineStride,
               std::ptrdiff_t sampleStride, int channels, qreal sigma,
               std::vector<float>& scratch) {
    // The kernel ends at three sigma, beyond which the weights hardly count: sigma 0.5 gives
    // radius 2 and five weights.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = std::exp(-float(i * i) / float(2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = w;
        total += w;
    }
    // Weights that add up to 1 keep an even area at its own value; the cut-off tails would
    // otherwise darken it.
    for (float& w : kernel) {
        w /= total;
    }
    scratch.resize(static_cast<std::size_t>(length));
    for (int line = 0; line < count; ++line) {
        std::uint8_t* base = data + line * lineStride;
        for (int ch = 0; ch < channels; ++ch) {
            std::uint8_t* first = base + ch;
            for (int i = 0; i < length; ++i) {
                float acc = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = std::clamp(i + k, 0, length - 1);
                    acc += kernel[static_cast<std::size_t>(k + radius)] * first[j * sampleStride];
                }
                scratch[static_cast<std::size_t>(i)] = acc;
            }
            for (int i = 0; i < length; ++i) {
                first[i * sampleStride] = static_cast<std::uint8_t>(
                    std::clamp(scratch[static_cast<std::size_t>(i)] + 0.5f, 0.f, 255.f));
            }
        }
    }
}

// A Gaussian blur splits into one pass along the rows and one along the columns. The second call
// of each pair swaps the two strides, so the same pass walks down the columns. A sigma of 0.1 or
// less leaves the samples as they are.
void blurSamples(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, int channels,
                 qreal sigma) {
    if (sigma <= 0.1 || width <= 0 || height <= 0) {
        return;
    }
    if (sigma < 2) {
        std::vector<float> scratch;
        gaussPass(data, height, width, stride, channels, channels, sigma, scratch);
        gaussPass(data, width, height, channels, stride, channels, sigma, scratch);
        return;
    }
    std::vector<int> scratch;
    // Three box passes each way, at a cost that hardly depends on sigma. A box of width 1 has
    // radius 0 and changes nothing.
    for (int size : boxes(sigma)) {
        const int radius = (size - 1) / 2;
        boxPass(data, height, width, stride, channels, channels, radius, scratch);
        boxPass(data, width, height, channels, stride, channels, radius, scratch);
    }
}

// The share of a Gaussian of `sigma` blurring a span from `low` to `high` that reaches `at`.
inline float spanShare(float at, float low, float high, float scale) {
    // `scale` is 1 / (sigma * sqrt(2)). On the low edge of a span much wider than sigma this gives
    // 0.5 * (0 + 1) = 0.5; deep inside it comes close to 1.
    return 0.5f * (std::erf((at - low) * scale) - std::erf((at - high) * scale));
}

} // namespace

// Reads the horizontal factor alone, while callers use it for blur and offset on both axes: it
// fits transforms that scale both axes alike without rotating. The absolute value keeps it
// positive for a mirrored painter.
qreal deviceScale(const QPainter& painter) {
    return std::abs(painter.deviceTransform().m11());
}

void blurClamped(QImage& image, qreal sigma) {
    if (image.isNull()) {
        return;
    }
    // Premultiplied colours let each channel be blurred by itself: a transparent pixel then adds
    // no colour to its neighbours.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    blurSamples(image.bits(), image.width(), image.height(), image.bytesPerLine(), 4, sigma);
}

// Draws the shape's coverage into an 8-bit layer, blurs that, tints it and lays it down at the
// offset. The shape itself is not painted; that is left to the caller.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal blur,
            QPointF offset) {
    if (shape.isEmpty() || colour.alpha() == 0 || !painter.device()) {
        return;
    }
    const QTransform toDevice = painter.deviceTransform();
    const qreal s = deviceScale(painter);
    // Sigma is half the blur, in device pixels. A blur of 8 at scale 2 gives sigma 8 and a margin
    // of 26, room for the blur to fade out inside the layer.
    const qreal sigma = std::max(blur, 0.0) / 2 * s;
    const qreal margin = std::ceil(3 * sigma) + 2;
    const QPointF shift(offset.x() * s, offset.y() * s);
    // Only the part of the layer that can land on the device is drawn.
    const QRectF visible = QRectF(0, 0, painter.device()->width(), painter.device()->height())
                               .translated(-shift)
                               .adjusted(-margin, -margin, margin, margin);
    // The layer is placed where the shape lies, without the offset. That is why the visible part
    // was moved back by the shift before the two are intersected.
    const QRect area = toDevice.map(shape)
                           .boundingRect()
                           .adjusted(-margin, -margin, margin, margin)
                           .intersected(visible)
                           .toAlignedRect();
    if (area.isEmpty()) {
        return;
    }
    QImage layer(area.size(), QImage::Format_Alpha8);
    if (layer.isNull()) {
        return;
    }
    // A new QImage's pixels are uninitialised, and the fill below covers only the shape.
    layer.fill(0);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // After the device transform, the area's top left corner moves to the layer's origin.
        p.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        p.fillPath(shape, Qt::black);
    }
    blurSamples(layer.bits(), layer.width(), layer.height(), layer.bytesPerLine(), 1, sigma);

    QImage tinted(area.size(), QImage::Format_ARGB32_Premultiplied);
    const float alpha = static_cast<float>(colour.alphaF());
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    for (int y = 0; y < layer.height(); ++y) {
        const std::uint8_t* in = layer.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            // The format is premultiplied, so each channel is scaled by the final alpha. Coverage
            // 128 under a colour of alpha 0.5 gives 64, and a red of 255 becomes 64 as well.
            const int a = static_cast<int>(in[x] * alpha + 0.5f);
            out[x] = qRgba((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
        }
    }
    painter.save();
    // The area is already in device pixels; with the painter's transform left on, it would be
    // scaled twice.
    painter.resetTransform();
    painter.drawImage(QPointF(area.x() + shift.x(), area.y() + shift.y()), tinted);
    painter.restore();
}

void shadowedRect(QPainter& painter, const QRectF& rect, const QColor& fill,
                  const std::vector<ShadowPass>& passes) {
    const QTransform toDevice = painter.deviceTransform();
    auto* picture = painter.device() && painter.device()->devType() == QInternal::Image
                        ? static_cast<QImage*>(painter.device())
                        : nullptr;
    // Writing pixels goes past the painter, so a clip would be ignored and a rotated rectangle
    // could not be described by two spans. Such cases, and other pixel formats, take the painter's
    // way.
    const bool direct = picture && !painter.hasClipping() &&
                        toDevice.type() <= QTransform::TxScale &&
                        (picture->format() == QImage::Format_RGB32 ||
                         picture->format() == QImage::Format_ARGB32_Premultiplied);
    if (!direct) {
        QPainterPath path;
        path.addRect(rect);
        // The fill follows every pass, so that no shadow stays visible on the rectangle.
        for (const ShadowPass& pass : passes) {
            shadow(painter, path, pass.colour, pass.blur, pass.offset);
            painter.fillRect(rect, fill);
        }
        // Without passes the loop above never filled the rectangle.
        if (passes.empty()) {
            painter.fillRect(rect, fill);
        }
        return;
    }
    // A blurred rectangle is the product of two blurred spans, one across and one down, so each
    // pass is two short lists of shares; the passes of one colour over each other combine into
    // one cover. Only pixels outside the rectangle are touched: it is filled over them after.
    const qreal s = deviceScale(painter);
    const QRectF box = toDevice.mapRect(rect);
    const QRect bounds = picture->rect();
    struct Profile {
        int x0 = 0, y0 = 0;
        std::vector<float> across, down;
        float alpha = 0;
        QColor colour;
    };
    std::vector<Profile> profiles;
    QRect reach;
    for (const ShadowPass& pass : passes) {
        // The floor of 0.4 keeps the division below finite when the blur is 0.
        const qreal sigma = std::max(pass.blur / 2 * s, 0.4);
        const float scale = static_cast<float>(1 / (sigma * std::sqrt(2.0)));
        const QRectF moved = box.translated(pass.offset.x() * s, pass.offset.y() * s);
        // Beyond 2.9 sigma the shadow adds less than a step of one in 255.
        const qreal margin = std::ceil(2.9 * sigma) + 1;
        const QRect area =
            moved.adjusted(-margin, -margin, margin, margin).toAlignedRect().intersected(bounds);
        if (area.isEmpty()) {
            continue;
        }
        Profile p;
        p.x0 = area.x();
        p.y0 = area.y();
        p.alpha = static_cast<float>(pass.colour.alphaF());
        p.colour = pass.colour;
        // Shares are taken at pixel centres, hence the 0.5. An area of 400 by 300 needs 700 of
        // them instead of 120,000.
        for (int x = area.left(); x <= area.right(); ++x) {
            p.across.push_back(
                spanShare(float(x + 0.5), float(moved.left()), float(moved.right()), scale));
        }
        for (int y = area.top(); y <= area.bottom(); ++y) {
            p.down.push_back(
                spanShare(float(y + 0.5), float(moved.top()), float(moved.bottom()), scale));
        }
        profiles.push_back(std::move(p));
        reach |= area;
    }
    // Whole pixels the rectangle covers; left alone, it paints them.
    const QRect inside(
        QPoint(static_cast<int>(std::ceil(box.left())), static_cast<int>(std::ceil(box.top()))),
        QPoint(static_cast<int>(std::floor(box.right())) - 1,
               static_cast<int>(std::floor(box.bottom())) - 1));
    // When no pass reaches the picture, `reach` is still empty (top 0, bottom -1) and no row is
    // visited.
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture->scanLine(y));
        // `inside` holds only wholly covered pixels: a box from 10.3 to 20.7 gives 11 to 19.
        // Pixels 10 and 20 still get shadow, as the fill may cover them only in part.
        const bool rowInside = y >= inside.top() && y <= inside.bottom();
        for (const Profile& p : profiles) {
            const int dy = y - p.y0;
            if (dy < 0 || dy >= static_cast<int>(p.down.size())) {
                continue;
            }
            const float down = p.down[static_cast<std::size_t>(dy)] * p.alpha;
            // Shares across are at most 1, so below half a step of 255 no pixel of this row could
            // change.
            if (down < 0.5f / 255) {
                continue;
            }
            const float r = static_cast<float>(p.colour.red());
            const float g = static_cast<float>(p.colour.green());
            const float b = static_cast<float>(p.colour.blue());
            const int last = p.x0 + static_cast<int>(p.across.size());
            for (int x = p.x0; x < last; ++x) {
                if (rowInside && x >= inside.left() && x <= inside.right()) {
                    // Jumps to the last covered pixel; the loop's own increment then steps past
                    // it.
                    x = inside.right();
                    continue;
                }
                const float a = down * p.across[static_cast<std::size_t>(x - p.x0)];
                if (a < 0.5f / 255) {
                    continue;
                }
                const QRgb d = line[x];
                // Moves a channel towards the shadow's colour by `a`, rounded: 200 under black at
                // 0.25 becomes 150. The picture underneath is taken as opaque.
                const auto mix = [a](int under, float over) {
                    return static_cast<int>(float(under) + (over - float(under)) * a + 0.5f);
                };
                line[x] = qRgb(mix(qRed(d), r), mix(qGreen(d), g), mix(qBlue(d), b));
            }
        }
    }
    // Comes last, since the loops left the covered pixels without shadow.
    painter.fillRect(rect, fill);
}

// Fills an ellipse with a gradient from its centre (0) to its rim (1). The stops must be in rising
// order, as the search for a colour takes the first one at or beyond a distance.
void sweep(QPainter& painter, QPointF centre, QSizeF radii,
           const std::vector<std::pair<qreal, QColor>>& stops) {
    if (radii.width() <= 0 || radii.height() <= 0 || stops.empty()) {
        return;
    }
    const QTransform toDevice = painter.deviceTransform();
    auto* picture = painter.device() && painter.device()->devType() == QInternal::Image
                        ? static_cast<QImage*>(painter.device())
                        : nullptr;
    // Only the opaque format qualifies, because table colours replace the pixels and are not mixed
    // with them.
    const bool direct = picture && !painter.hasClipping() &&
                        toDevice.type() <= QTransform::TxScale &&
                        picture->format() == QImage::Format_RGB32;
    if (!direct) {
        // A circle of radius 1 stretched by the two radii makes the gradient elliptical along with
        // its outline.
        QRadialGradient gradient(QPointF(0, 0), 1);
        for (const auto& [at, colour] : stops) {
            gradient.setColorAt(at, colour);
        }
        painter.save();
        painter.translate(centre);
        painter.scale(radii.width(), radii.height());
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), 1, 1);
        painter.fillPath(circle, gradient);
        painter.restore();
        return;
    }
    // The gradient's colours by the square of the distance from the centre, so that no pixel
    // needs a square root; interpolated between the stops as Qt does.
    constexpr int steps = 8192;
    std::vector<QRgb> table(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        // Entry i belongs to the squared distance i / 8192: halfway out, at 0.5, the square is
        // 0.25 and the entry 2048.
        const qreal t = std::sqrt(qreal(i) / steps);
        auto upper = std::find_if(stops.begin(), stops.end(),
                                  [t](const auto& stop) { return stop.first >= t; });
        QColor colour;
        if (upper == stops.begin()) {
            colour = upper->second;
        } else if (upper == stops.end()) {
            colour = stops.back().second;
        } else {
            const auto& [a, ca] = *(upper - 1);
            const auto& [b, cb] = *upper;
            // The stop before `upper` lies below t and `upper` does not, so f is above 0 and at
            // most 1. Between stops at 0.2 and 0.6, a t of 0.3 gives 0.25.
            const qreal f = b > a ? (t - a) / (b - a) : 1;
            colour = QColor::fromRgbF(float(ca.redF() + (cb.redF() - ca.redF()) * f),
                                      float(ca.greenF() + (cb.greenF() - ca.greenF()) * f),
                                      float(ca.blueF() + (cb.blueF() - ca.blueF()) * f));
        }
        table[static_cast<std::size_t>(i)] = colour.rgb();
    }
    // Where the steps reach the outer colour and stay there.
    int plainStep = steps;
    // If the last stop lies at 0.5, entries from 2048 on hold its colour, so `plain2` is at most
    // 0.25. With a single colour throughout it falls to 0 and nothing is drawn.
    while (plainStep > 0 && table[static_cast<std::size_t>(plainStep - 1)] == table[steps]) {
        --plainStep;
    }
    const float plain2 = float(plainStep) / steps;
    const QPointF c = toDevice.map(centre);
    const qreal rx = radii.width() * std::abs(toDevice.m11());
    const qreal ry = radii.height() * std::abs(toDevice.m22());
    const int top = std::max(0, static_cast<int>(std::floor(c.y() - ry)));
    const int bottom = std::min(picture->height() - 1, static_cast<int>(std::ceil(c.y() + ry)));
    for (int y = top; y <= bottom; ++y) {
        const qreal dy = (y + 0.5 - c.y()) / ry;
        const qreal rest = 1 - dy * dy;
        if (rest <= 0) {
            continue;
        }
        // Half the ellipse's width at this row's centre. The bounds below keep the pixels whose
        // centres lie within it: centre 10 and half 3 give 7 to 12.
        const qreal half = rx * std::sqrt(rest);
        const int left = std::max(0, static_cast<int>(std::ceil(c.x() - half - 0.5)));
        const int right =
            std::min(picture->width() - 1, static_cast<int>(std::floor(c.x() + half - 0.5)));
        auto* line = reinterpret_cast<QRgb*>(picture->scanLine(y));
        const float dy2 = float(dy * dy);
        const float cx = float(c.x());
        const float inverse = float(1 / rx);
        for (int x = left; x <= right; ++x) {
            const float dx = (float(x) + 0.5f - cx) * inverse;
            const float t2 = dx * dx + dy2;
            // Beyond `plain` the gradient is the outer colour, which the caller laid already.
            if (t2 >= plain2) {
                continue;
            }
            // t2 is below 1 here, so the rounded index is at most 8192, the table's extra last
            // entry.
            line[x] = table[static_cast<std::size_t>(t2 * steps + 0.5f)];
        }
    }
}

// Measures the advance, not the inked outline. Pass the device the text will be drawn on, so that
// both use the same resolution.
qreal width(const QFont& font, const QString& text, const QPaintDevice* device) {
    return QFontMetricsF(font, device ? device : ShareFonts::canvasDevice())
        .horizontalAdvance(text);
}

// `origin` is the left end of the baseline, not a top corner. The caller's font and pen are put
// back afterwards.
void text(QPainter& painter, const QFont& font, const QColor& colour, QPointF origin,
          const QString& text) {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(origin, text);
    painter.restore();
}

void addCapsule(QPainterPath& path, qreal x0, qreal x1, qreal top, qreal height) {
    // A span that runs backwards gets width 0. The radius is half the shorter side, so a capsule 4
    // wide and 10 high is rounded by 2.
    const QRectF rect(x0, top, std::max(x1 - x0, 0.0), height);
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
}

// A dot and a dash, both centred on `middle`, 4.25 d wide in all. With d = 4 and x = 0 the dot
// spans 0 to 4 and the dash 7 to 17.
void mark(QPainter& painter, const QColor& colour, qreal x, qreal middle, qreal d) {
    QPainterPath path;
    path.addEllipse(QRectF(x, middle - d / 2, d, d));
    path.addRoundedRect(QRectF(x + 1.75 * d, middle - d / 2, 2.5 * d, d), d / 2, d / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
    painter.restore();
}

qreal markSize(qreal capHeight) {
    // Rounded to a tenth: a cap height of 11 gives 3.96, which becomes 4.0.
    return std::round(capHeight * 0.36 * 10) / 10;
}

} // namespace kestrune::SharePainting
