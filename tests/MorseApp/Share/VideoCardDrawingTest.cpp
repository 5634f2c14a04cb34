/*
 * Draws captions, a picture, the wordmark and the lockup on a plain canvas and measures where dark
 * pixels land, so placement is tested without stored reference pictures. A test takes the layout
 * from square, paints on the image from frame and asks inked for the bounds of what was drawn.
 * Expected positions follow from the numbers in square, so a change there can move them.
 */
#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/VideoCardDrawing.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// A layout filled in by hand, apart from any video format. The caption runs from y = 760 to 980,
// so its centre is at (540, 870), and its sizes go from the largest to the smallest.
VideoLayout square() {
    VideoLayout layout;
    layout.canvas = QSizeF(1080, 1080);
    layout.machine = QRectF(0, 0, 1080, 760);
    layout.caption = QRectF(0, 760, 1080, 220);
    layout.wordmark = QRectF(0, 1000, 1080, 60);
    layout.captionSizes = {64, 52, 44};
    layout.wordmarkSize = 22;
    layout.lockupSize = 72;
    return layout;
}

QImage frame(const VideoLayout& layout) {
    QImage image(layout.canvas.toSize(), QImage::Format_RGB32);
    // 2835 dots per metre is 72 per inch (2835 × 0.0254 = 72.0), so a font size in points comes
    // out as the same number of pixels on every screen.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(VideoCardDrawing::ground());
    return image;
}

// The bounds of what is darker than the ground.
QRect inked(const QImage& image) {
    // Starts as a null rectangle, which a union ignores, so the result stays empty when nothing
    // dark is found.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only red is read, so a pure red shape would not count. Pale edge pixels of smoothed
            // letters also stay out, which is one reason the tests allow a few pixels of
            // difference.
            if (qRed(image.pixel(x, y)) < 200) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

QImage caption(const QString& text, const VideoLayout& layout = square()) {
    QImage image = frame(layout);
    QPainter painter(&image);
    VideoCardDrawing::drawCaption(painter, text, layout);
    return image;
}

TEST(VideoCardDrawing, AShortCaptionIsCentredInItsRectangleAtTheFirstSize) {
    const VideoLayout layout = square();
    const QRect bounds = inked(caption(QStringLiteral("HI"), layout));
    ASSERT_FALSE(bounds.isEmpty());
    EXPECT_NEAR(bounds.center().x(), layout.caption.center().x(), 3);
    // Wider than across, since a line is placed by its font's height and the ink of capitals need
    // not sit in the middle of it.
    EXPECT_NEAR(bounds.center().y(), layout.caption.center().y(), 8);
    // At 64 the capitals are about 46 high.
    EXPECT_NEAR(bounds.height(), 64 * 0.727, 4);
}

TEST(VideoCardDrawing, ALongCaptionShowsItsLastThreeLinesAtTheSmallestSize) {
    const VideoLayout layout = square();
    QString text;
    for (int i = 0; i < 30; ++i) {
        text += QStringLiteral("WORD%1 ").arg(i);
    }
    text += QStringLiteral("END");
    // The caption is inset by 144 in all, which leaves 1080 - 144 = 936 for text. The assertion
    // below makes sure that some lines really have to be dropped.
    const auto smallest = VideoCardDrawing::lines(text, 44, layout.caption.width() - 144);
    ASSERT_GT(smallest.lines.size(), 3);
    EXPECT_TRUE(smallest.lines.back().contains(QStringLiteral("END")));
    const QRect bounds = inked(caption(text, layout));
    // Three lines of the smallest size, within the caption.
    EXPECT_NEAR(bounds.height(), 2 * smallest.lineHeight + 44 * 0.727, 6);
    EXPECT_GE(bounds.top(), layout.caption.top());
    EXPECT_LE(bounds.bottom(), layout.caption.bottom());
}

TEST(VideoCardDrawing, TrailingSpacesDoNotMoveALineOffCentre) {
    const QRect plain = inked(caption(QStringLiteral("SOS")));
    const QRect spaced = inked(caption(QStringLiteral("SOS    ")));
    // An exact match is right here, as the same letters must land on the same pixels.
    EXPECT_EQ(plain, spaced);
}

TEST(VideoCardDrawing, OddCaptionsDrawOrDrawNothing) {
    EXPECT_TRUE(inked(caption(QString())).isEmpty());
    // A name of 80 grapheme clusters, each a letter with combining marks or a joined emoji.
    QString clusters;
    for (int i = 0; i < 40; ++i) {
        clusters += QStringLiteral("e\u0301\u0323");
        clusters += QStringLiteral("\U0001F469\u200D\U0001F4BB");
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, clusters);
    int count = 0;
    // The finder starts at 0 and returns -1 after the last boundary, so each turn ends one
    // cluster. The 40 rounds above add two each: 80.
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    ASSERT_EQ(count, 80);
    EXPECT_FALSE(inked(caption(clusters)).isEmpty());
    VideoLayout tiny = square();
    tiny.caption = QRectF(0, 0, 100, 10); // narrower than its inset
    // With no sizes to choose from and a text width of 100 - 144 = -44, the call only has to
    // return; its picture is not checked.
    tiny.captionSizes.clear();
    caption(clusters, tiny);
}

TEST(VideoCardDrawing, APictureTwiceAsWideIsScaledToTheHeightAndCroppedEqually) {
    QImage picture(400, 100, QImage::Format_RGB32);
    // The middle half stays black and the outer quarters get colours. If the picture were squeezed
    // to fit instead of cropped, x = 110 in the target would show column 20 of the source, which
    // is red.
    picture.fill(Qt::black);
    {
        // The block ends the painter before the picture is read.
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 100, 100), Qt::red);
        p.fillRect(QRect(300, 0, 100, 100), Qt::blue);
    }
    VideoLayout layout = square();
    QImage image = frame(layout);
    {
        QPainter painter(&image);
        VideoCardDrawing::drawFilling(painter, picture, QRectF(100, 100, 200, 200));
    }
    // Drawn 800 × 200 about the centre: 300 cropped on each side, so the red and blue quarters
    // fall outside and black fills the area.
    EXPECT_EQ(image.pixelColor(110, 200), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(290, 200), QColor(Qt::black));
    // The area covers the columns 100 to 299, so 99 and 301 lie just outside and show whether the
    // overhanging parts were clipped.
    EXPECT_EQ(image.pixelColor(99, 200), VideoCardDrawing::ground());
    EXPECT_EQ(image.pixelColor(301, 200), VideoCardDrawing::ground());
}

TEST(VideoCardDrawing, WordmarkAndLockupAreCentred) {
    const VideoLayout layout = square();
    QImage image = frame(layout);
    {
        QPainter painter(&image);
        VideoCardDrawing::drawWordmark(painter, layout);
    }
    const QRect mark = inked(image);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_NEAR(mark.center().x(), 540, 3);
    // Stricter than the centre check: the whole mark has to lie between y = 1000 and 1060.
    EXPECT_TRUE(layout.wordmark.contains(mark));

    QImage lockup = frame(layout);
    {
        QPainter painter(&lockup);
        VideoCardDrawing::drawLockup(painter, layout);
    }
    const QRect block = inked(lockup);
    EXPECT_NEAR(block.center().x(), 540, 3);
    // The lockup has no rectangle of its own in the layout and takes the caption's place.
    EXPECT_TRUE(layout.caption.contains(block));
}

} // namespace
} // namespace kestrune
