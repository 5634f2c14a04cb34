/*
 * Checks where the settings window goes when it hides too much of the main window's upper part.
 * Most tests work on plain rectangles: the share covered of a band, the top 62 percent of the main
 * window, decides whether the window stays, moves to the right or left side, or is centred. The
 * last test moves the frames of two real widgets.
 */
#include "MorseApp/Settings/SettingsPlacement.h"

#include "MorseApp/Kit/WindowPlacement.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrune {

void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " × " << r.height() << ")";
}

namespace {

namespace P = SettingsPlacement;

// A wide screen under a 25-point panel, and a small one.
const QRect wide(0, 25, 1920, 1175);
const QRect small(0, 0, 1024, 768);

TEST(SettingsPlacement, TheBandIsTheTop62PercentRoundedHalfAwayFromZero) {
    EXPECT_EQ(P::band(QRect(600, 200, 610, 645)), QRect(600, 200, 610, 400)); // 399.9
    EXPECT_EQ(P::band(QRect(0, 0, 100, 25)).height(), 16);                    // 15.5
    EXPECT_EQ(P::band(QRect(0, 0, 100, 1)).height(), 1);                      // 0.62
    // The share is taken of the second rectangle: 305 of its 610 points across, at full height, is
    // half.
    EXPECT_DOUBLE_EQ(P::cover(QRect(600, 200, 305, 400), QRect(600, 200, 610, 400)), 0.5);
    EXPECT_EQ(P::cover(QRect(0, 0, 10, 10), QRect(20, 20, 10, 10)), 0);
    // An empty band gives 0 instead of a division by zero, so a main window without height moves
    // nothing.
    EXPECT_EQ(P::cover(QRect(0, 0, 10, 10), QRect(0, 0, 10, 0)), 0);
}

TEST(SettingsPlacement, TheWindowMovesBesideTheMainWindowOnlyWhenItHidesItsUpperPart) {
    const QRect main(600, 200, 610, 645); // band: y 200 to 600
    struct Case {
        const char* name;
        QRect settings;
        QRect main;
        QRect visible;
        std::optional<QRect> want;
    };
    const Case cases[] = {
        {"over the lower 38 % only", {600, 600, 500, 400}, main, wide, std::nullopt},
        {"over a sixth of the band", {1110, 200, 500, 400}, main, wide, std::nullopt},
        {"over exactly a fifth", {1088, 200, 500, 400}, main, wide, std::nullopt},
        {"over the upper part of a wide screen: right, 12 points off, tops level",
         {650, 250, 500, 400},
         main,
         wide,
         QRect(1222, 200, 500, 400)},
        {"the main window at the right edge: the clamped right side still covers, left",
         {1400, 250, 500, 400},
         {1310, 200, 610, 645},
         wide,
         QRect(798, 200, 500, 400)},
        {"both sides cover on a small screen: centred",
         {200, 100, 500, 400},
         {100, 50, 800, 600},
         small,
         QRect(262, 184, 500, 400)},
        {"centred, taller than the screen: its top at the screen's top",
         {200, 100, 500, 900},
         {100, 50, 800, 600},
         small,
         QRect(262, 0, 500, 900)},
        {"centred on a screen at an offset, taller than it",
         {200, 100, 500, 900},
         {100, 50, 800, 600},
         QRect(0, 30, 1024, 738),
         QRect(262, 30, 500, 900)},
        {"taller than the screen, moved aside: top at the screen's top, hanging below",
         {350, 80, 500, 1300},
         {300, 100, 610, 645},
         wide,
         QRect(922, 25, 500, 1300)},
        {"no band: nothing moves", {600, 200, 500, 400}, {600, 200, 610, 0}, wide, std::nullopt},
    };
    // Starting at 1088, the window covers 122 of 610 points, exactly a fifth, and stays: the limit
    // itself is still allowed. At the right edge, 1920 + 12 is clamped back to 1420 and covers 500
    // of 610, so the left side is taken, at 1310 - 12 - 500 = 798. On the small screen the clamped
    // sides cover 376 and 400 of 800, so it is centred, at (1024 - 500) / 2 = 262.
    for (const Case& c : cases) {
        EXPECT_EQ(P::placed(c.settings, c.main, c.visible), c.want) << c.name;
    }
}

TEST(SettingsPlacement, ATieBetweenTheSidesGoesRight) {
    // Main in the middle of a screen that leaves the same room on both sides: each candidate
    // is clamped back over the band by the same amount.
    const QRect visible(0, 0, 1400, 900);
    const QRect main(400, 100, 600, 600);
    const QRect settings(450, 150, 450, 300);
    // The right side starts at 1012 and is clamped to 950, the left at -62 and is clamped to 0.
    // Either way 50 of the band's 600 points across stay covered.
    const double right =
        P::cover(WindowPlacement::clamp(QRect(1012, 100, 450, 300), visible), P::band(main));
    const double left =
        P::cover(WindowPlacement::clamp(QRect(-62, 100, 450, 300), visible), P::band(main));
    ASSERT_DOUBLE_EQ(right, left);
    // The tie must be within the limit, or the window would be centred and no side chosen.
    ASSERT_LE(right, P::coverLimit);
    EXPECT_EQ(P::placed(settings, main, visible), QRect(950, 100, 450, 300));
}

TEST(SettingsPlacement, PlaceMovesTheWindowsFrame) {
    QWidget main;
    main.setGeometry(600, 200, 610, 645);
    main.show();
    QWidget settings;
    settings.setGeometry(650, 250, 500, 400);
    settings.show();
    P::place(settings, main, wide);
    // The expected corner comes from the frame the main window really got, since the platform may
    // add a border or title bar.
    EXPECT_EQ(settings.frameGeometry().topLeft(),
              QPoint(main.frameGeometry().x() + main.frameGeometry().width() + 12,
                     main.frameGeometry().y()));

    // Where it now is, it hides nothing: it stays.
    const QPoint now = settings.pos();
    P::place(settings, main, wide);
    EXPECT_EQ(settings.pos(), now);
}

} // namespace
} // namespace kestrune
