/*
 * Checks that a sequence of transcript pieces gives back what was put in and compares piece by
 * piece. One test appends unusual pieces and reads them back by iteration, index and position in
 * the joined text. The other compares one sequence with variations of it, expecting the common
 * prefix in whole pieces and agreement with equality.
 */
#include "MorseApp/Transcribe/TranscriptPieces.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune::test {
namespace {

using Kind = TranscriptPiece::Kind;
using enum MorseSymbol;

TranscriptPiece letter(const char* text, MorseCode code) {
    return {QString::fromLatin1(text), Kind::sure, std::move(code)};
}

TranscriptPiece space(const char* text = " ") {
    return TranscriptPiece::makeSpace(QString::fromLatin1(text));
}

// Copies through the iterators, so comparing the result with a vector tests iteration as well as
// the pieces.
std::vector<TranscriptPiece> listed(const TranscriptPieces& pieces) {
    return {pieces.begin(), pieces.end()};
}

TEST(TranscriptPiecesTest, EachPieceReadsBackAsItWasAdded) {
    const std::vector<TranscriptPiece> added{
        letter("A", {dit, dah}),
        space(" / "),
        // A code that spells nothing, a character without one, an empty code and an empty text.
        TranscriptPiece{QStringLiteral("?"), Kind::unknown, MorseCode(9, dah)},
        TranscriptPiece{QStringLiteral("\U0001F600"), Kind::unknown, std::nullopt},
        TranscriptPiece{QStringLiteral("E"), Kind::sure, MorseCode{}},
        TranscriptPiece{QString(), Kind::sure, MorseCode{dit}},
    };
    TranscriptPieces pieces;
    for (const TranscriptPiece& piece : added) {
        pieces.push_back(piece);
    }
    EXPECT_EQ(listed(pieces), added);
    ASSERT_EQ(pieces.size(), static_cast<qsizetype>(added.size()));
    EXPECT_EQ(pieces.text(), QStringLiteral("A / ?\U0001F600E"));
    // Positions count UTF-16 units: "A", " / " and "?" take 1 + 3 + 1 = 5, and the emoji is a
    // surrogate pair, so it spans 5 to 7.
    EXPECT_EQ(pieces.start(3), 5);
    EXPECT_EQ(pieces.end(3), 7);
    EXPECT_EQ(pieces.back(), added.back());
    EXPECT_EQ(pieces[2].code, MorseCode(9, dah));
    EXPECT_EQ(TranscriptPieces(), TranscriptPieces{});
    EXPECT_TRUE(TranscriptPieces().empty());
}

TEST(TranscriptPiecesTest, TheCommonPrefixEndsAtTheFirstPieceThatDiffersInAnyWay) {
    const TranscriptPieces hello{letter("H", {dit, dit, dit, dit}), letter("E", {dit}), space(),
                                 letter("L", {dit, dah, dit, dit})};
    struct Case {
        const char* name;
        TranscriptPieces other;
        qsizetype common;
    };
    // `common` counts pieces, not characters: a differing "E" at index 1 leaves 1, and "HE" as one
    // piece leaves 0 although the joined text matches.
    const Case cases[] = {
        {"the same", hello, 4},
        {"one more", {hello[0], hello[1], hello[2], hello[3], letter("O", {dah, dah, dah})}, 4},
        {"one fewer", {hello[0], hello[1], hello[2]}, 3},
        {"the last text", {hello[0], hello[1], hello[2], letter("X", {dit, dah, dit, dit})}, 3},
        {"the last code", {hello[0], hello[1], hello[2], letter("L", {dit, dah, dah, dit})}, 3},
        {"a kind",
         {hello[0], TranscriptPiece{QStringLiteral("E"), Kind::unknown, MorseCode{dit}}},
         1},
        {"a code's presence", {hello[0], TranscriptPiece{QStringLiteral("E"), Kind::sure, {}}}, 1},
        // The same text and codes, split otherwise.
        {"the split", {letter("HE", {dit, dit, dit, dit, dit}), space()}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hello.commonPrefix(c.other), c.common);
        EXPECT_EQ(c.other.commonPrefix(hello), c.common);
        // Equal only if the prefix covers both sides: "one more" shares all 4 pieces but has 5, so
        // it must compare unequal.
        EXPECT_EQ(hello == c.other, c.common == hello.size() && c.other.size() == hello.size());
    }
}

} // namespace
} // namespace kestrune::test
