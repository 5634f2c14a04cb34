/*
 * Draws a row of bars sampled from Morse units and checks the pixels: tall bars where a letter is
 * keyed, low ones in silence, and each letter centred under its own bars. The signal helper builds
 * the model, sampled says which unit a bar should show, and barHeight and expectLettersOnlyAt
 * measure the picture. These helpers share the layout constants below, so the sizes in the model
 * and the constants must change together. The last test paints directly, to see a refused model
 * leave the image blank.
 */
#include "MorseApp/Kit/SignalResolving.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace kestrune;
using namespace TapePictures;

namespace {

using enum MorseSymbol;

// T then E as units of time: '.' silent, '0' T keying, '1' E keying.
const std::string teUnits = "...000...1...";

constexpr double height = 120;
constexpr double barsHeight = 60;
constexpr double letterSize = 20;
constexpr double gap = 8;
constexpr double bandTop = (height - barsHeight - gap - letterSize) / 2; // 16
constexpr double pitch = 8;

// The bar width and gap add up to `pitch`, which barHeight relies on to find a bar's column; a
// test that changes either here cannot use that helper.
SignalResolving::Model signal(std::vector<GlyphFace> faces) {
    SignalResolving::Model model;
    model.faces = std::move(faces);
    model.barWidth = 4;
    model.barGap = 4;
    model.barsHeight = barsHeight;
    model.letterSize = letterSize;
    model.gap = gap;
    model.showsLetters = true;
    model.letterColor = Theme::ink();
    model.barColor = Theme::ink();
    return model;
}

// The unit bar k of `count` stands for.
char sampled(const std::string& units, int k, int count) {
    // With 13 units over 5 bars, bar 2 gives floor(2 / 5 * 13) = 5, T's last unit. The min below
    // keeps the index inside the string should the product reach its size.
    const auto j = static_cast<std::size_t>(
        std::floor(static_cast<double>(k) / count * static_cast<double>(units.size())));
    return units[std::min(j, units.size() - 1)];
}

// How many rows of the bars' band are ink in a bar's middle column.
int barHeight(const QImage& image, int k) {
    // A bar is 4 wide, so its middle is 2 past its left edge. The scan stops after row 76, short
    // of the letters, which start at 16 + 60 + 8 = 84.
    const int column = static_cast<int>(k * pitch + 2);
    int rows = 0;
    for (int y = 0; y < static_cast<int>(bandTop + barsHeight) + 1; ++y) {
        rows += inkiness(image.pixelColor(column, y)) > 0.5 ? 1 : 0;
    }
    return rows;
}

// Letters are printed in the band under the bars, only near the given centres.
void expectLettersOnlyAt(const QImage& image, const std::vector<double>& centres) {
    // The band checked starts 2 rows above the letters and is 24 tall, so it holds their 20 points
    // with a little room on both sides.
    const int top = static_cast<int>(bandTop + barsHeight + gap) - 2;
    const auto printed = [](QColor p) { return inkiness(p) > 0.5; };
    // `from` is where the stretch that must be blank begins. The centres have to come in ascending
    // order, since each one moves it on to 12 past itself; with no centres the whole band must be
    // blank.
    double from = 0;
    for (const double centre : centres) {
        EXPECT_TRUE(anyPixel(image, QRect(static_cast<int>(centre) - 10, top, 20, 24), printed))
            << "a letter at " << centre;
        EXPECT_FALSE(anyPixel(
            image, QRect(static_cast<int>(from), top, static_cast<int>(centre - 12 - from), 24),
            printed))
            << "nothing before " << centre;
        from = centre + 12;
    }
    EXPECT_FALSE(anyPixel(image, QRect(static_cast<int>(from), top, image.width(), 24), printed))
        << "nothing after " << from;
}

} // namespace

