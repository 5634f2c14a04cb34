/*
 * Checks where a video layout puts its parts and how one frame is composed of the machine's
 * picture, the caption, the wordmark and the end card. The helper composed builds a layout, a pool
 * and a machine picture for one format and copies the result into an image the test can read. The
 * machine is one flat colour and the ground another, so a single pixel tells what covers a spot,
 * and the darkest grey in a rectangle tells whether text was drawn there.
 */
#include "MorseApp/Share/VideoCompositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune {
namespace {

// The three channels differ, so a swap of red and blue would show as another colour.
const QColor machineColour(40, 120, 200);

QImage machinePicture(VideoFormat format) {
    // The picture has exactly the size of the machine's area in this format, so it needs no
    // scaling and its edges stay sharp.
    const PixelSize size = machineSize(format);
    QImage picture(size.width, size.height, QImage::Format_RGBX8888);
    picture.fill(machineColour);
    return picture;
}

// The composed frame as a picture of its own, for reading.
QImage composed(double opacity, const QString& caption, VideoFormat format = VideoFormat::square) {
    const VideoLayout layout(format);
    // The pool's pictures must have the size of the canvas, or compose fails, as the last test
    // shows.
    const auto pool =
        VideoFramePool::make(layout.canvas.toSize().width(), layout.canvas.toSize().height());
    const auto buffer =
        VideoCompositor::compose(machinePicture(format), caption, opacity, layout, *pool);
    EXPECT_TRUE(buffer.has_value());
    // Nothing can be read from a failed result, so a null image goes back and the caller's own
    // assertion stops the test.
    if (!buffer) {
        return {};
    }
    const VideoFrameBuffer& b = **buffer;
    // This QImage only wraps the buffer's memory, so copy is needed to keep the pixels once the
    // buffer is gone. The row length is passed on because rows may be padded.
    return QImage(b.bits(), b.width(), b.height(), b.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// The darkest grey in a rectangle: the ground is 245, ink at full strength is near 22.
int darkest(const QImage& image, const QRectF& area) {
    int least = 255;
    // Clipped to the image, so an area that reaches outside reads no invalid pixel; with nothing
    // left, the result stays 255, which counts as no ink.
    const QRect rect = area.toRect().intersected(image.rect());
    // bottom and right name the last row and column inside a QRect, hence the <= in both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            least = std::min(least, qGreen(image.pixel(x, y)));
        }
    }
    return least;
}

TEST(VideoLayout, SquareAndVerticalPlaceTheirParts) {
    const VideoLayout square(VideoFormat::square);
    EXPECT_EQ(square.canvas, QSizeF(1080, 1080));
    // The parts follow one another without overlap: the machine ends at 720, the caption runs from
    // 736 to 990 and the wordmark from 1010 to 1060 on a canvas 1080 high.
    EXPECT_EQ(square.machine, QRectF(0, 0, 1080, 720));
    EXPECT_EQ(square.caption, QRectF(0, 736, 1080, 254));
    EXPECT_EQ(square.wordmark, QRectF(0, 1010, 1080, 50));
    EXPECT_EQ(square.captionSizes, (std::vector<qreal>{56, 46, 38}));
    EXPECT_EQ(square.wordmarkSize, 28);
    EXPECT_EQ(square.lockupSize, 64);
    const VideoLayout vertical(VideoFormat::vertical);
    EXPECT_EQ(vertical.canvas, QSizeF(1080, 1920));
    // The machine starts 200 below the top and ends at 1280, with the caption from 1300 to 1500
    // and the wordmark from 1540 to 1590.
    EXPECT_EQ(vertical.machine, QRectF(0, 200, 1080, 1080));
    EXPECT_EQ(vertical.caption, QRectF(0, 1300, 1080, 200));
    EXPECT_EQ(vertical.wordmark, QRectF(0, 1540, 1080, 50));
    EXPECT_EQ(vertical.captionSizes, (std::vector<qreal>{72, 60, 48}));
    EXPECT_EQ(vertical.wordmarkSize, 34);
    EXPECT_EQ(vertical.lockupSize, 80);
    for (const VideoFormat format : allVideoFormats) {
        const VideoLayout layout(format);
        // The layout's area must equal the size at which the machine is drawn, and its canvas the
        // size of the video, or pictures would have to be scaled.
        EXPECT_EQ(layout.machine.size().toSize(),
                  QSize(machineSize(format).width, machineSize(format).height));
        EXPECT_EQ(layout.canvas.toSize(), QSize(pixelSize(format).width, pixelSize(format).height));
    }
}

TEST(VideoCompositor, TheCaptionAndWordmarkFadeOutAsTheEndCardFadesIn) {
    const VideoLayout layout(VideoFormat::square);
    const QString caption = QStringLiteral("CQ DE KESTRUNE");
    struct Case {
        double opacity;
        bool caption;  // the caption is drawn
        bool wordmark; // the wordmark is drawn
        bool lockup;   // the end card is drawn
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values outside 0 to 1 act like the nearest end, so -0.5 gives the frame of 0 and 2 that of
    // 1. NaN compares false with every number and would slip through a plain clamp; it has to act
    // as 0.
    for (const Case& c :
         {Case{0, true, true, false}, Case{-0.5, true, true, false}, Case{nan, true, true, false},
          Case{0.5, true, true, true}, Case{1, false, false, true}, Case{2, false, false, true}}) {
        SCOPED_TRACE(c.opacity);
        const QImage withCaption = composed(c.opacity, caption);
        // The same frame without its caption. Comparing the two finds the caption even at 0.5,
        // where the lockup darkens the same rectangle.
        const QImage without = composed(c.opacity, QString());
        ASSERT_FALSE(withCaption.isNull());
        EXPECT_EQ(withCaption != without, c.caption);
        // At half strength, ink of 22 on a ground of 245 comes to about 133, still well below 200,
        // so a half faded wordmark counts as drawn.
        EXPECT_EQ(darkest(withCaption, layout.wordmark) < 200, c.wordmark);
        // With no caption, the caption's rectangle holds the lockup or nothing.
        EXPECT_EQ(darkest(without, layout.caption) < 200, c.lockup);
        // The machine fills its area whatever the card does.
        EXPECT_EQ(QColor(withCaption.pixel(540, 360)), machineColour);
        // Row 1075 lies below the wordmark, which ends at 1060, so it stays ground in every case.
        EXPECT_EQ(QColor(withCaption.pixel(540, 1075)), QColor(245, 245, 247));
    }
    // Half way, the wordmark is lighter than at full strength.
    EXPECT_GT(darkest(composed(0.5, caption), layout.wordmark),
              darkest(composed(0, caption), layout.wordmark) + 40);
}

TEST(VideoCompositor, AVerticalFrameShowsTheGroundAboveTheMachine) {
    const QImage frame = composed(0, QStringLiteral("HI"), VideoFormat::vertical);
    ASSERT_EQ(frame.size(), QSize(1080, 1920));
    // Row 199 is the last above the machine; rows 200 and 1279 below are its first and last, so a
    // shift by one row is noticed.
    for (const int y : {0, 100, 199}) {
        EXPECT_EQ(QColor(frame.pixel(540, y)), QColor(245, 245, 247)) << y;
    }
    for (const int y : {200, 740, 1279}) {
        EXPECT_EQ(QColor(frame.pixel(540, y)), machineColour) << y;
    }
    // Row 1290 lies in the gap between the machine, which ends at 1280, and the caption, which
    // starts at 1300.
    EXPECT_EQ(QColor(frame.pixel(10, 1290)), QColor(245, 245, 247));
}

TEST(VideoCompositor, APoolWithoutPicturesOrOfAnotherSizeFails) {
    const VideoLayout layout(VideoFormat::square);
    // A pool of size zero can be made; the failure comes only when compose asks it for a picture.
    const auto empty = VideoFramePool::make(0, 0);
    EXPECT_EQ(VideoCompositor::compose(machinePicture(VideoFormat::square), {}, 0, layout, *empty)
                  .error(),
              ExportProblem::cannotWrite(QStringLiteral("The video’s frame can’t be made.")));
    // This pool has a picture to give, but it is of the vertical size while the layout is square,
    // so the message says drawn and not made.
    const auto other = VideoFramePool::make(1080, 1920);
    EXPECT_EQ(VideoCompositor::compose(machinePicture(VideoFormat::square), {}, 0, layout, *other)
                  .error(),
              ExportProblem::cannotWrite(QStringLiteral("The video’s frame can’t be drawn.")));
}

} // namespace
} // namespace kestrune
