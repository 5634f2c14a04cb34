/*
 * Puts a MainToolbar in a bare window 610 pixels wide and checks its entries, its geometry, its
 * callbacks, its mouse mask and its keyboard focus. Each test gets a fresh window and bar, acts
 * through setNavigation, select or synthetic clicks and keys, and reads the result back from the
 * bar or from grabbed pixels. The callbacks capture locals of the test, so they are set inside the
 * test that counts them. Centre positions are checked against 305, half of the width that SetUp
 * gives.
 */
#include "MorseApp/Shell/MainToolbar.h"

#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

using Button = MainToolbar::Button;

struct Toolbar : testing::Test {
    // Declared before the bar because the bar is built as its child; the window also deletes the
    // bar when it goes.
    QWidget window;
    MainToolbar* bar = new MainToolbar(&window);

    void SetUp() override {
        window.resize(610, 645);
        bar->setGeometry(0, 0, 610, MainToolbar::barHeight);
        // A child of a hidden window reports isVisible as false, so without this every visibility
        // check would fail.
        window.show();
    }
};

TEST_F(Toolbar, NavigationShowsSevenEntriesAndOnboardingThreeWithTheTitle) {
    // The flexible spaces count as entries: five controls and two spaces make the seven.
    EXPECT_EQ(bar->items(), (QStringList{"home", "flexibleSpace", "pillars", "flexibleSpace",
                                         "library", "resetView", "settings"}));
    EXPECT_TRUE(bar->pillars()->isVisible());
    EXPECT_FALSE(bar->title()->isVisible());

    bar->setNavigation(false);
    EXPECT_EQ(bar->items(), (QStringList{"flexibleSpace", "resetView", "settings"}));
    EXPECT_FALSE(bar->button(Button::home)->isVisible());
    EXPECT_FALSE(bar->button(Button::library)->isVisible());
    EXPECT_FALSE(bar->pillars()->isVisible());
    EXPECT_TRUE(bar->button(Button::resetView)->isVisible());
    EXPECT_TRUE(bar->button(Button::settings)->isVisible());
    ASSERT_TRUE(bar->title()->isVisible());
    EXPECT_EQ(bar->title()->text(), "Kestrune");
    // QRect's centre is computed in whole pixels from an inclusive right edge, so it can fall one
    // pixel beside the true middle.
    EXPECT_NEAR(bar->title()->geometry().center().x(), 305, 1);

    bar->setNavigation(true);
    EXPECT_EQ(bar->items().size(), 7);
    EXPECT_FALSE(bar->title()->isVisible());
}

TEST_F(Toolbar, ControlsCarryTheirLabelsAndTheGroupIsCentred) {
    const std::vector<std::tuple<Button, const char*, const char*>> labels{
        {Button::home, "Home", "Home"},
        {Button::library, "Library", "Library"},
        {Button::resetView, "Reset View", "Reset View"},
        {Button::settings, "Settings", "Settings (Ctrl+,)"},
    };
    for (const auto& [button, name, tip] : labels) {
        EXPECT_EQ(bar->button(button)->accessibleName(), name);
        EXPECT_EQ(bar->button(button)->toolTip(), tip);
    }
    EXPECT_EQ(bar->segment(Pillar::learn)->text(), "Learn");
    EXPECT_EQ(bar->segment(Pillar::write)->text(), "Write");
    EXPECT_EQ(bar->segment(Pillar::transcribe)->text(), "Transcribe");
    EXPECT_EQ(bar->pillars()->accessibleName(), "Place");
    EXPECT_NEAR(bar->pillars()->geometry().center().x(), 305, 1);
    // Home leads; Library, Reset View and Settings trail in that order.
    EXPECT_LT(bar->button(Button::home)->x(), bar->pillars()->x());
    // QRect::right is the last pixel inside the rectangle, so a strict less-than here means the
    // two do not overlap.
    EXPECT_LT(bar->pillars()->geometry().right(), bar->button(Button::library)->x());
    EXPECT_LT(bar->button(Button::library)->x(), bar->button(Button::resetView)->x());
    EXPECT_LT(bar->button(Button::resetView)->x(), bar->button(Button::settings)->x());
    // The extra 1 comes from the same inclusive edge: a button ending margin pixels before 610 has
    // its last pixel at 610 - margin - 1.
    EXPECT_EQ(bar->button(Button::settings)->geometry().right(), 610 - MainToolbar::margin - 1);
}

