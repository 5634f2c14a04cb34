#include "LaunchFixture.h"
#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrune::test {
namespace {

// The top of a window's frame on the screen, its title bar included, once the window manager
// has framed it; none until then.
std::optional<int> frameTop(const QString& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString said = run(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList extents = said.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    if (extents.size() != 4) {
        return std::nullopt;
    }
    bool read = false;
    const int top = extents[2].trimmed().toInt(&read);
    if (!read) {
        return std::nullopt;
    }
    return LaunchTest::windowFrame(window).y() - top;
}

// Where it has come to rest: the same top on two looks.
std::optional<int> restingTop(const QString& window) {
    std::optional<int> top;
    waitUntil(
        [&] {
            const std::optional<int> first = frameTop(window);
            top = frameTop(window);
            return first && first == top;
        },
        patience);
    return top;
}

// At a scale of 2 the test's 1920 × 1200 screen is 960 × 600 points, less than the main
// window's 610 × 664 and the Settings window's height: both open with their title bars on the
// screen under a window manager, as on a 1280 × 1024 screen at that scale.
TEST_F(LaunchTest, AtScaleTwoEveryWindowOpensWithItsTopOnTheScreen) {
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem();
    std::optional<QString> window;
    ASSERT_NO_FATAL_FAILURE(startReturningAtScaleTwo(window));
    const std::optional<int> mainTop = restingTop(*window);
    ASSERT_TRUE(mainTop) << "the window manager did not frame the main window";
    EXPECT_GE(*mainTop, 0) << "the main window's title bar is above the screen";
    EXPECT_GT(windowFrame(*window).height(), 1200 - *mainTop) << "the window fits the screen";

    ASSERT_TRUE(focused(*window));
    keys({QStringLiteral("ctrl+comma")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    const std::optional<int> settingsTop = restingTop(*settings);
    ASSERT_TRUE(settingsTop) << "the window manager did not frame the Settings window";
    EXPECT_GE(*settingsTop, 0) << "the Settings window's title bar is above the screen";
}

} // namespace
} // namespace kestrune::test
