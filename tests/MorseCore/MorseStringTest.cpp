/*
 * Checks that a code is turned into display text and into spoken words, symbol by symbol, with an
 * empty code giving empty text in both forms.
 */
#include "MorseCore/MorseString.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using enum MorseSymbol;

struct StringCase {
    MorseCode code;
    QString text;
    QString spoken;
};

} // namespace

TEST(MorseString, WritesAndSpeaksCodes) {
    // The display text uses a middle dot for dit and an en dash for dah, not the ASCII signs.
    // Spoken words are separated by single blanks.
    const StringCase cases[] = {
        {{dah, dit, dah, dit}, QStringLiteral(u"\u2013\u00B7\u2013\u00B7"), "dah dit dah dit"},
        {{dit, dah}, QStringLiteral(u"\u00B7\u2013"), "dit dah"},
        {{dit}, QStringLiteral(u"\u00B7"), "dit"},
        {{dah}, QStringLiteral(u"\u2013"), "dah"},
        {{}, "", ""},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(MorseString::of(c.code), c.text) << ::testing::PrintToString(c.code);
        EXPECT_EQ(MorseString::spoken(c.code), c.spoken) << ::testing::PrintToString(c.code);
    }
}
