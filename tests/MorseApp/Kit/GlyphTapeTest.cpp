/*
 * Checks the size a GlyphTape asks for and the pixels it paints. Both tests start from the same
 * two-character tape and add a letter font and a band height to it, so every vertical position on
 * the paper then shifts down by that band. Marks are probed at single pixels, while letters, whose
 * exact shapes depend on the font, are searched for by colour in a box above each character.
 */
#include "MorseApp/Kit/GlyphTape.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"
#include "MorseApp/Support/TapeSamples.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace TapePictures;
using namespace TapeSamples;

namespace {

// 12 points of paper before the marks and 8 after.
GlyphTape::Model tape() {
    auto model = anOnPaper<GlyphTape::Model>();
    model.leadingPaper = 12;
    model.trailingPaper = 8;
    return model;
}

bool isAccent(QColor pixel) {
    return pixel.blue() > 200 && pixel.red() < 120;
}

// Red and blue must nearly match, so a dark but tinted pixel of a coloured letter does not pass
// for ink.
bool isDarkGrey(QColor pixel) {
    return isInk(pixel) && std::abs(pixel.red() - pixel.blue()) < 12;
}

} // namespace

TEST(GlyphTape, TakesTheTapeAndItsPaperAsItsSize) {
    GlyphTape::Model model = tape();
    EXPECT_EQ(GlyphTape(model).sizeHint(), QSize(12 + 78 + 8, 30));
    model.letterFont = TypeScale::illustration();
    model.letterHeight = 34;
    EXPECT_EQ(GlyphTape(model).sizeHint(), QSize(12 + 78 + 8, 34 + 30));
}

TEST(GlyphTape, PrintsLettersInTheirColoursAboveThePaper) {
    GlyphTape::Model model = tape();
    model.letterFont = TypeScale::illustration();
    model.letterHeight = 34;
    // The key is the character's index: 1 is N, and A, without an entry, must stay in ink.
    model.letterColors = {{1, Theme::accent()}};
    const QImage image = picture<GlyphTape>(model, {98, 64});

    // The paper is moved down by the letter band: the marks sit in its middle, at 34 + 15.
    EXPECT_TRUE(isInk(at(image, 12 + 3, 49)));
    EXPECT_TRUE(isPaper(at(image, 12 + 9, 49)));
    EXPECT_TRUE(isPaper(at(image, 12 + 3, 34 + 3)));

    const QRect overA(12 + 15 - 12, 0, 24, 34);
    const QRect overN(12 + 63 - 12, 0, 24, 34);
    EXPECT_TRUE(anyPixel(image, overA, isDarkGrey)) << "A in ink";
    EXPECT_FALSE(anyPixel(image, overA, isAccent));
    EXPECT_TRUE(anyPixel(image, overN, isAccent)) << "N in its own colour";
    EXPECT_FALSE(anyPixel(image, overN, isDarkGrey));
}
