/*
 * Checks the fixed list of finishes, their lookup by identifier and their colours, then the small
 * round images drawn from them. The image tests read single pixels to tell the disc, its rim and
 * the clear corners apart, and compare cache keys to see whether a drawing was reused. One swatch
 * object keeps its drawings between calls, so tests that need a fresh start create their own.
 */
#include "MorseMachine/Finish.h"
#include "MorseMachine/FinishSwatchImage.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace kestrune;

TEST(Finish, TheSevenInOrderWithTheirNamesAndSwatches) {
    struct Row {
        const char* id;
        const char* name;
        std::uint32_t swatch;
    };
    const Row rows[] = {
        {"silver", "Silver", 0xE3E5E8},     {"black", "Space Black", 0x2C2D31},
        {"midnight", "Midnight", 0x26324A}, {"alpine", "Alpine Green", 0x3C5A49},
        {"sky", "Sky", 0xA9C4DC},           {"red", "Signal Red", 0xB0222B},
        {"blush", "Blush", 0xE6BCC3},
    };
    // The sizes must agree before the loop indexes the list by row, so this check has to stop the
    // test.
    ASSERT_EQ(Finish::all().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Finish::all()[i], (Finish{rows[i].id, rows[i].name, rows[i].swatch}));
    }
    EXPECT_EQ(Finish::silver().id, "silver");
}

TEST(Finish, NamedMatchesIdentifiersExactly) {
    const auto sky = Finish::named(u"sky");
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->name, "Sky");
    EXPECT_EQ(sky->swatch, 0xA9C4DCu);
    // Neither case nor a trailing space is forgiven, and an empty or unknown identifier gives no
    // finish instead of a default one.
    for (const char16_t* other : {u"gold", u"", u"Silver", u"silver ", u"SKY"}) {
        EXPECT_FALSE(Finish::named(other));
    }
}

TEST(Finish, SwatchColourIsEachByteOver255) {
    // The swatch 0x26324A splits into 0x26 = 38, 0x32 = 50 and 0x4A = 74. It holds no alpha byte,
    // yet the colour must come out opaque.
    const QColor midnight = Finish::named(u"midnight")->color();
    EXPECT_EQ(midnight.red(), 38);
    EXPECT_EQ(midnight.green(), 50);
    EXPECT_EQ(midnight.blue(), 74);
    EXPECT_NEAR(midnight.redF(), 38.0 / 255.0, 1e-6);
    EXPECT_EQ(midnight.alpha(), 255);
}

TEST(FinishSwatchImage, DrawsOnePerFinishAndSize) {
    FinishSwatchImage swatches;
    const Finish red = *Finish::named(u"red");
    const QImage small = swatches.image(red, 14);
    const QImage large = swatches.image(red, 28);
    ASSERT_EQ(small.size(), QSize(14, 14));
    ASSERT_EQ(large.size(), QSize(28, 28)) << "a second size is drawn anew, not the first again";
    // Separately drawn images have different cache keys even when their pixels match, so equal
    // keys prove reuse. Asking again after the larger one was drawn also shows that the first
    // entry survived.
    EXPECT_EQ(swatches.image(red, 14).cacheKey(), small.cacheKey()) << "cached";
    // The third argument is pixels per point: 14 points at 2 make 28 pixels.
    EXPECT_EQ(swatches.image(red, 14, 2).size(), QSize(28, 28));
    EXPECT_EQ(small.text("Description"), "Signal Red");

    // The middle holds the finish colour, the corners stay clear.
    EXPECT_EQ(large.pixelColor(14, 14).rgb(), red.color().rgb());
    EXPECT_EQ(large.pixelColor(0, 0).alpha(), 0);
    const QImage blush = swatches.image(*Finish::named(u"blush"), 14);
    EXPECT_EQ(blush.pixelColor(7, 7).rgb(), Finish::named(u"blush")->color().rgb());
}

// The rim is half a point of black at the asked opacity, a quarter for menus: drawn at eight
// pixels a point, its middle pixels are the finish colour darkened by exactly that much.
TEST(FinishSwatchImage, TheRimIsBlackAtTheAskedOpacity) {
    struct Case {
        std::optional<double> asked;
        double opacity;
    };
    const Finish silver = Finish::silver();
    for (const Case c : {Case{std::nullopt, 0.25}, Case{0.22, 0.22}, Case{0.25, 0.25}}) {
        // A new object for each case keeps a rim drawn earlier from being handed out again.
        FinishSwatchImage swatches;
        // With no opacity asked, the argument is left out of the call altogether, so the default
        // of 0.25 is what gets tested.
        const QImage swatch =
            c.asked ? swatches.image(silver, 23, 8, *c.asked) : swatches.image(silver, 23, 8);
        ASSERT_EQ(swatch.size(), QSize(184, 184));
        // The disc starts half a point in (pixel 4), the rim a quarter point further and is
        // half a point wide: pixels 5 and 6 along the middle row lie wholly in it.
        for (const int x : {5, 6}) {
            const QColor seen = swatch.pixelColor(x, 92);
            EXPECT_EQ(seen.alpha(), 255);
            // Black at opacity a leaves 1 - a of the colour, so one minus the ratio gives a back.
            // Silver's red is 227: a quarter of black leaves 170 after rounding, which reads as
            // 0.251. One colour level is about 0.0044, so the tolerance absorbs rounding but still
            // separates 0.22 from 0.25.
            EXPECT_NEAR(1 - seen.redF() / silver.color().redF(), c.opacity, 0.006)
                << "at " << x << " asked " << c.asked.value_or(-1);
            EXPECT_NEAR(1 - seen.blueF() / silver.color().blueF(), c.opacity, 0.006);
        }
        EXPECT_EQ(swatch.pixelColor(92, 92).rgb(), silver.color().rgb());
    }
    FinishSwatchImage swatches;
    // Finish, size and scale are equal here, so only the opacity can keep the two cached images
    // apart.
    EXPECT_NE(swatches.image(silver, 23, 1, 0.22).cacheKey(),
              swatches.image(silver, 23, 1).cacheKey())
        << "one rim is not handed for the other";
}

TEST(FinishSwatchImage, ASizeThatIsNoSizeGivesNoImage) {
    FinishSwatchImage swatches;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every ordered comparison, so a plain test for zero or less would let it through;
    // 1e9 is finite and positive and needs an upper limit.
    for (double size : {0.0, -3.0, nan, std::numeric_limits<double>::infinity(), 1e9}) {
        EXPECT_TRUE(swatches.image(Finish::silver(), size).isNull()) << size;
    }
    EXPECT_TRUE(swatches.image(Finish::silver(), 14, 0).isNull());
}
