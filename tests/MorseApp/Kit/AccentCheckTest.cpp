/*
 * Paints the check at size 40 on a transparent ground and probes single pixels, so a pixel left
 * unpainted has alpha 0.
 */
#include "MorseApp/Kit/AccentCheck.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace TapePictures;

TEST(AccentCheck, AWhiteCheckOnAnAccentDiscOfTheGivenSize) {
    const AccentCheck::Model model{40};
    EXPECT_EQ(AccentCheck(model).sizeHint(), QSize(40, 40));

    const QImage image = picture<AccentCheck>(model, {40, 40}, Qt::transparent);
    // On the vertical centre line, 14 from the centre of a disc of radius 20 and above the check,
    // so only the accent is there.
    const QColor disc = at(image, 20, 6);
    EXPECT_EQ(disc.alpha(), 255);
    EXPECT_NEAR(disc.red(), Theme::accent().red(), 2);
    EXPECT_NEAR(disc.green(), Theme::accent().green(), 2);
    EXPECT_NEAR(disc.blue(), Theme::accent().blue(), 2);
    EXPECT_TRUE(isPaper(at(image, 0.44 * 40, 0.67 * 40))) << "the check's corner";
    EXPECT_TRUE(isPaper(at(image, 0.58 * 40, 0.51 * 40))) << "its long stroke";
    EXPECT_EQ(at(image, 1, 1).alpha(), 0) << "round, not square";
    EXPECT_EQ(at(image, 38.5, 38.5).alpha(), 0);
}
