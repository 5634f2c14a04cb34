/*
 * Checks how the length of one Morse unit is estimated from timed presses whose intended code is
 * known. Presses and symbols are paired in order; each pair yields a sample from its duration and,
 * from the second press on, another from the gap before it. The median of those samples is the
 * unit. Asking for a unit demands that presses and symbols match in number, while the sampling
 * step alone just stops at the shorter list.
 */
#include "MorseCore/Calibration.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace kestrune;

namespace {

constexpr MorseSymbol dit = MorseSymbol::dit;
constexpr MorseSymbol dah = MorseSymbol::dah;

struct SamplesCase {
    const char* name;
    // Each press is a start time followed by a duration, so a gap is the next start minus the end
    // of the press before it.
    std::vector<TimedMark> presses;
    MorseCode code;
    std::vector<double> expected;
};

// Has no members of its own; TEST_P needs a fixture type to bind the parameter to.
class CalibrationSamples : public testing::TestWithParam<SamplesCase> {};

} // namespace

TEST_P(CalibrationSamples, EstimateOneUnitPerElementAndGap) {
    const SamplesCase& c = GetParam();
    // Traced for orderOfSamples: the first dit gives 0.1, the second gives 0.2 and its gap 0.35 -
    // 0.1 = 0.25, and the dah gives 0.9 / 3 = 0.3 and its gap 1.0 - 0.55 = 0.45.
    const std::vector<double> samples = Calibration::samples(c.presses, c.code);
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(samples.size(), c.expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i], c.expected[i], 1e-12) << "sample " << i;
    }
}

// The case names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationSamples,
    testing::Values(
        SamplesCase{"noPresses", {}, {dah, dit}, {}}, SamplesCase{"noCode", {{0, 0.1}}, {}, {}},
        SamplesCase{"onePress", {{2, 0.3}}, {dah}, {0.1}},
        SamplesCase{"evenK",
                    {{0, 0.375}, {0.5, 0.125}, {0.75, 0.375}},
                    {dah, dit, dah},
                    {0.125, 0.125, 0.125, 0.125, 0.125}},
        // Durations and gaps interleave: d0, d1, g1, d2, g2.
        SamplesCase{"orderOfSamples",
                    {{0, 0.1}, {0.35, 0.2}, {1.0, 0.9}},
                    {dit, dit, dah},
                    {0.1, 0.2, 0.25, 0.3, 0.45}},
        SamplesCase{"extraPressesIgnored", {{0, 0.1}, {0.2, 0.1}, {0.4, 0.3}}, {dit}, {0.1}},
        SamplesCase{
            "extraSymbolsIgnored", {{0, 0.3}, {0.4, 0.1}}, {dah, dit, dit}, {0.1, 0.1, 0.1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationMedian, MiddleValueOrMeanOfTheTwoMiddleValues) {
    // Adding two of these gives infinity, so the mean of two middle values cannot be taken by
    // summing first.
    constexpr double huge = std::numeric_limits<double>::max();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    // NaN is left out before the middle is found: NaN, 3, 1 counts as 1 and 3 and gives 2. A list
    // of nothing but NaN behaves like an empty one.
    const struct {
        std::vector<double> values;
        std::optional<double> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{3}, 3},
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 2.5},
        {{0.2, 0.1}, 0.15000000000000002},
        {{5, 5, 1, 5}, 5},
        {{-1, 1}, 0},
        // Two huge values do not overflow into infinity.
        {{huge, huge}, huge},
        // A value that is not a number has no place in the order.
        {{notANumber, 3, 1}, 2},
        {{notANumber}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(median(c.values), c.expected) << testing::PrintToString(c.values);
    }
}

TEST(CalibrationUnit, MedianOfOneRunThatMatchesItsTarget) {
    const struct {
        std::vector<TimedMark> presses;
        MorseCode target;
        std::optional<double> expected;
    } cases[] = {
        // Samples 0.1, 0.1, 0.1.
        {{{0, 0.1}, {0.2, 0.3}}, {dit, dah}, 0.1},
        // Samples 0.125, 0.25, 0.125 (gap), 0.25, 0.375 (gap): the middle one.
        {{{0, 0.125}, {0.25, 0.75}, {1.375, 0.25}}, {dit, dah, dit}, 0.25},
        // A dah counts a third: samples 0.125 / 3, 0.25, 0.125.
        {{{0, 0.125}, {0.25, 0.25}}, {dah, dit}, 0.125},
        {{{0, 0.1}, {0.2, 0.3}, {0.6, 0.1}}, {dit, dah}, std::nullopt}, // a press too many
        {{{0, 0.1}}, {dit, dah}, std::nullopt},                         // a press too few
        {{}, {}, std::nullopt},
        {{{0, 0.1}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> unit = Calibration::unit(c.presses, c.target);
        ASSERT_EQ(unit.has_value(), c.expected.has_value()) << testing::PrintToString(c.presses);
        if (unit) {
            EXPECT_NEAR(*unit, *c.expected, 1e-12) << testing::PrintToString(c.presses);
        }
    }
}

TEST(CalibrationUnit, PoolsTheSamplesOfTheRunsThatMatch) {
    using Run = Calibration::Run;
    // The remarks beside the runs that count list their samples in units, each dah already divided
    // by three.
    const Run slow{{{0, 0.2}, {0.4, 0.6}}, {dit, dah}};     // 0.2, 0.2, 0.2
    const Run fast{{{0, 0.1}}, {dit}};                      // 0.1
    const Run faster{{{0, 0.05}, {0.1, 0.05}}, {dit, dit}}; // 0.05, 0.05, 0.05
    // The nine-second presses make a wrongly counted run visible. Added to slow and faster, the
    // samples 9 and 3 would move the median from 0.125 to 0.2.
    const Run extraPress{{{0, 9}, {10, 9}}, {dit}};         // ignored
    const Run missingPress{{{0, 9}}, {dah, dah}};           // ignored
    const Run empty{{}, {}};                                // ignored
    const struct {
        std::vector<Run> runs;
        // The samples of the matching runs form one list, so longer runs weigh more. Slow and fast
        // give 0.1, 0.2, 0.2, 0.2 and so 0.2; slow and faster give three of 0.05 and three of 0.2,
        // whose middle two average 0.125.
        std::optional<double> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{extraPress, missingPress, empty}, std::nullopt},
        {{slow}, 0.2},
        {{slow, fast}, 0.2},
        {{fast, faster}, 0.05},
        {{slow, faster}, 0.125},
        {{slow, extraPress, faster, missingPress, empty}, 0.125},
    };
    for (const auto& c : cases) {
        const std::optional<double> unit = Calibration::unit(c.runs);
        ASSERT_EQ(unit.has_value(), c.expected.has_value()) << c.runs.size() << " runs";
        if (unit) {
            EXPECT_NEAR(*unit, *c.expected, 1e-12) << c.runs.size() << " runs";
        }
    }
}
