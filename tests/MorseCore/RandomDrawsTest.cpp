/*
 * Checks how random 64-bit words are turned into bounded integers, ranges and list picks. Scripted
 * words let a test trace one word to one result and count the words used; SplitMix64 with fixed
 * seeds then pins whole sequences and checks the spread.
 */
#include "MorseCore/RandomDraws.h"

#include "MorseCore/SplitMix64.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

using namespace kestrune;

namespace {

// Hands out its words in order and counts them. A script must hold a word for every draw, since
// front() on an empty deque is undefined.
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

// The result is the upper 64 bits of word times bound: 0x8000000000000000 * 2 is 2^64, so 1, while
// one less stays below 2^64 and gives 0.
TEST(RandomDraws, TakesTheHighHalfOfTheProduct) {
    const struct {
        std::uint64_t word;
        std::uint64_t bound;
        std::uint64_t result;
    } cases[] = {
        {UINT64_MAX, 3, 2},
        {1, 3, 0},
        {0x8000000000000000u, 2, 1},
        {0x7FFFFFFFFFFFFFFFu, 2, 0},
        {0, 2, 0}, // powers of two never reject
        {0, 1, 0},
        {0x5555555555555556u, 3, 1},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX - 1},
    };
    for (const auto& entry : cases) {
        ScriptedGenerator generator{{entry.word}};
        EXPECT_EQ(randomBelow(generator, entry.bound), entry.result)
            << std::hex << entry.word << " below " << entry.bound;
        EXPECT_EQ(generator.drawn, 1);
    }
}

TEST(RandomDraws, DrawsAgainInTheBiasedZone) {
    // 2^64 mod 3 is 1: a product whose low half is 0 would favour the first value.
    ScriptedGenerator generator{{0, 0, UINT64_MAX}};
    // Both zero words are rejected; UINT64_MAX * 3 is 3 * 2^64 - 3, whose high half is 2.
    EXPECT_EQ(randomBelow(generator, 3), 2u);
    EXPECT_EQ(generator.drawn, 3);

    // A bound of 0 draws nothing.
    ScriptedGenerator idle{{}};
    EXPECT_EQ(randomBelow(idle, 0), 0u);
    EXPECT_EQ(idle.drawn, 0);
}

TEST(RandomDraws, RangesIncludeBothEnds) {
    ScriptedGenerator ends{{1, UINT64_MAX, 0x8000000000000000u}};
    EXPECT_EQ(randomIn(ends, 1, 3), 1);
    EXPECT_EQ(randomIn(ends, 1, 3), 3);
    EXPECT_EQ(randomIn(ends, -5, -4), -4);

    ScriptedGenerator whole{{42}};
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // The full range has 2^64 values, a count that does not fit in 64 bits, so the word itself
    // serves as the offset from the least value.
    EXPECT_EQ(randomIn(whole, least, most), least + 42);
    EXPECT_EQ(whole.drawn, 1);

    ScriptedGenerator single{{7}};
    EXPECT_EQ(randomIn(single, 9, 9), 9);
}

// Pinned against a separate model of the generator and the draw.
TEST(RandomDraws, SeededDrawsRepeatBitForBit) {
    SplitMix64 generator{2024};
    std::vector<std::uint64_t> values;
    for (int draw = 0; draw < 10; ++draw) {
        values.push_back(randomBelow(generator, 10));
    }
    EXPECT_EQ(values, (std::vector<std::uint64_t>{6, 0, 2, 1, 8, 5, 1, 5, 1, 4}));

    // The same seed gives the same words, now scaled to 5 instead of 10: the first draw, 6 of 10,
    // becomes index 3 and picks 40.
    SplitMix64 again{2024};
    const std::vector<int> list{10, 20, 30, 40, 50};
    std::vector<int> picked;
    for (int draw = 0; draw < 6; ++draw) {
        picked.push_back(randomElement(again, list));
    }
    EXPECT_EQ(picked, (std::vector<int>{40, 10, 20, 10, 50, 30}));
}

TEST(RandomDraws, SpreadsEvenly) {
    SplitMix64 generator{1};
    std::array<int, 6> counts{};
    for (int draw = 0; draw < 60000; ++draw) {
        ++counts[randomBelow(generator, 6)];
    }
    for (const int count : counts) {
        // The standard deviation of a count is about 91, so 400 leaves more than four of them.
        EXPECT_NEAR(count, 10000, 400);
    }
}

} // namespace
