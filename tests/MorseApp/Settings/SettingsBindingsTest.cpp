/*
 * Checks the arithmetic between a stored settings record and what the settings controls show or
 * write back. Each call takes plain values and returns a value, so no widget or store is needed.
 * One rule runs through the timing tests: an effective speed is at least 1 below the speed, or
 * there is none.
 */
#include "MorseApp/Settings/SettingsBindings.h"

#include "Support/SettingsPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kestrune {
namespace {

using B = SettingsBindings;

// Leaving out the second argument gives a timing with no effective speed, which stands for
// Farnsworth off in these tests.
MorseTiming timing(double wpm, std::optional<double> effective = std::nullopt) {
    return MorseTiming(wpm, effective);
}

TEST(SettingsBindings, TheSpeedSliderRoundsAndKeepsTheEffectiveSpeedBelowIt) {
    struct Case {
        MorseTiming from;
        double value;
        MorseTiming want;
    };
    const Case cases[] = {
        {timing(18, 15), 12, timing(12, 11)}, // lowered: pulled to 1 below
        {timing(18, 15), 6, timing(6)},       // below 7: Farnsworth off
        {timing(18, 15), 7, timing(7, 6)},    // 7 keeps it, 1 below
        {timing(18, 15), 30, timing(30, 15)}, // raised: kept
        {timing(18), 30, timing(30)},         // none stays none
        {timing(18, 8), 12.5, timing(13, 8)}, // halves away from zero
        {timing(18, 8), 12.4, timing(12, 8)}, //
        {timing(18, 8), 4, timing(5)},        // below the range, and below 7
        {timing(18, 8), 41, timing(40, 8)},   // above the range
        {timing(18, 8), std::numeric_limits<double>::quiet_NaN(), timing(15)},
        // From a record out of range, as shown: no effective speed comes back to life.
        {timing(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()),
         16, timing(16)},
        {timing(100, 30), 35, timing(35, 30)},
    };
    // A value that is not a number gives 15 and also drops the effective speed, though 8 would fit
    // below 15. In the last row 100 counts as 40, so 30 was already valid and is kept at 35.
    for (const Case& c : cases) {
        EXPECT_EQ(B::speed(c.from, c.value), c.want)
            << testing::PrintToString(c.from) << " given " << c.value;
    }
}

TEST(SettingsBindings, FarnsworthGivesHalfTheSpeedAndIsOffBelowSeven) {
    struct Case {
        double wpm;
        double effective;
    };
    // Half the speed is rounded and then raised to at least 5: 11 gives 5.5 and so 6, while 7
    // gives 3.5, rounds to 4 and ends at 5.
    for (const Case c : {Case{18, 9}, Case{7, 5}, Case{40, 20}, Case{11, 6}, Case{8, 5}}) {
        EXPECT_EQ(B::farnsworth(timing(c.wpm), true), timing(c.wpm, c.effective)) << c.wpm;
        EXPECT_EQ(B::farnsworth(timing(c.wpm, c.effective), false), timing(c.wpm)) << c.wpm;
        EXPECT_TRUE(B::farnsworthEnabled(timing(c.wpm)));
    }
    EXPECT_FALSE(B::farnsworthEnabled(timing(6)));
    // The limit is compared without rounding first, or 6.9 would count as 7 and be allowed.
    EXPECT_FALSE(B::farnsworthEnabled(timing(6.9)));
    // A record out of range is judged as the controls show it.
    EXPECT_FALSE(B::farnsworthEnabled(timing(-3)));
    EXPECT_TRUE(B::farnsworthEnabled(timing(100)));
}

TEST(SettingsBindings, TheEffectiveSpeedIsWholeAndWithinItsRange) {
    EXPECT_EQ(B::effective(timing(18, 9)), 9);
    EXPECT_EQ(B::effective(timing(18)), 18);
    EXPECT_EQ(B::effective(timing(18, 9), 17.4), timing(18, 17));
    EXPECT_EQ(B::effective(timing(18, 9), 4), timing(18, 5));
    // Too high a value drops the effective speed instead of holding it at 17, whereas 4, too low,
    // is raised to 5.
    EXPECT_EQ(B::effective(timing(18, 9), 17.5), timing(18)) << "18 leaves no gap of 1";
    EXPECT_EQ(B::effectiveRange(timing(18, 9)), (B::Range{5, 17}));
    EXPECT_EQ(B::effectiveRange(timing(7, 5)), (B::Range{5, 6}));
    // One below a speed of 5 would be 4, under the lower end, so the upper end is held at 6 and
    // the range stays valid.
    EXPECT_EQ(B::effectiveRange(timing(5)), (B::Range{5, 6}));
    EXPECT_EQ(B::effectiveRange(timing(40, 20)), (B::Range{5, 39}));
}

TEST(SettingsBindings, TheKeyTypeUsesTheRememberedModeAndTheIambicPickerShowsIt) {
    AppSettings b;
    b.instrument.keying = KeyingMode::makePaddles(IambicMode::b);
    EXPECT_TRUE(B::isPaddles(b));
    EXPECT_EQ(B::iambic(b, IambicMode::a), IambicMode::b) << "the stored mode with paddles";
    AppSettings straight;
    EXPECT_FALSE(B::isPaddles(straight));
    EXPECT_EQ(B::iambic(straight, IambicMode::b), IambicMode::b) << "the remembered one without";
    EXPECT_EQ(B::keying(true, IambicMode::a), KeyingMode::makePaddles(IambicMode::a));
    EXPECT_EQ(B::keying(true, IambicMode::b), KeyingMode::makePaddles(IambicMode::b));
    EXPECT_EQ(B::keying(false, IambicMode::b), KeyingMode::makeStraight());
}

TEST(SettingsBindings, TheVolumeIsClampedAndANonNumberIsHalf) {
    EXPECT_EQ(B::volume(0.25), 0.25);
    EXPECT_EQ(B::volume(-1), 0);
    EXPECT_EQ(B::volume(3), 1);
    EXPECT_EQ(B::volume(std::numeric_limits<double>::quiet_NaN()), 0.5);
    // Infinity counts as no number, so it gives 0.5 and is not clamped to 1 as 3 is.
    EXPECT_EQ(B::volume(std::numeric_limits<double>::infinity()), 0.5);
}

TEST(SettingsBindings, ARecordOutOfRangeShowsAsPlayable) {
    // 99 is compared with the speed as shown, 40, and is dropped rather than pulled down to 39.
    EXPECT_EQ(B::shown(timing(100, 99)), timing(40));
    EXPECT_EQ(B::shown(timing(std::numeric_limits<double>::infinity())), timing(15));
    EXPECT_EQ(B::shown(timing(12, std::numeric_limits<double>::quiet_NaN())), timing(12));
    EXPECT_EQ(B::shown(timing(18, 8)), timing(18, 8));
}

} // namespace
} // namespace kestrune
