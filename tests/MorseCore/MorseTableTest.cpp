/*
 * Pins the Morse table in both directions, from characters and prosigns to codes and back, along
 * with the parser that turns dots and dashes into codes. A small helper builds expected codes
 * through that same parser, so a parser failure shows up in the lookup tests as well; the parser's
 * own test states its results as symbols. The last tests cover raw values, equality and hashing of
 * glyphs.
 */
#include "MorseCore/MorseTable.h"
#include "Support/CorePrinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

using namespace kestrune;

namespace {

// The result is dereferenced unchecked, so pass just text that parses. Empty text is fine and
// gives an empty code.
MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

} // namespace

TEST(MorseTable, CharactersAreTheFixedFiftyFourInOrder) {
    const auto& characters = MorseTable::characters();
    ASSERT_EQ(characters.size(), 54u);
    // The positions mark the groups: letters at 0 to 25, digits from 26 to 35, and the remaining
    // 18 signs from 36 on.
    EXPECT_EQ(characters.front(), "A");
    EXPECT_EQ(characters[25], "Z");
    EXPECT_EQ(characters[26], "0");
    EXPECT_EQ(characters[36], ".");
    EXPECT_EQ(characters.back(), "@");
    for (const QString& character : characters) {
        EXPECT_TRUE(MorseTable::code(character).has_value()) << character.toStdString();
    }
}

TEST(MorseTable, EveryCodeIsDistinctAndReadsBackToItsGlyph) {
    std::unordered_map<MorseCode, QString, MorseCodeHash> seen;
    for (const QString& character : MorseTable::characters()) {
        const MorseCode c = *MorseTable::code(character);
        // emplace reports false when the code is already present, so two characters sharing a code
        // would fail here.
        EXPECT_TRUE(seen.emplace(c, character).second) << character.toStdString();
        EXPECT_EQ(MorseTable::glyph(c), MorseGlyph::character(character));
    }
    for (const Prosign p : allProsigns) {
        EXPECT_EQ(MorseTable::glyph(MorseTable::code(p)), MorseGlyph::prosign(p));
    }
}

TEST(MorseTable, CodeOfCharacter) {
    struct Case {
        QString character;
        std::optional<const char*> code;
    };
    // Lookup ignores case but needs exactly one character from the table: empty text, "AB" and an
    // accented letter all give nothing.
    const Case cases[] = {
        {"a", ".-"},
        {"A", ".-"},
        {"e", "."},
        {"0", "-----"},
        {"$", "...-..-"},
        {"@", ".--.-."},
        {"'", ".----."},
        {"\"", ".-..-."},
        {QStringLiteral("\u00DF"), std::nullopt}, // the sharp s upper-cases to two letters
        {"<", std::nullopt},
        {"#", std::nullopt},
        {"%", std::nullopt},
        {"*", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
        {"AB", std::nullopt},
        {QStringLiteral("\u00C9"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = MorseTable::code(c.character);
        if (c.code) {
            EXPECT_EQ(found, code(*c.code)) << c.character.toStdString();
        } else {
            EXPECT_FALSE(found.has_value()) << c.character.toStdString();
        }
    }
}

TEST(MorseTable, CodeOfProsignsAndGlyphs) {
    EXPECT_EQ(MorseTable::code(Prosign::sk), code("...-.-"));
    EXPECT_EQ(MorseTable::code(Prosign::error), code("........"));
    EXPECT_EQ(MorseTable::code(MorseGlyph::prosign(Prosign::error)), code("........"));
    EXPECT_EQ(MorseTable::code(MorseGlyph::character("q")), code("--.-"));
    EXPECT_FALSE(MorseTable::code(MorseGlyph::character("#")).has_value());
}

TEST(MorseTable, GlyphOfCode) {
    struct Case {
        const char* code;
        std::optional<MorseGlyph> glyph;
    };
    // A run of eight or more dits reads as the error prosign, so 9 and 12 match while 7 does not.
    // Other codes need an exact match; eight dahs give nothing.
    const Case cases[] = {
        {"...-.-", MorseGlyph::prosign(Prosign::sk)},
        {"........", MorseGlyph::prosign(Prosign::error)},
        {"............", MorseGlyph::prosign(Prosign::error)},
        {".........", MorseGlyph::prosign(Prosign::error)},
        {".......", std::nullopt},
        {"...-..-", MorseGlyph::character("$")},
        {"", std::nullopt},
        {"...---...", std::nullopt},
        {"--------", std::nullopt},
        {".-.-", std::nullopt},
        {"-...-", MorseGlyph::character("=")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MorseTable::glyph(code(c.code)), c.glyph) << c.code;
    }
}

TEST(MorseTable, Parse) {
    using enum MorseSymbol;
    // Several typographic forms are accepted for each symbol: middle dot and bullet for dit, en
    // dash, minus sign and underscore for dah.
    EXPECT_EQ(MorseTable::parse(u"\u00B7\u2013\u2022\u2212"), (MorseCode{dit, dah, dit, dah}));
    EXPECT_EQ(MorseTable::parse(u"._"), (MorseCode{dit, dah}));
    EXPECT_EQ(MorseTable::parse(u""), MorseCode{});
    // One unknown character, even a blank or an em dash, refuses the whole text; it is not
    // skipped.
    for (const QStringView bad : {u". -", u"a", u".-x", u" ", u"\u2014", u"\U0001F600"}) {
        EXPECT_FALSE(MorseTable::parse(bad).has_value()) << bad.toString().toStdString();
    }
}

TEST(MorseGlyph, SymbolAndProsignRawValues) {
    EXPECT_EQ(morseSymbol(U'.'), MorseSymbol::dit);
    EXPECT_EQ(morseSymbol(U'-'), MorseSymbol::dah);
    // Stricter than the parser, which takes both of these characters.
    EXPECT_FALSE(morseSymbol(U'_').has_value());
    EXPECT_FALSE(morseSymbol(U'\u00B7').has_value());
    EXPECT_EQ(prosign(u"sk"), Prosign::sk);
    EXPECT_EQ(prosign(u"error"), Prosign::error);
    EXPECT_FALSE(prosign(u"SK").has_value());
    EXPECT_EQ(allProsigns[0], Prosign::sk);
}

TEST(MorseGlyph, EqualityAndHashing) {
    // A is inserted twice and must collapse, which needs equality and hash to agree. QSet and the
    // standard set look up their hash functions differently, so both are exercised.
    QSet<MorseGlyph> set{MorseGlyph::character("A"), MorseGlyph::prosign(Prosign::sk),
                         MorseGlyph::character("A")};
    EXPECT_EQ(set.size(), 2);
    EXPECT_NE(MorseGlyph::character("A"), MorseGlyph::character("B"));
    EXPECT_NE(MorseGlyph::prosign(Prosign::sk), MorseGlyph::prosign(Prosign::error));
    std::unordered_set<MorseGlyph> std_set{MorseGlyph::character("E"), MorseGlyph::character("E")};
    EXPECT_EQ(std_set.size(), 1u);
    EXPECT_EQ(codeText(code("-.-.")), "-.-.");
}
