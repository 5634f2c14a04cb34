#include "MorseApp/Share/TapeImage.h"
#include "MorseApp/Share/TapeImageLook.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/MachinePageFixture.h"
#include "Support/EventLoopWait.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

using namespace kestrune;

// Finished tape images made the way a share makes them, the still drawn by the real page with
// the look's camera: the machine must stand whole inside its rectangle, clear of every edge and
// of the rows of paper below it.

namespace {

struct Case {
    TapeImageLook look;
    const char* name;
    const char* text;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

constexpr const char* shortText = "CQ DE K";
// The last word long and the one before it short: the still shows little paper, and the rows
// begin high in the machine's rectangle.
constexpr const char* littlePaperText = "HI WORLD ABCDEFGH E";
constexpr const char* longText =
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG WHILE THE KESTREL HOVERS HIGH ABOVE THE "
    "GREEN VALLEY AND THE OPERATOR SENDS HIS EVENING REPORT TO THE COAST STATION 73";

// A pixel of the machine (or its shadow) differs this much in some channel from the same look
// drawn without its still.
constexpr int machineContrast = 48;
// Share of the rectangle's width and height kept clear around the machine: the page's margin
// for a still (STILL_MARGIN in web/src/main.js).
constexpr double margin = 0.03;
// Share of the rectangle's height kept between the machine and the rows of paper below it, which
// go on from the paper the still prints.
constexpr double rowsClearance = 0.015;

struct TapeImageFraming : test::MachinePageFixture, ::testing::WithParamInterface<Case> {};

int difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST_P(TapeImageFraming, ShowsTheWholeMachineInItsRectangle) {
    const Case c = GetParam();
    const SessionTape tape(Encoder::timeline(QString::fromLatin1(c.text), MorseTiming(20)), {});
    const auto layout = TapeImage::layout(tape, c.look);
    ASSERT_TRUE(layout);
    const TapeImageLooks::Geometry g =
        TapeImageLooks::geometry(c.look, layout->rows, layout->paperCm);
    ASSERT_TRUE(g.machine);

    // Generous bounds: the tests share a busy machine, and a still is seconds of software GL.
    MachineExporter exporter(web, 90, 90);
    QObject context;
    std::optional<std::expected<QByteArray, TapeImage::Problem>> made;
    TapeImage::make(
        tape, QStringLiteral("silver"), &exporter, std::nullopt, [] { return false; },
        [&made](std::expected<QByteArray, TapeImage::Problem> bytes) { made = std::move(bytes); },
        &context, c.look);
    ASSERT_TRUE(test::waitFor([&] { return made.has_value(); }, 200));
    ASSERT_TRUE(*made);
    const QImage picture = QImage::fromData(**made, "PNG").convertToFormat(QImage::Format_RGB32);
    // The paper alone, drawn when the still fails, has a canvas of its own.
    ASSERT_EQ(picture.size(), layout->pixelSize) << "the machine's still was not drawn";
    const auto without = TapeImage::render(*layout, std::nullopt);
    ASSERT_TRUE(without);
    const QImage ground = without->convertToFormat(QImage::Format_RGB32);

    const qreal s = layout->scale;
    const QRect panel =
        g.panel ? QRectF(g.panel->topLeft() * s, g.panel->size() * s).toRect() : QRect();
    int left = picture.width();
    int top = picture.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(ground.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Under the glass panel the machine is seen blurred by design.
            if (difference(a[x], b[x]) > machineContrast && !panel.contains(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no machine in the picture";
    const QRectF rect(g.machine->topLeft() * s, g.machine->size() * s);

    const double mx = margin * rect.width();
    const double my = margin * rect.height();
    const std::string seen = "machine at x " + std::to_string(left) + ".." + std::to_string(right) +
                             ", y " + std::to_string(top) + ".." + std::to_string(bottom) + " in " +
                             std::to_string(rect.width()) + " x " + std::to_string(rect.height());
    EXPECT_GE(left, rect.left() + mx) << seen;
    EXPECT_LE(right, rect.right() - mx) << seen;
    EXPECT_GE(top, rect.top() + my) << seen;
    if (!g.panel) {
        EXPECT_LE(bottom, rect.bottom() - my) << seen;
    }
    // Shown large, not lost in its rectangle.
    EXPECT_GT(right - left, 0.4 * rect.width()) << seen;
    // The rows of paper lie below the machine, never over it. Over it they would hide what lies
    // under them, so the machine would be seen to run on up to the rows' edge.
    if (c.look == TapeImageLook::machine || c.look == TapeImageLook::square) {
        EXPECT_LT(bottom, g.block.y() * s - rowsClearance * rect.height()) << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(LooksAndTapes, TapeImageFraming,
                         ::testing::Values(Case{TapeImageLook::machine, "machineShort", shortText},
                                           Case{TapeImageLook::machine, "machineLong", longText},
                                           Case{TapeImageLook::machine, "machineLittlePaper",
                                                littlePaperText},
                                           Case{TapeImageLook::glass, "glassShort", shortText},
                                           Case{TapeImageLook::glass, "glassLong", longText},
                                           Case{TapeImageLook::square, "squareShort", shortText},
                                           Case{TapeImageLook::square, "squareLong", longText},
                                           Case{TapeImageLook::hold, "holdShort", shortText},
                                           Case{TapeImageLook::hold, "holdLong", longText}),
                         [](const auto& info) { return std::string(info.param.name); });
