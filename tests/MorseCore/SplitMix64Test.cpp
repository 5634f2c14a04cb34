/*
 * Checks a 64-bit generator against fixed outputs and shows that equal states give equal
 * sequences. The tests read the state directly between draws, and a helper gathers runs from a
 * fresh generator so that whole sequences can be compared.
 */
#include "MorseCore/SplitMix64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace kestrune;

namespace {

std::vector<std::uint64_t> draws(std::uint64_t seed, int count) {
    SplitMix64 generator{seed};
    std::vector<std::uint64_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(generator.next());
    }
    return values;
}

} // namespace

TEST(SplitMix64, KnownSequences) {
    SplitMix64 generator;
    EXPECT_EQ(generator.next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(generator.state, 0x9E3779B97F4A7C15u);
    EXPECT_EQ(generator.next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(generator.next(), 0x06C45D188009454Fu);
    // Each draw adds 0x9E3779B97F4A7C15 to the state, so three draws from zero leave three times
    // that, modulo 2^64.
    EXPECT_EQ(generator.state, 0xDAA66D2C7DDF743Fu);

    EXPECT_EQ(draws(1234567, 3),
              (std::vector<std::uint64_t>{0x599ED017FB08FC85u, 0x2C73F08458540FA5u,
                                          0x883EBCE5A3F27C77u}));

    // The state wraps around instead of overflowing.
    SplitMix64 wrapping{0xFFFFFFFFFFFFFFFFu};
    EXPECT_EQ(wrapping.next(), 0xE4D971771B652C20u);
    EXPECT_EQ(wrapping.state, 0x9E3779B97F4A7C14u);
}

TEST(SplitMix64, EqualSeedsRepeatAndCopiesGoOnAlike) {
    EXPECT_EQ(draws(42, 100), draws(42, 100));
    EXPECT_NE(draws(42, 5), draws(43, 5));

    SplitMix64 original{7};
    original.next();
    // Copied after one draw, so the copy has to carry the advanced state, not the seed.
    SplitMix64 copy = original;
    EXPECT_EQ(copy.next(), original.next());
    EXPECT_EQ(copy, original);
}
