/*
 * Paints a round, selectable chip for a finish, from back to front: blurred shadows, the swatch,
 * the focus ring and the ring of the chosen chip. Each shadow is a black disc whose alpha is
 * blurred once along the rows and once along the columns. The results are kept per shadow and made
 * again only when the pixel ratio changes, because the blur is too much work for every repaint.
 */
#include "MorseApp/Kit/FinishChip.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune {

namespace {

// One pass of a Gaussian blur of the alpha channel along rows (or columns), edges held at zero.
void blurAlpha(std::vector<float>& alpha, int width, int height, double sigma, bool alongRows) {
    // The kernel ends at three standard deviations, where the weights are close to zero: sigma 2
    // gives a reach of 6 and 13 weights. Sigma must be above zero because it is divided by.
    const int reach = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const float weight = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[static_cast<std::size_t>(i + reach)] = weight;
        total += weight;
    }
    // With weights that add up to 1, an even area keeps its alpha.
    for (float& weight : kernel) {
        weight /= total;
    }
    // The loop overwrites alpha in place, so it reads from a copy; otherwise values already
    // blurred would be blurred again.
    const std::vector<float> source = alpha;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // Turns line and position into an index into the row-by-row data, so the same loop serves both
    // directions.
    const auto at = [&](int line, int pos) {
        return static_cast<std::size_t>(alongRows ? line * width + pos : pos * width + line);
    };
    for (int line = 0; line < lines; ++line) {
        for (int pos = 0; pos < length; ++pos) {
            float sum = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int from = pos + i;
                if (from >= 0 && from < length) {
                    sum += source[at(line, from)] * kernel[static_cast<std::size_t>(i + reach)];
                }
            }
            alpha[at(line, pos)] = sum;
        }
    }
}

// A black disc of `diameter` points blurred by `radius` points, with room around it for the
// blur; the disc's centre is the image's centre.
QImage blurredDisc(double diameter, double radius, double pixelRatio) {
    // The blur reaches about 1.5 radii, so this margin lets the shadow fade out before the image
    // ends. Diameter 30, radius 4 and ratio 2 give a margin of 9 and an image of 96 pixels.
    const double pad = std::ceil(radius * 2) + 1;
    const int pixels = static_cast<int>(std::ceil((diameter + 2 * pad) * pixelRatio));
    QImage disc(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished before the pixels are read
        // and rewritten.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const double centre = pixels / 2.0;
        const double r = diameter * pixelRatio / 2;
        painter.drawEllipse(QPointF(centre, centre), r, r);
    }
    // A shadow's radius spans about two standard deviations of its blur.
    const double sigma = radius * pixelRatio / 2;
    // A sigma of zero would divide by zero in the kernel, so a disc with next to no blur stays as
    // drawn.
    if (sigma > 0.05) {
        std::vector<float> alpha(static_cast<std::size_t>(pixels) * pixels);
        for (int y = 0; y < pixels; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(disc.constScanLine(y));
            for (int x = 0; x < pixels; ++x) {
                alpha[static_cast<std::size_t>(y * pixels + x)] = qAlpha(line[x]);
            }
        }
        // A Gaussian can be split by direction: two passes give the full blur with 26 samples a
        // pixel instead of 169 at a reach of 6.
        blurAlpha(alpha, pixels, pixels, sigma, true);
        blurAlpha(alpha, pixels, pixels, sigma, false);
        for (int y = 0; y < pixels; ++y) {
            auto* line = reinterpret_cast<QRgb*>(disc.scanLine(y));
            for (int x = 0; x < pixels; ++x) {
                // A rounding error in the sums could reach past 255, and qRgba keeps only the low
                // eight bits, so 256 would turn into fully transparent.
                const int a = std::clamp(
                    static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * pixels + x)])),
                    0, 255);
                line[x] = qRgba(0, 0, 0, a); // black stays black when premultiplied
            }
        }
    }
    // Set last, because the drawing above counts in pixels and a painter would scale its
    // coordinates by this ratio.
    disc.setDevicePixelRatio(pixelRatio);
    return disc;
}

} // namespace

FinishChip::FinishChip(Finish finish, bool selected, FinishSwatchImage& swatches, QWidget* parent)
    : TapTarget(parent)
    , m_finish(std::move(finish))
    , m_swatches(swatches) {
    setFixedSize(side, side);
    setSelected(selected);
    // Read from the member, since the parameter has been moved from.
    setAccessibleName(m_finish.name);
    setToolTip(m_finish.name);
    setTabStop(true);
}

// Only the circle that fills the square widget counts, its edge included; the corners do not.
// Comparing squares spares the root.
bool FinishChip::hitsTarget(QPointF point) const {
    const QPointF centre(side / 2.0, side / 2.0);
    const QPointF d = point - centre;
    return d.x() * d.x() + d.y() * d.y() <= (side / 2.0) * (side / 2.0);
}

// Diameter and radius are constants, so the pixel ratio is the only thing that can make a kept
// image stale, as when the window moves to another screen.
const QImage& FinishChip::shadowImage(std::size_t index, double pixelRatio) {
    QImage& image = m_shadowImages[index];
    if (image.isNull() || image.devicePixelRatio() != pixelRatio) {
        image = blurredDisc(swatchDiameter, shadows[index].radius, pixelRatio);
    }
    return image;
}

void FinishChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    const QPointF centre(side / 2.0, side / 2.0);

    for (std::size_t i = 0; i < std::size(shadows); ++i) {
        const QImage& shadow = shadowImage(i, ratio);
        // The size in points, not pixels, so the shadow is centred alike at any pixel ratio.
        const QSizeF size = shadow.deviceIndependentSize();
        painter.setOpacity(shadows[i].opacity);
        painter.drawImage(QPointF(centre.x() - size.width() / 2,
                                  centre.y() + shadows[i].offsetY - size.height() / 2),
                          shadow);
    }
    // Without this the swatch and the rings would take on the last shadow's opacity.
    painter.setOpacity(1);

    // The swatch image insets its disc by half a point; one point more across makes the disc
    // itself the swatch's size.
    const double imageSide = swatchDiameter + 2 * swatchInset;
    const QImage swatch = m_swatches.image(m_finish, imageSide, ratio, rimOpacity);
    painter.drawImage(
        QRectF(centre.x() - imageSide / 2, centre.y() - imageSide / 2, imageSide, imageSide),
        swatch);

    if (hasFocus()) {
        // Between the swatch and where the chosen ring goes, so both show on the chosen chip.
        const double inset = (side - swatchDiameter) / 2 - focusGap - FocusRing::width;
        // The corner radius is half the side of the rectangle, which makes the ring a circle.
        FocusRing::paint(painter, QRectF(inset, inset, side - 2 * inset, side - 2 * inset),
                         side / 2.0 - inset);
    }
    if (isSelected()) {
        QPen ring(Theme::accent());
        ring.setWidthF(ringWidth);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A pen draws half its width on either side of the line; this inset keeps the outer half
        // inside the widget.
        const double inset = ringWidth / 2;
        painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    }
}

} // namespace kestrune
