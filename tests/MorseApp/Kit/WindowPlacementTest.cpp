#include "MorseApp/Kit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrune {

namespace {

namespace P = WindowPlacement;

// A wide screen under a 25-point panel.
const QRect wide(0, 25, 1920, 1175);

TEST(WindowPlacement, ClampMovesAFrameInsideWithoutResizingIt) {
    struct Case {
        const char* name;
        QRect frame;
        QRect want;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 500, 400}, {100, 100, 500, 400}},
        {"past the right edge", {1800, 100, 500, 400}, {1420, 100, 500, 400}},
        {"past the left edge", {-30, 100, 500, 400}, {0, 100, 500, 400}},
        {"above the top", {100, 0, 500, 400}, {100, 25, 500, 400}},
        {"below the bottom", {100, 1000, 500, 400}, {100, 800, 500, 400}},
        {"wider: at the left edge", {300, 100, 2000, 400}, {0, 100, 2000, 400}},
        {"taller: tops level, the bottom hangs out", {100, 300, 500, 1300}, {100, 25, 500, 1300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::clamp(c.frame, wide), c.want) << c.name;
    }
}

// Screens as Qt gives them (in points: a 1280 × 1024 screen at a scale of 2 is 640 × 512), and
// the windows that open on them: the main window at its first size (610 × 664 with its menu
// bar) and a Settings window. Centred where the screen holds the window; where it does not, the
// top is on the screen all the same.
TEST(WindowPlacement, ACentredWindowKeepsItsTopOnEveryScreen) {
    const QSize main(610, 664);
    const QSize settings(500, 626);
    struct Case {
        const char* name;
        QRect visible;
        QSize window;
        QRect want;
    };
    const Case cases[] = {
        {"a wide screen under a panel", wide, main, {655, 281, 610, 664}},
        {"1280 × 1024 at scale 2: the main window", {0, 0, 640, 512}, main, {15, 0, 610, 664}},
        {"1280 × 1024 at scale 2: Settings", {0, 0, 640, 512}, settings, {70, 0, 500, 626}},
        {"1920 × 1200 at scale 2 under a panel", {0, 14, 960, 586}, main, {175, 14, 610, 664}},
        {"wider and taller than the screen", {0, 0, 1024, 768}, {1200, 900}, {0, 0, 1200, 900}},
        {"a second screen right of the first", {1920, 0, 1280, 1024}, main, {2255, 180, 610, 664}},
        {"a second screen above the first, small", {0, -512, 640, 512}, main, {15, -512, 610, 664}},
    };
    for (const Case& c : cases) {
        const QRect placed = P::centred(QRect(QPoint(-3000, -3000), c.window), c.visible);
        EXPECT_EQ(placed, c.want) << c.name;
        EXPECT_GE(placed.top(), c.visible.top()) << c.name;
        EXPECT_LE(placed.top(), c.visible.bottom()) << c.name;
    }
}

// On the test's own screen: a window taller than the screen opens with its top at the top of the
// available area, a small one in the middle.
TEST(WindowPlacement, CentreMovesTheWindowOnThePrimaryScreen) {
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget tall;
    tall.resize(400, visible.height() + 300);
    P::centre(tall);
    EXPECT_EQ(tall.frameGeometry().top(), visible.top());
    tall.show();
    EXPECT_EQ(tall.frameGeometry().top(), visible.top());

    QWidget small;
    small.resize(400, 300);
    P::centre(small);
    EXPECT_LE(std::abs(small.frameGeometry().center().y() - visible.center().y()), 1);
    EXPECT_LE(std::abs(small.frameGeometry().center().x() - visible.center().x()), 1);
}

} // namespace
} // namespace kestrune
