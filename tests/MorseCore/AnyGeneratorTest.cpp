#include "MorseCore/AnyGenerator.h"

#include "MorseCore/RandomDraws.h"
#include "MorseCore/SplitMix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

using namespace kestrune;

namespace {

struct ScriptedGenerator {
    std::deque<std::uint64_t> words;
    int drawn = 0;
    std::uint64_t next() {
        ++drawn;
        const std::uint64_t word = words.front();
        words.pop_front();
        return word;
    }
};

} // namespace

TEST(AnyGenerator, RepeatsTheWrappedGeneratorBitForBit) {
    // The first words of the generator seeded with 0.
    AnyGenerator random(SplitMix64{0});
    EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(random.next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(random.next(), 0x06C45D188009454Fu);

    SplitMix64 plain{0x5EED};
    AnyGenerator wrapped(plain);
    for (int draw = 0; draw < 100; ++draw) {
        ASSERT_EQ(wrapped.next(), plain.next()) << "draw " << draw;
    }
}

TEST(AnyGenerator, ACopyCarriesItsOwnState) {
    AnyGenerator original(SplitMix64{7});
    original.next();
    AnyGenerator copy = original;
    const std::uint64_t fromCopy[] = {copy.next(), copy.next()};
    EXPECT_EQ(original.next(), fromCopy[0]);
    EXPECT_EQ(original.next(), fromCopy[1]);

    // Assignment replaces the generator, state included.
    AnyGenerator other(SplitMix64{8});
    other = original;
    EXPECT_EQ(other.next(), original.next());

    // A generator moved from keeps drawing where it was.
    AnyGenerator source(SplitMix64{9});
    AnyGenerator moved = std::move(source);
    EXPECT_EQ(source.next(), moved.next());

    // The wrapped value is a copy: the caller's generator does not move.
    SplitMix64 seed{3};
    AnyGenerator fromSeed(seed);
    fromSeed.next();
    EXPECT_EQ(seed, SplitMix64{3});
}

TEST(AnyGenerator, WrapsTheSystemGenerator) {
    AnyGenerator random{SystemGenerator{}};
    std::array<std::uint64_t, 4> words{};
    for (std::uint64_t& word : words) {
        word = random();
    }
    // Four equal words from the operating system would mean it is not drawing at all.
    EXPECT_FALSE(std::ranges::all_of(words, [&](std::uint64_t word) { return word == words[0]; }));
    EXPECT_EQ(AnyGenerator::min(), 0u);
    EXPECT_EQ(AnyGenerator::max(), std::numeric_limits<std::uint64_t>::max());
}

TEST(RandomReal, ScalesTheTopBitsBelowTheBound) {
    const struct {
        std::uint64_t word;
        double upper;
        double expected;
        int drawn;
    } cases[] = {
        {0, 4, 0, 1},
        {0x8000000000000000u, 4, 2, 1},
        {UINT64_MAX, 1, 1 - 0x1p-53, 1},
        {0x7FF, 1, 0, 1}, // the low 11 bits are not used
        // At the smallest number the product rounds up to the bound: the result stays below.
        {UINT64_MAX, std::numeric_limits<double>::denorm_min(), 0, 1},
        {UINT64_MAX, 0, 0, 0},
        {UINT64_MAX, -1, 0, 0},
        {UINT64_MAX, std::numeric_limits<double>::infinity(), 0, 0},
        {UINT64_MAX, std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        ScriptedGenerator generator{{c.word}};
        EXPECT_EQ(randomReal(generator, c.upper), c.expected)
            << std::hex << c.word << " " << c.upper;
        EXPECT_EQ(generator.drawn, c.drawn);
    }
}

TEST(WeightedIndex, WalksOneDrawDownTheWeights) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> weights;
        std::uint64_t word;
        std::size_t expected;
        int drawn;
    } cases[] = {
        {{1, 3}, 0, 0, 1},
        {{1, 3}, 0x3FFFFFFFFFFFFFFFu, 0, 1}, // just below a quarter
        {{1, 3}, 0x4000000000000000u, 1, 1}, // a quarter
        {{1, 3}, UINT64_MAX, 1, 1},
        {{0, 1, 0}, 0, 1, 1}, // a weight of 0 is never chosen, even at 0
        {{0, 1, 0}, UINT64_MAX, 1, 1},
        {{0.1, 0.2, 0.3, 0}, UINT64_MAX, 2, 1},
        {{5}, UINT64_MAX, 0, 1},
        // Outside the callers' promise nothing is drawn: the last positive weight, else 0.
        {{}, 0, 0, 0},
        {{0, 0}, 0, 0, 0},
        {{2, -5}, 0, 0, 0},
        {{0, 1, nan}, 0, 1, 0},
        {{infinity, 1}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        ScriptedGenerator generator{{c.word}};
        EXPECT_EQ(weightedIndex(generator, c.weights), c.expected)
            << testing::PrintToString(c.weights) << " at " << std::hex << c.word;
        EXPECT_EQ(generator.drawn, c.drawn) << testing::PrintToString(c.weights);
    }
}

TEST(WeightedIndex, ChoosesInProportionToTheWeights) {
    AnyGenerator random(SplitMix64{2024});
    std::array<int, 3> counts{};
    constexpr int draws = 40000;
    for (int draw = 0; draw < draws; ++draw) {
        ++counts.at(weightedIndex(random, {1, 3, 0}));
    }
    EXPECT_EQ(counts[2], 0);
    EXPECT_NEAR(counts[1] / double(draws), 0.75, 0.01);

    for (int draw = 0; draw < 1000; ++draw) {
        ASSERT_EQ(weightedIndex(random, {0, 1}), 1u);
        ASSERT_EQ(weightedIndex(random, {1, 0, 0}), 0u);
    }

    // The same seed gives the same choices.
    AnyGenerator first(SplitMix64{99});
    AnyGenerator second(SplitMix64{99});
    for (int draw = 0; draw < 200; ++draw) {
        ASSERT_EQ(weightedIndex(first, {1, 2, 3, 4}), weightedIndex(second, {1, 2, 3, 4}));
    }
}

TEST(RandomShuffle, PermutesRepeatably) {
    const std::vector<int> values{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<int> shuffled = values;
    AnyGenerator random(SplitMix64{1});
    randomShuffle(random, shuffled);
    std::vector<int> again = values;
    AnyGenerator same(SplitMix64{1});
    randomShuffle(same, again);
    EXPECT_EQ(shuffled, again);
    EXPECT_EQ(shuffled, (std::vector<int>{0, 3, 7, 1, 2, 6, 5, 4}));
    std::ranges::sort(shuffled);
    EXPECT_EQ(shuffled, values);

    // The last element swaps with the one the first draw names: with words that all pick
    // index 0, the first element travels to the end.
    ScriptedGenerator zeros{{1, 1, 1}};
    std::vector<int> four{10, 11, 12, 13};
    randomShuffle(zeros, four);
    EXPECT_EQ(zeros.drawn, 3);
    EXPECT_EQ(four, (std::vector<int>{11, 12, 13, 10}));

    ScriptedGenerator idle{{}};
    std::vector<int> one{1};
    randomShuffle(idle, one);
    std::vector<int> nothing;
    randomShuffle(idle, nothing);
    EXPECT_EQ(idle.drawn, 0);
}

TEST(WeightedIndex, ASeedGivesTheSameChoicesEverywhere) {
    // Pinned: sessions built from a seed, and golden files of their items, depend on these.
    AnyGenerator random(SplitMix64{2024});
    std::vector<std::size_t> choices;
    for (int draw = 0; draw < 12; ++draw) {
        choices.push_back(weightedIndex(random, {1, 2, 3, 4}));
    }
    EXPECT_EQ(choices, (std::vector<std::size_t>{3, 0, 1, 1, 3, 2, 1, 2, 1, 2, 2, 3}));

    AnyGenerator numbers(SplitMix64{5});
    EXPECT_EQ(randomReal(numbers, 10.0), 0x1.ef10273f31b0cp+1);
    EXPECT_EQ(randomReal(numbers, 10.0), 0x1.e179fb41f0fap+2);
    EXPECT_EQ(randomReal(numbers, 10.0), 0x1.29de23b0521acp+1);
}
