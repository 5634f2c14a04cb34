/*
 * Checks that a signal laid out in bars of one unit each has the same sounding bars in owners()
 * and keyed().
 */
#include "MorseCore/SignalBars.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrune;

namespace {

using enum MorseSymbol;

// Bars written one character each: '.' silent, a digit the owning character.
std::vector<std::optional<int>> bars(const std::string& pattern) {
    std::vector<std::optional<int>> result;
    for (const char c : pattern) {
        // One digit per bar, so a pattern can name characters 0 to 9.
        result.push_back(c == '.' ? std::nullopt : std::optional<int>(c - '0'));
    }
    return result;
}

struct BarsCase {
    std::vector<MorseCode> codes;
    std::string owners;
};

} // namespace

TEST(SignalBars, OwnersAndKeyedUnits) {
    // A dit takes one bar and a dah three; gaps take one bar inside a character and three between
    // characters and at each end. An empty code between two others adds no bars but keeps its
    // index and gap, hence six silent bars between 0 and 2.
    const BarsCase cases[] = {
        {{}, "......"},
        {{{dit}}, "...0..."},
        {{{dah}}, "...000..."},
        {{{dit}, {dit}}, "...0...1..."},
        {{{dit, dah}, {dah, dit}}, "...0.000...111.1..."},
        {{{}}, "......"},
        {{{dit}, {}, {dah}}, "...0......222..."},
    };
    for (const BarsCase& c : cases) {
        const auto owners = SignalBars::owners(c.codes);
        EXPECT_EQ(owners, bars(c.owners)) << c.owners;
        const std::vector<bool> keyed = SignalBars::keyed(c.codes);
        ASSERT_EQ(keyed.size(), owners.size()) << c.owners;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            EXPECT_EQ(keyed[i], c.owners[i] != '.') << c.owners << " at " << i;
        }
    }
}
