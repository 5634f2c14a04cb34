/*
 * Checks MorseOnPaper, which stacks a strip of paper, a gap and a band of letters. One model
 * serves all the tests: its heights of 30, 6 and 34 add up to the 70 points used for the pictures
 * and the size hints. Marks are measured along row 15, the paper's middle, and letters by
 * searching boxes for ink.
 */
#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"
#include "MorseApp/Support/TapeSamples.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace TapePictures;
using namespace TapeSamples;

namespace {

// A and N with unit 6 are 78 points long; centred in 200 they start at 61.
MorseOnPaper::Model onPaper() {
    auto model = anOnPaper<MorseOnPaper::Model>();
    model.letterFont = TypeScale::illustration();
    model.letterHeight = 34;
    model.gap = 6;
    model.letterColor = Theme::ink();
    return model;
}

} // namespace

TEST(MorseOnPaper, CentresTheMarksAndPrintsEachLetterBelowItsCharacter) {
    const QImage image = picture<MorseOnPaper>(onPaper(), {200, 70});
    // The 78 points of marks leave 122 of the 200 free, half of it on each side: 61 to 139.
    EXPECT_EQ(inkExtent(image, 15), std::make_pair(61, 61 + 78));

    // Letters in the band below the paper and the gap, only under the characters (A's centre
    // at 61 + 15, N's at 61 + 63).
    const int band = 30 + 6;
    EXPECT_TRUE(anyPixel(image, QRect(76 - 12, band, 24, 34), isInk));
    EXPECT_TRUE(anyPixel(image, QRect(124 - 12, band, 24, 34), isInk));
    EXPECT_FALSE(anyPixel(image, QRect(0, band, 76 - 12, 34), isInk));
    EXPECT_FALSE(anyPixel(image, QRect(88, band, 124 - 12 - 88, 34), isInk));
    EXPECT_FALSE(anyPixel(image, QRect(136, band, 64, 34), isInk));
    EXPECT_FALSE(anyPixel(image, QRect(0, 30, 200, 6), isInk)) << "the gap stays clear";
}

TEST(MorseOnPaper, NoFacesDrawBlankPaperAndNoLetters) {
    MorseOnPaper::Model model = onPaper();
    model.faces.clear();
    // On a transparent background anything painted below the paper shows up as alpha above 0,
    // whatever its colour.
    const QImage image = picture<MorseOnPaper>(model, {200, 70}, Qt::transparent);
    for (int x = 0; x < image.width(); ++x) {
        ASSERT_TRUE(isPaper(image.pixelColor(x, 15))) << "x " << x;
    }
    EXPECT_FALSE(anyPixel(image, QRect(0, 32, 200, 38), [](QColor p) { return p.alpha() > 0; }));
}

TEST(MorseOnPaper, TakesAnyWidthAndThePaperGapAndLetters) {
    const MorseOnPaper view(onPaper());
    EXPECT_EQ(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // A minimum width of 0 lets a layout make the view narrower than its marks; the height stays
    // fixed.
    EXPECT_EQ(view.minimumSizeHint(), QSize(0, 70));
    EXPECT_EQ(view.sizeHint(), QSize(78, 70));
}
