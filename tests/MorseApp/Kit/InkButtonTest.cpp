/*
 * Reads one pixel of a shown InkButton's fill at rest, held down and disabled, and compares it
 * with the theme's ink or with a lower bound on its red channel.
 */
#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(InkButton, IsFilledWithInkLightensWhenPressedAndGreysOutWhenDisabled) {
    InkButton button("Start");
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Left of the label, clear of the rounded corners.
    const QPoint fill(4, InkButton::height / 2);
    EXPECT_TRUE(near(grabbed(button).pixelColor(fill), Theme::ink(), 1));

    button.setDown(true);
    EXPECT_GT(grabbed(button).pixelColor(fill).red(), Theme::ink().red() + 20);

    // Released first, so the grey read next is that of the disabled state alone.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_GT(grabbed(button).pixelColor(fill).red(), 180);
}
