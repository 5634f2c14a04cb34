#include "MorseMachine/Export/FramePicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

QString dataUrl(const QImage& image, const char* format, const char* type) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QStringLiteral("data:image/") + QLatin1String(type) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An image of `width` × `height` with `opaque` opaque pixels at sampled places (every fourth
// row and column) and the rest clear, also between the samples.
QImage sampled(int width, int height, int opaque) {
    QImage image = filled(width, height, Qt::transparent);
    int placed = 0;
    for (int y = 0; y < height && placed < opaque; y += 4) {
        for (int x = 0; x < width && placed < opaque; x += 4) {
            image.setPixelColor(x, y, QColor(20, 30, 40, 255));
            ++placed;
        }
    }
    // Opaque pixels off the sampled grid do not count.
    if (width > 1) {
        image.setPixelColor(1, 0, Qt::black);
    }
    return image;
}

QVariantMap answer(int picture, int width, int height, QVariantList rects, QByteArray bytes) {
    return {{"picture", picture}, {"width", width},
            {"height", height},   {"rects", rects},
            {"more", false},      {"data", QString::fromLatin1(bytes.toBase64())}};
}

// One rectangle as the page sends it, as one item: a list of one braced `rect()` must stay a list
// of one list on every compiler, not become the rectangle's own four numbers.
QVariant rect(int x, int y, int w, int h) {
    return QVariantList{x, y, w, h};
}

// RGB rows, bottom row first, each pixel (r, g, b) with r the column and g the row from the
// bottom plus `shade`.
QByteArray rows(int x0, int y0, int w, int h, int shade) {
    QByteArray bytes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bytes.append(char(x0 + x));
            bytes.append(char(y0 + y + shade));
            bytes.append(char(shade));
        }
    }
    return bytes;
}

} // namespace

TEST(FramePicture, DecodesOnlyTheDataUrlOfTheExpectedType) {
    const QImage red = filled(8, 6, QColor(200, 10, 10));
    const QString jpeg = dataUrl(red, "JPEG", "jpeg");
    const QString png = dataUrl(red, "PNG", "png");
    const auto decoded = FramePicture::decodeDataUrl(jpeg, "jpeg");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(8, 6));
    EXPECT_TRUE(FramePicture::decodeDataUrl(png, "png"));

    const QString payload = jpeg.mid(jpeg.indexOf(u',') + 1);
    const QString refused[] = {
        png, // a PNG where a JPEG is expected
        QStringLiteral("data:image/jpeg;base64"),
        QStringLiteral("data:image/jpeg;base64,not base64!"),
        QStringLiteral("data:image/jpeg;base64,") + payload.left(20) + u'\n' + payload.mid(20),
        QStringLiteral("data:image/jpeg;base64,") + payload.chopped(1), // padding cut short
        QStringLiteral("data:image/jpeg;base64,") +
            QString::fromLatin1(QByteArray("not an image").toBase64()),
        QStringLiteral("data:image/jpeg,") + payload,
        QStringLiteral("data:text/plain;base64,") + payload,
        QStringLiteral("data:image/jpeg;base64,") + payload.left(8) + QChar(0x00e9) +
            payload.mid(9),
        QString(),
    };
    for (const QString& text : refused) {
        EXPECT_FALSE(FramePicture::decodeDataUrl(text, "jpeg")) << text.left(60).toStdString();
    }
}

TEST(FramePicture, CountsOpaqueSamplesOnAGridOfFour) {
    EXPECT_EQ(FramePicture::opaqueShare(QImage()), 0);
    EXPECT_EQ(FramePicture::opaqueShare(filled(40, 40, Qt::transparent)), 0);
    EXPECT_EQ(FramePicture::opaqueShare(filled(40, 40, Qt::black)), 1);
    // 40 × 40 samples 10 × 10 pixels: exactly one opaque is 1 %.
    EXPECT_DOUBLE_EQ(FramePicture::opaqueShare(sampled(40, 40, 1)), 0.01);
    EXPECT_DOUBLE_EQ(FramePicture::opaqueShare(sampled(40, 40, 0)), 0);
    // Alpha must be above 200.
    EXPECT_EQ(FramePicture::opaqueShare(filled(40, 40, QColor(0, 0, 0, 200))), 0);
    EXPECT_EQ(FramePicture::opaqueShare(filled(40, 40, QColor(0, 0, 0, 201))), 1);
    // 3 × 3 samples the pixel at 0, 0 alone.
    QImage three = filled(3, 3, Qt::black);
    three.setPixelColor(0, 0, Qt::transparent);
    EXPECT_EQ(FramePicture::opaqueShare(three), 0);
    three.setPixelColor(0, 0, Qt::black);
    EXPECT_EQ(FramePicture::opaqueShare(three), 1);
}