TEST_F(Toolbar, TheGroupShowsOnePillarOrNoneAndReportsClicks) {
    std::vector<int> clicked;
    bar->onPillarClicked = [&clicked](int index) { clicked.push_back(index); };
    bar->select(Pillar::write);
    EXPECT_EQ(bar->selected(), Pillar::write);
    // Showing none has to uncheck the segments too, so the loop below looks at each button and not
    // just at selected().
    bar->select(std::nullopt);
    EXPECT_EQ(bar->selected(), std::nullopt);
    for (const Pillar pillar : allPillars) {
        EXPECT_FALSE(bar->segment(pillar)->isChecked());
    }
    QTest::mouseClick(bar->segment(Pillar::transcribe), Qt::LeftButton);
    // One entry only: the two select calls above changed the group without calling back, and the
    // click reports Transcribe by its index, 2.
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_EQ(bar->selected(), Pillar::transcribe);
    // Still one at a time after showing none.
    QTest::mouseClick(bar->segment(Pillar::learn), Qt::LeftButton);
    EXPECT_EQ(bar->selected(), Pillar::learn);
    EXPECT_FALSE(bar->segment(Pillar::transcribe)->isChecked());
}

TEST_F(Toolbar, OnlyTheControlsTakeTheMouseSoTheStageGetsTheRest) {
    int homes = 0;
    bar->onHome = [&homes] { ++homes; };
    QTest::mouseClick(bar->button(Button::home), Qt::LeftButton);
    EXPECT_EQ(homes, 1);
    // Qt delivers no mouse events to a widget outside its mask, so whatever lies under the bar
    // gets them there.
    const QRegion mask = bar->mask();
    EXPECT_TRUE(mask.contains(bar->button(Button::settings)->geometry().center()));
    EXPECT_TRUE(mask.contains(bar->pillars()->geometry().center()));
    // The midpoint of the gap between Home's last pixel and the group's first, a place where no
    // control stands.
    const int between = (bar->button(Button::home)->geometry().right() + bar->pillars()->x()) / 2;
    EXPECT_FALSE(mask.contains(QPoint(between, MainToolbar::barHeight / 2)));
    // In the group's middle column but two pixels from the top: the mask leaves out the strip
    // above the group as well.
    EXPECT_FALSE(mask.contains(QPoint(305, 2)));
}

// Tab visits the controls as they stand, leading to trailing, and the focused one shows the
// accent's ring; a click acts without taking the focus, so Space still keys after it.
TEST_F(Toolbar, TabReachesEveryControlInScreenOrderAndAClickLeavesTheFocus) {
    // Holds the focus at the start so that a click stealing it can be seen. It is made after the
    // bar, and the first Tab from it goes round to Home.
    auto* before = new QLineEdit(&window);
    before->move(0, 200);
    // The window is already shown, so a child added now stays hidden, and cannot hold the focus,
    // until it is shown itself.
    before->show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    ASSERT_TRUE(before->hasFocus());

    QTest::mouseClick(bar->segment(Pillar::write), Qt::LeftButton);
    QTest::mouseClick(bar->button(Button::home), Qt::LeftButton);
    EXPECT_TRUE(before->hasFocus()) << "a click took the focus";

    // The place picker is one stop, as a group of choices is; the arrows go along it.
    QStringList visited;
    // Seven buttons but five stops, since the three segments count as one. The picker is entered
    // at Learn even though Write was clicked above.
    for (int k = 0; k < 5; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(visited, (QStringList{"Home", "Learn", "Library", "Reset View", "Settings"}));
    // Back from Settings in three steps: Reset View, Library, then the picker.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), bar->segment(Pillar::learn));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), bar->segment(Pillar::write));
    // From the chosen pillar the arrow chooses the next one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), bar->segment(Pillar::transcribe));
    EXPECT_EQ(bar->selected(), Pillar::transcribe);
    // Forward again from Transcribe: Library, Reset View, Settings.
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(bar->button(Button::settings)->hasFocus());

    // The ring runs inside each control's edge, at the middle of its left side.
    const auto leftEdge = [](QWidget* control) {
        const QImage picture = test::grabbed(*control);
        return picture.pixelColor(1, picture.height() / 2);
    };
    QAbstractButton* settings = bar->button(Button::settings);
    ASSERT_TRUE(settings->hasFocus());
    EXPECT_TRUE(test::near(leftEdge(settings), Theme::accent(), 40));
    QAbstractButton* write = bar->segment(Pillar::write);
    write->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(test::near(leftEdge(write), Theme::accent(), 40));
    // The chosen segment is the accent itself: its ring is the label's colour, inset.
    write->setChecked(true);
    const QImage chosen = test::grabbed(*write);
    EXPECT_TRUE(test::near(chosen.pixelColor(3, chosen.height() / 2), Theme::studio(), 40));
    // Settings lost the focus when Write took it above; its edge must have lost the ring with it.
    before->setFocus();
    EXPECT_FALSE(test::near(leftEdge(settings), Theme::accent(), 40)) << "a ring without focus";

    // Space on the focused segment chooses it, as a click does.
    std::vector<int> clicked;
    // Set only now, so the earlier clicks and arrow keys are not in the list and Space accounts
    // for the single entry.
    bar->onPillarClicked = [&clicked](int index) { clicked.push_back(index); };
    bar->segment(Pillar::transcribe)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->segment(Pillar::transcribe), Qt::Key_Space);
    EXPECT_EQ(clicked, std::vector<int>{2});
}

} // namespace
} // namespace kestrune
