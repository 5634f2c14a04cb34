#include "LaunchFixture.h"

#include <QDir>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

struct KeyboardLaunch : LaunchTest {
    // What the keying log names as focused after `key`; none when the focus did not move.
    std::optional<QString> press(const QString& key) {
        // Only what the key did counts.
        readAppLog();
        appLogMark = appLog.size();
        keys({key});
        if (!waitForLog("focus: ", patience)) {
            return std::nullopt;
        }
        const qsizetype end = appLog.indexOf('\n', appLogMark);
        return QString::fromUtf8(appLog.mid(appLogMark, end < 0 ? -1 : end - appLogMark));
    }

    // Presses Tab until `name` has the focus; false when it never does.
    bool tabTo(const QString& name, const QString& key = QStringLiteral("Tab")) {
        for (int k = 0; k < 40; ++k) {
            const std::optional<QString> focused = press(key);
            if (!focused) {
                return false;
            }
            if (*focused == name) {
                return true;
            }
        }
        return false;
    }

    // Goes once round the Tab stops of the place shown, from where the focus is, and says
    // which they are; each must show that it has the focus.
    QStringList everyStopShows(const QRect& frame) {
        const QRect whole(QPoint(0, 0), frame.size());
        QStringList stops;
        for (int k = 0; k < 40; ++k) {
            const QImage before = screenPart(frame, whole);
            const std::optional<QString> focused = press(QStringLiteral("Tab"));
            if (!focused) {
                ADD_FAILURE() << "Tab moved the focus nowhere";
                break;
            }
            if (stops.contains(*focused)) {
                break;
            }
            stops << *focused;
            EXPECT_TRUE(changedThenStill(frame, whole, before))
                << focused->toStdString() << " has the focus and shows nothing";
        }
        return stops;
    }

    // Presses Space on the focused control and waits for the place it leads to.
    bool opens(const QByteArray& place) {
        keys({QStringLiteral("space")});
        return waitForLog("place: " + place, patience);
    }

    void save(const QImage& picture, const QString& name) const {
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            picture.save(QDir(shots).filePath(name));
        }
    }
};

// A user without a mouse: Tab reaches every place from Home and each Learn tab, Space clicks the
// focused button, every stop shows where the focus is, Alt with a title's letter and F10 open
// the menus, and a lone Alt (a paddle, the Type Anywhere key) leaves the menu bar alone.
TEST_F(KeyboardLaunch, EveryPlaceAndEveryMenuIsReachedByKeyboardAlone) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    QTemporaryDir pulseFolder;
    PulseServer pulse(pulseFolder);
    const auto failure = pulse.start();
    ASSERT_FALSE(failure) << *failure;
    const std::optional<QString> window = startDrawn(pulse);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    ASSERT_TRUE(settled(*window));
    const QRect frame = windowFrame(*window);
    const int toolbarTop = frame.height() - 645;
    const QRect menuBar(0, 0, frame.width(), toolbarTop);
    const QRect toolbar(0, toolbarTop, frame.width(), 52);

    // A lone Alt, left or right, then Down: a bar that took the keyboard would open File.
    const QImage bar = screenPart(frame, menuBar);
    const QStringList shown = visibleWindows();
    keys({QStringLiteral("Alt_L"), QStringLiteral("Down"), QStringLiteral("Alt_R"),
          QStringLiteral("Down")});
    // Waits out a menu that must not come.
    EXPECT_FALSE(newWindow(shown, 1.5)) << "a lone Alt gave the menu bar the keyboard";
    EXPECT_EQ(screenPart(frame, menuBar), bar) << "a lone Alt highlighted the menu bar";

    // Alt with each title's letter opens its menu; Escape closes it.
    for (const QString& letter : {QStringLiteral("f"), QStringLiteral("e"), QStringLiteral("v"),
                                  QStringLiteral("w"), QStringLiteral("h")}) {
        const QStringList before = visibleWindows();
        keys({QStringLiteral("alt+") + letter});
        const std::optional<QString> menu = newWindow(before);
        ASSERT_TRUE(menu) << "Alt+" << letter.toStdString() << " opened no menu";
        if (letter == u"e") {
            const QRect open(0, 0, frame.width(), std::min(frame.height(), 440));
            stillOnScreen(frame, open);
            save(screenPart(frame, open), QStringLiteral("menu-mnemonics.png"));
        }
        keys({QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows().contains(*menu); }, patience));
    }
    // F10 opens the first menu, and Right the next one.
    {
        const QStringList before = visibleWindows();
        keys({QStringLiteral("F10")});
        const std::optional<QString> file = newWindow(before);
        ASSERT_TRUE(file) << "F10 opened no menu";
        keys({QStringLiteral("Right")});
        const std::optional<QString> edit = newWindow(before + QStringList{*file});
        ASSERT_TRUE(edit) << "Right did not go on to the next menu";
        keys({QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return visibleWindows() == before; }, patience));
    }

    // Home: every Tab stop, once round, shows where the focus is, the toolbar's first.
    ASSERT_TRUE(settled(*window));
    {
        const QImage before = screenPart(frame, toolbar);
        ASSERT_EQ(press(QStringLiteral("Tab")), QStringLiteral("Home"));
        ASSERT_TRUE(changedThenStill(frame, toolbar, before)) << "Home shows no focus";
        save(screenPart(frame, toolbar), QStringLiteral("toolbar-focus.png"));
    }
    const QStringList home = everyStopShows(frame);
    ASSERT_GE(home.size(), 4);
    // The place picker is one stop, as a group of choices is; the arrows go along it.
    EXPECT_EQ(home.mid(0, 4), (QStringList{"Learn", "Library", "Reset View", "Settings"}))
        << "the toolbar comes first, in the order it stands";

    // Learn from the View menu's shortcut, each of its tabs along its switch, then Write and
    // Transcribe along the toolbar's picker: from a chosen pillar the arrows choose.
    keys({QStringLiteral("ctrl+r")});
    ASSERT_TRUE(waitForLog("place: learn(reference)", patience));
    ASSERT_TRUE(settled(*window));
    ASSERT_TRUE(tabTo(QStringLiteral("Learn")));
    for (const char* tab : {"learn(progress)", "learn(practice)", "learn(course)"}) {
        keys({QStringLiteral("Left")});
        ASSERT_TRUE(waitForLog(QByteArray("place: ") + tab, patience)) << tab;
    }
    ASSERT_TRUE(tabTo(QStringLiteral("Learn"), QStringLiteral("shift+Tab")));
    keys({QStringLiteral("Right")});
    ASSERT_TRUE(waitForLog("place: write", patience));
    keys({QStringLiteral("Right")});
    ASSERT_TRUE(waitForLog("place: transcribe", patience));
    // Space on a focused button clicks it: the bound straight key's press went to the button,
    // and so does its release.
    ASSERT_TRUE(tabTo(QStringLiteral("Library")));
    ASSERT_TRUE(opens("library")) << "Space on the focused Library button did nothing";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace kestrune::test