TEST(SignalResolving, KeyedBarsStandTallAndLettersSitUnderTheirBars) {
    struct Case {
        double width;
        int bars;
    };
    // 404 / 8 bars fit in 400 points; 44 / 8 in 40, where E's one unit falls between samples.
    for (const Case c : {Case{400, 50}, Case{40, 5}}) {
        // The 50 bars put T on bars 12 to 23 and E on 35 to 38, so the letters centre on 142 and
        // 294. The 5 bars sample units 0, 2, 5, 7 and 10, missing E's unit 9 and leaving T alone
        // on bar 2, at 18.
        const QImage image = picture<SignalResolving>(signal({face("T", {dah}), face("E", {dit})}),
                                                      {c.width, height});
        double sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (int k = 0; k < c.bars; ++k) {
            const char unit = sampled(teUnits, k, c.bars);
            const int measured = barHeight(image, k);
            if (unit == '.') {
                EXPECT_LE(measured, std::ceil(0.22 * barsHeight) + 1) << "silent bar " << k;
            } else {
                // With bars 60 high, a keyed bar needs at least 36 rows and a silent one may have
                // at most 15, so the two cannot be confused.
                EXPECT_GE(measured, std::floor(0.62 * barsHeight) - 1) << "keyed bar " << k;
                sums[unit - '0'] += k * pitch + 2;
                ++counts[unit - '0'];
            }
        }
        EXPECT_FALSE(anyPixel(image, QRect(c.bars * 8, 0, 400, 200), isInk)) << "only c bars";
        std::vector<double> centres;
        for (int i = 0; i < 2; ++i) {
            // A letter that no bar sampled has no centre, which also avoids a division by zero,
            // and so no letter may be printed for it.
            if (counts[i] > 0) {
                centres.push_back(sums[i] / counts[i]);
            }
        }
        EXPECT_EQ(centres.size(), c.bars == 50 ? 2u : 1u);
        expectLettersOnlyAt(image, centres);
    }
}

TEST(SignalResolving, NoFacesDrawOnlyLowBarsAndNoLetters) {
    const QImage image = picture<SignalResolving>(signal({}), {200, height});
    for (int k = 0; k < 25; ++k) {
        const int measured = barHeight(image, k);
        // Silence still draws a bar: at least 3 rows must show.
        EXPECT_GE(measured, 3) << k;
        EXPECT_LE(measured, std::ceil(0.22 * barsHeight) + 1) << k;
    }
    expectLettersOnlyAt(image, {});
}

TEST(SignalResolving, WithoutLettersTheBarsTakeTheWholeHeight) {
    SignalResolving::Model model = signal({face("T", {dah})});
    model.showsLetters = false;
    // Nine units over nine bars: bar 4 is T's middle unit.
    const QImage image = picture<SignalResolving>(model, {9 * pitch, 100});
    int rows = 0;
    double centre = 0;
    for (int y = 0; y < 100; ++y) {
        if (inkiness(image.pixelColor(4 * 8 + 2, y)) > 0.5) {
            ++rows;
            centre += y + 0.5;
        }
    }
    // The model still asks for bars 60 high, so 61 rows can only come from scaling to the full
    // 100.
    EXPECT_GE(rows, 61);
    EXPECT_NEAR(centre / rows, 50, 1);
}

TEST(SignalResolving, RefusesAPitchOrWidthThatGivesNoBarCount) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double barWidth;
        double barGap;
        double width;
    };
    // In turn: a zero pitch, a negative one, one that is not a number, an endless width, a width
    // that is not a number and an endless pitch.
    const Case cases[] = {
        {0, 0, 100}, {-3, 2, 100}, {nan, 4, 100}, {4, 4, infinity}, {4, 4, nan}, {infinity, 1, 100},
    };
    for (const Case& c : cases) {
        SignalResolving::Model model = signal({face("T", {dah})});
        model.barWidth = c.barWidth;
        model.barGap = c.barGap;
        // The image has a fixed size because some of the widths tried could not size one. It
        // starts transparent, so any stroke painted before the refusal would show as alpha.
        QImage image(100, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_FALSE(SignalResolving::paint(painter, {c.width, height}, model))
            << c.barWidth << " + " << c.barGap << " in " << c.width;
        painter.end();
        EXPECT_FALSE(anyPixel(image, image.rect(), [](QColor p) { return p.alpha() > 0; }));
    }
}
