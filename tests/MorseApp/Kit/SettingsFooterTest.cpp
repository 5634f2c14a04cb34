/*
 * Lays out a footer note at three shrinking widths and checks that its height follows
 * heightForWidth, then checks its font, its margins and that a null label gives no footer.
 */
#include "MorseApp/Kit/SettingsFooter.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrune;

TEST(SettingsFooter, WrapsALongNoteOntoAsManyLinesAsTheWidthNeeds) {
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* footer = settingsFooter(new QLabel(
        "Keys pressed while another application is in front still key the instrument, so that "
        "you can practise while you read; press the same key again to stop listening."));
    layout->addWidget(footer);
    // The stretch takes up the pane's spare height, so the footer can stay at the height its text
    // needs.
    layout->addStretch();
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    // The widths run from wide to narrow, so each step must make the footer strictly taller than
    // the one before.
    int previousHeight = 0;
    for (int width : {600, 300, 150}) {
        pane.resize(width, 400);
        EXPECT_EQ(footer->width(), width) << width;                          // all the width
        EXPECT_EQ(footer->height(), footer->heightForWidth(width)) << width; // never cut short
        EXPECT_GT(footer->height(), previousHeight) << width;
        previousHeight = footer->height();
    }
    EXPECT_GE(footer->height(), 4 * footer->fontMetrics().lineSpacing());
    EXPECT_EQ(footer->font().pixelSize(), 10);
    EXPECT_EQ(footer->contentsMargins(), QMargins(10, 0, 10, 0));
    EXPECT_EQ(settingsFooter(nullptr), nullptr);
}
