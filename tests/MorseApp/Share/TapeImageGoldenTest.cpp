#include "MorseApp/Share/ShareSamples.h"
#include "MorseApp/Share/TapeImage.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Finished tape images compared with pictures kept beside the tests. Running the tests with
// KESTRUNE_REGENERATE_GOLDEN=1 writes the pictures anew: only on purpose, after looking at what
// changed.

namespace kestrune {
namespace {

// Only the exact value 1 counts; with the variable unset or set to 0 the pictures are compared.
bool regenerating() {
    return qEnvironmentVariable("KESTRUNE_REGENERATE_GOLDEN") == QStringLiteral("1");
}

QString goldenPath(const QString& name) {
    // The macro must be a quoted string, as it is joined to the slash at compile time.
    return QStringLiteral(KESTRUNE_SHARE_GOLDEN "/") + name + QStringLiteral(".png");
}

// The same layout drawn at one pixel per point, which keeps the kept pictures small.
TapeImage::Layout atOnePixelPerPoint(TapeImage::Layout layout) {
    // The canvas size in points is worked out again from the layout's own look, rows and paper.
    // Scale and pixel size have to change together, and rounding up keeps a fraction of a point
    // from being cut off: a height of 628.3 would get 629 rows.
    const auto g = TapeImageLooks::geometry(layout.look, layout.rows, layout.paperCm);
    layout.scale = 1;
    layout.pixelSize = QSize(static_cast<int>(std::ceil(g.canvas.width())),
                             static_cast<int>(std::ceil(g.canvas.height())));
    return layout;
}

// Antialiasing may differ by a step or two between font and raster versions; a changed drawing
// moves far more pixels by far more.
::testing::AssertionResult alike(const QImage& actual, const QImage& expected) {
    // Has to come first: the loops below run over the size of `a` and index `b` with it.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " is not "
               << expected.width() << "x" << expected.height();
    }
    // Both become 32 bits per pixel, which the cast to QRgb below relies on; a loaded PNG may have
    // another format.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    qint64 far = 0;
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The largest difference of the three channels stands for the pixel.
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])),
                                    std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            total += d;
            if (d > 24) {
                ++far;
            }
        }
    }
    const double pixels = double(a.width()) * a.height();
    // Both limits are needed. On 1440 × 1440 pixels up to 4147 may be far off, which lets through
    // scattered edge pixels but not a moved shape. A picture off by 1 everywhere has no far pixel,
    // yet its mean of 1 fails.
    if (far <= pixels * 0.002 && total / pixels <= 0.5) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << far << " pixels differ by more than 24, mean " << total / pixels;
}

struct Golden {
    const char* name;
    QString text;
    TapeImageLook look;
    bool machine;
};

void expectGolden(const Golden& golden) {
    const SessionTape tape = ShareSamples::tape(golden.text);
    auto layout = TapeImage::layout(tape, golden.look);
    ASSERT_TRUE(layout) << golden.name;
    std::optional<QImage> still;
    if (golden.machine) {
        // The still is sized from the full layout, before the reduction. If the layout asks for
        // none, the picture is drawn without it.
        if (const auto request = TapeImage::still(*layout, tape)) {
            still = ShareSamples::machine(request->width, request->height);
        }
    }
    const auto drawn = TapeImage::drawn(atOnePixelPerPoint(*layout), still);
    ASSERT_TRUE(drawn);
    const auto image = TapeImage::render(*drawn, still);
    ASSERT_TRUE(image) << golden.name;
    const QString path = goldenPath(QString::fromLatin1(golden.name));
    // Returns before the comparison, so while regenerating any picture that can be drawn and saved
    // passes.
    if (regenerating()) {
        ASSERT_TRUE(image->save(path, "PNG"));
        return;
    }
    const QImage expected(path, "PNG");
    ASSERT_FALSE(expected.isNull()) << "no golden picture " << path.toStdString();
    EXPECT_TRUE(alike(*image, expected)) << golden.name;
}

TEST(TapeImageGolden, EveryLookOfAShortTape) {
    for (TapeImageLook look : allTapeImageLooks) {
        // `Golden` keeps only a pointer to the name, so the string has to live until
        // `expectGolden` returns.
        const std::string name = "look-" + std::string(rawValue(look));
        expectGolden({name.c_str(), QStringLiteral("CQ CQ DE KESTRUNE K"), look, true});
    }
}

TEST(TapeImageGolden, ShortLongAndProsignTapes) {
    // From a single letter to 200, so both a nearly empty and a well filled paper are covered; the
    // first is drawn without a still.
    const std::vector<Golden> goldens{
        {"short-paper-alone", QStringLiteral("SOS"), TapeImageLook::machine, false},
        {"short-machine", QStringLiteral("E"), TapeImageLook::machine, true},
        {"long-machine", ShareSamples::message(200), TapeImageLook::machine, true},
        {"prosigns-machine", QStringLiteral("<HH> QTH BERN = 73 + <SK>"), TapeImageLook::machine,
         true},
    };
    for (const Golden& golden : goldens) {
        expectGolden(golden);
    }
}

} // namespace
} // namespace kestrune
