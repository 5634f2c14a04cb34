/*
 * Checks how decoder events become text: glyphs print, symbols print nothing and word gaps become
 * single spaces, both when the text is built whole and when events are appended to an existing
 * string.
 */
#include "MorseCore/DecodedText.h"
#include "MorseCore/MorseTable.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

DecoderEvent letter(const char* character) {
    return DecoderEvent::makeGlyph(MorseGlyph::character(character), 0, 0.1);
}

const DecoderEvent wordGap = DecoderEvent::makeWordGap();

} // namespace

TEST(DecodedText, Text) {
    // The two gaps in a row give one space, the nine-dah unknown code prints as a question mark,
    // and the prosign prints as its bracketed name.
    EXPECT_EQ(DecodedText::text({DecoderEvent::makeSymbol(MorseSymbol::dit), letter("E"), wordGap,
                                 wordGap, DecoderEvent::makeUnknown(MorseCode(9, MorseSymbol::dah)),
                                 DecoderEvent::makeGlyph(MorseGlyph::prosign(Prosign::sk), 1, 2)}),
              "E ?<SK>");
    EXPECT_EQ(DecodedText::text({wordGap, DecoderEvent::makeSymbol(MorseSymbol::dah), wordGap}),
              "");
    EXPECT_EQ(DecodedText::text({letter("H"), letter("I"), wordGap,
                                 DecoderEvent::makeGlyph(MorseGlyph::prosign(Prosign::error), 0, 1),
                                 wordGap}),
              "HI <HH> ");
    EXPECT_EQ(DecodedText::text({}), "");
}

TEST(DecodedText, AppendExtendsInPlace) {
    QString text = QStringLiteral("CQ ");
    // The string already ends in a space, so the leading gap adds no second one.
    DecodedText::append({wordGap, letter("D"), letter("E"), wordGap}, text);
    EXPECT_EQ(text, "CQ DE ");
    DecodedText::append({wordGap, letter("?")}, text);
    EXPECT_EQ(text, "CQ DE ?");
}
