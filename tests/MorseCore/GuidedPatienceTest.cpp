/*
 * Pins how long the decoder waits at each chapter, the extreme ints included, and checks that two
 * expectations match only when both code and patience do.
 */
#include "MorseCore/GuidedPatience.h"

#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace kestrune;

namespace {

TEST(GuidedPatience, FadesOverTheFirstChapters) {
    // The steps fall after chapters 2 and 4: 1.2 through 2, 0.8 for 3 and 4, then no value at all.
    // Zero and negative chapters get the first step.
    const struct {
        int chapter;
        std::optional<double> patience;
    } cases[] = {
        {INT_MIN, 1.2}, {-1, 1.2}, {0, 1.2},          {1, 1.2},           {2, 1.2},
        {3, 0.8},       {4, 0.8},  {5, std::nullopt}, {20, std::nullopt}, {INT_MAX, std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(GuidedPatience::forChapter(entry.chapter), entry.patience)
            << "chapter " << entry.chapter;
    }
}

TEST(GuidedPatience, ExpectationsCompareCodeAndPatience) {
    const MorseCode dit{MorseSymbol::dit};
    const MorseCode ditDah{MorseSymbol::dit, MorseSymbol::dah};
    EXPECT_EQ((Expectation{ditDah, 1.2}), (Expectation{ditDah, 1.2}));
    EXPECT_NE((Expectation{ditDah, 1.2}), (Expectation{ditDah, 0.8}));
    EXPECT_NE((Expectation{dit, 1.2}), (Expectation{ditDah, 1.2}));
    EXPECT_NE((Expectation{ditDah, 1.2}), (Expectation{{MorseSymbol::dah, MorseSymbol::dit}, 1.2}));
}

} // namespace