TEST(FramePicture, PatchesTheChangedRectanglesIntoThePictureBefore) {
    const auto whole =
        FramePicture::readPixelsAnswer(answer(1, 4, 3, {rect(0, 0, 4, 3)}, rows(0, 0, 4, 3, 0)));
    ASSERT_TRUE(whole);
    const auto first = FramePicture::patched(QImage(), *whole);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), QSize(4, 3));
    // The bottom row comes first: the top row of the picture is row 2 from the bottom.
    EXPECT_EQ(first->pixelColor(3, 0), QColor(3, 2, 0));
    EXPECT_EQ(first->pixelColor(1, 2), QColor(1, 0, 0));

    const auto part =
        FramePicture::readPixelsAnswer(answer(2, 4, 3, {rect(1, 1, 2, 2), rect(0, 0, 1, 1)},
                                              rows(1, 1, 2, 2, 100) + rows(0, 0, 1, 1, 50)));
    ASSERT_TRUE(part);
    const auto second = FramePicture::patched(*first, *part);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixelColor(1, 0), QColor(1, 102, 100)); // row 2 from the bottom
    EXPECT_EQ(second->pixelColor(2, 1), QColor(2, 101, 100));
    EXPECT_EQ(second->pixelColor(0, 2), QColor(0, 50, 50));
    EXPECT_EQ(second->pixelColor(3, 0), QColor(3, 2, 0)); // kept
    EXPECT_EQ(first->pixelColor(1, 0), QColor(1, 2, 0));  // the picture before is untouched

    const auto none = FramePicture::readPixelsAnswer(answer(2, 4, 3, {}, {}));
    ASSERT_TRUE(none);
    EXPECT_EQ(FramePicture::patched(*first, *none), first);
}

TEST(FramePicture, RefusesAnswersThatDoNotFit) {
    const QImage base = *FramePicture::patched(
        QImage(),
        *FramePicture::readPixelsAnswer(answer(1, 4, 3, {rect(0, 0, 4, 3)}, rows(0, 0, 4, 3, 0))));
    // Shapes that are not an answer at all.
    QVariantMap noData = answer(1, 4, 3, {}, {});
    noData.remove("data");
    QVariantMap fractional = answer(1, 4, 3, {}, {});
    fractional["width"] = 4.5;
    QVariantMap textWidth = answer(1, 4, 3, {}, {});
    textWidth["width"] = "4";
    QVariantMap noMore = answer(1, 4, 3, {}, {});
    noMore.remove("more");
    const QVariant shapes[] = {
        QVariant(),
        QVariant(QStringLiteral("data:image/jpeg;base64,")),
        noData,
        fractional,
        textWidth,
        noMore,
        answer(1, 0, 3, {}, {}),
        answer(1, 4, 3, {rect(3, 0, 2, 1)}, rows(0, 0, 2, 1, 0)), // past the right edge
        answer(1, 4, 3, {rect(0, -1, 1, 1)}, rows(0, 0, 1, 1, 0)),
        answer(1, 4, 3, {rect(0, 0, 0, 1)}, {}),
        answer(1, 4, 3, {QVariant(QVariantList{0, 0, 1})}, rows(0, 0, 1, 1, 0)),
    };
    for (const QVariant& shape : shapes) {
        EXPECT_FALSE(FramePicture::readPixelsAnswer(shape));
    }
    // Answers whose pixels do not fill their rectangles, or that cannot stand alone.
    struct Case {
        QImage base;
        QVariantMap answer;
    };
    QVariantMap badBase64 = answer(2, 4, 3, {rect(0, 0, 1, 1)}, rows(0, 0, 1, 1, 0));
    badBase64["data"] = "AAAA\nAAA";
    const Case cases[] = {
        {base, answer(2, 4, 3, {rect(0, 0, 2, 1)}, rows(0, 0, 1, 1, 0))}, // too few bytes
        {base, answer(2, 4, 3, {rect(0, 0, 1, 1)}, rows(0, 0, 2, 1, 0))}, // too many
        {base, badBase64},
        {QImage(), answer(2, 4, 3, {rect(0, 0, 1, 1)}, rows(0, 0, 1, 1, 0))}, // nothing to patch
        {base, answer(2, 5, 3, {rect(0, 0, 1, 1)}, rows(0, 0, 1, 1, 0))},     // another size
    };
    for (const Case& c : cases) {
        const auto read = FramePicture::readPixelsAnswer(c.answer);
        ASSERT_TRUE(read);
        EXPECT_FALSE(FramePicture::patched(c.base, *read));
    }
}
