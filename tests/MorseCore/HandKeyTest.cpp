/*
 * Checks the equality operators of the key edges and the sent pieces, changing one value at a time
 * so that a field left out of a comparison shows up.
 */
#include "MorseCore/GlyphDisplay.h"
#include "MorseCore/HandKey.h"
#include "MorseCore/SendPiece.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(HandKey, EqualOnlyForTheSameEdgeAndValues) {
    const HandKey downAt1 = HandKey::makeDown(1.0);
    EXPECT_EQ(downAt1, HandKey::makeDown(1.0));
    EXPECT_NE(downAt1, HandKey::makeDown(1.5));
    // An up differs from a down whatever its mark, even one that starts at the same time.
    for (const TimedMark mark : {TimedMark{1.0, 0.0}, TimedMark{0, 0}, TimedMark{1.0, 0.2}}) {
        // Both operand orders are tried, since the comparison has to be symmetric.
        EXPECT_NE(downAt1, HandKey::makeUp(mark));
        EXPECT_NE(HandKey::makeUp(mark), downAt1);
    }
    EXPECT_EQ(HandKey::makeUp({1.0, 0.2}), HandKey::makeUp({1.0, 0.2}));
    EXPECT_NE(HandKey::makeUp({1.0, 0.2}), HandKey::makeUp({1.0, 0.3}));
    EXPECT_NE(HandKey::makeUp({1.0, 0.2}), HandKey::makeUp({1.1, 0.2}));
}

TEST(SendPiece, ComparesTimelineAndOffset) {
    SendPiece piece{MorseTimeline{{{0, 0.06}}, {}, 0.06}, 1.5};
    // The copy starts equal, so the offset alone must make the two differ.
    SendPiece same = piece;
    EXPECT_EQ(piece, same);
    same.offset = 1.25;
    EXPECT_NE(piece, same);
    EXPECT_NE(GlyphDisplay::shown, GlyphDisplay::held);
}
