/*
 * Draws text, a shadow and a ribbon into small in-memory images and checks what comes out, so no
 * window is needed. The `canvas` helper supplies white images on which one point is one pixel;
 * tests that need another density or scale change the image or scale the painter themselves.
 * Expected positions are given in points and compared after dividing or multiplying by the scale.
 */
#include "MorseApp/Share/ShareCanvas.h"
#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/SharePainting.h"

#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// 2835 dots per metre × 0.0254 is 72 per inch, so a font point covers one pixel. The fill is
// needed because a new QImage holds undefined pixels.
QImage canvas(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    return image;
}

TEST(ShareFonts, TheBundledFamilyLoadsInThreeWeights) {
    ASSERT_TRUE(ShareFonts::load());
    EXPECT_EQ(ShareFonts::family(), QStringLiteral("Inter"));
    const QImage device = canvas(QSize(4, 4));
    const QString text = QStringLiteral("Kestrune");
    const qreal regular =
        SharePainting::width(ShareFonts::font(40, QFont::Normal, &device), text, &device);
    const qreal medium =
        SharePainting::width(ShareFonts::font(40, QFont::Medium, &device), text, &device);
    const qreal semibold =
        SharePainting::width(ShareFonts::font(40, QFont::DemiBold, &device), text, &device);
    // Strict order matters: two weights that resolved to the same face would give equal widths.
    EXPECT_LT(regular, medium);
    EXPECT_LT(medium, semibold);
    // A canvas point is a point of the font on any device.
    QImage screenLike = canvas(QSize(4, 4));
    // 3780 dots per metre is 96 per inch. A font that followed the device would come out 96/72,
    // about a third, wider than `regular`.
    screenLike.setDotsPerMeterX(3780);
    screenLike.setDotsPerMeterY(3780);
    EXPECT_NEAR(
        SharePainting::width(ShareFonts::font(40, QFont::Normal, &screenLike), text, &screenLike),
        regular, 0.5);
}

// Rows of the picture that the shadow darkened, in points.
std::pair<int, int> shadowRows(qreal scale) {
    const QSize points(100, 100);
    QImage image = canvas(points * scale);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        QPainterPath shape;
        shape.addRect(QRectF(20, 20, 60, 20));
        SharePainting::shadow(painter, shape, Qt::black, 4, QPointF(0, 20));
    }
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        // White is 255; the limit of 250 leaves out the faintest tail of the blur. The middle
        // column crosses the shape, which spans 20…80 across.
        if (qRed(image.pixel(image.width() / 2, y)) < 250) {
            if (first < 0) {
                first = y;
            }
            last = y;
        }
    }
    // Rows are device pixels, so dividing by the scale gives points again. If nothing was
    // darkened, `first` stays -1, which the range check at scale 1 refuses.
    return {static_cast<int>(first / scale), static_cast<int>(last / scale)};
}

TEST(SharePainting, ShadowsPointDownAndKeepTheirSizeInPointsAtEveryScale) {
    const auto one = shadowRows(1);
    // The shape spans 20…40; its shadow lies 20 lower, softened by a few points.
    EXPECT_GE(one.first, 34);
    EXPECT_LE(one.first, 40);
    EXPECT_GE(one.second, 60);
    EXPECT_LE(one.second, 66);
    // At 0.5 one device row stands for two points: a shadow starting at row 19 reads as 38.
    for (qreal scale : {2.0, 0.5}) {
        const auto other = shadowRows(scale);
        // Within what a device pixel of the coarser scale covers.
        EXPECT_NEAR(other.first, one.first, 3) << scale;
        EXPECT_NEAR(other.second, one.second, 3) << scale;
    }
}

TEST(ShareCanvas, ThePapersEdgeIsNeverThinnerThanADevicePixel) {
    TapeRow row;
    row.lengthCm = 10;
    for (qreal scale : {2.0, 0.125}) {
        QImage image = canvas(QSize(480, 120) * scale);
        // The ground of 245 lies outside the 228 ± 6 accepted below, so a missing edge cannot pass
        // for one.
        image.fill(QColor(245, 245, 247));
        {
            QPainter painter(&image);
            painter.scale(scale, scale);
            ShareCanvas::ribbon(painter, row, QPointF(20, 20), 40, true);
        }
        // The bottom band in paperEdge colour is at least one device pixel high.
        const int x = static_cast<int>(200 * scale);
        // The ribbon starts at 20 and is 68 high (40 × 1.7), so at 0.125 it ends at 11 and the
        // last device row is 10.
        const int bottom = static_cast<int>(std::floor((20 + 68) * scale)) - 1;
        const QColor edge = image.pixelColor(x, bottom);
        EXPECT_NEAR(edge.red(), 228, 6) << scale;
        EXPECT_NEAR(edge.blue(), 232, 6) << scale;
    }
}

} // namespace
} // namespace kestrune
