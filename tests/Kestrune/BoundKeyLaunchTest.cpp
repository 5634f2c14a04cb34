#include "LaunchFixture.h"
#include "TestDesktop.h"

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

// The Control keys bound as the instrument's keys, keyed through the window: each press is a
// modifier's own, which must key and not count as a chord for the menus, while a letter pressed
// with a Control held still goes to the menus. The straight key keys in a window closed and
// brought back. With no window manager and under openbox.
struct BoundKeyLaunch : LaunchTest, ::testing::WithParamInterface<Desktop> {
    // Home with `settings`, its window drawn and focused.
    std::optional<QString> startWith(const QByteArray& settings) {
        writeData(QStringLiteral("settings.json"), settings);
        writeData(QStringLiteral("progress.json"),
                  R"({"onboardingDone": true, "handUnit": 0.1, "version": 1})");
        const std::optional<QString> window = startDrawn();
        if (window) {
            settled(*window);
        }
        return window;
    }

    // The next letter the keying log reads, with its code ("E ."); empty after `patience`.
    QString nextLetter() {
        if (!waitForLog("letter ", patience)) {
            return {};
        }
        qsizetype end = -1;
        waitUntil(
            [&] {
                readAppLog();
                end = appLog.indexOf('\n', appLogMark);
                return end >= 0;
            },
            patience);
        const QList<QByteArray> words = appLog.mid(appLogMark, end - appLogMark).split(' ');
        appLogMark = end;
        return words.size() < 2 ? QString() : QString::fromUtf8(words[0] + ' ' + words[1]);
    }

    // One run of xdotool: keydown, keyup and sleep as written. The Controls go by their key
    // codes: by name, xdotool would press Left Control too for Right Control's modifier.
    static void keyed(QString words) {
        words.replace(QStringLiteral("Control_R"), QStringLiteral("105"))
            .replace(QStringLiteral("Control_L"), QStringLiteral("37"));
        const auto [program, arguments] = timedXdotool(words.split(u' '));
        run(program, arguments);
    }

    // What Copy Text puts on the clipboard, once it is `text`; else the last seen.
    QString copiedOnce(const QString& window, const QString& text) {
        QString copied;
        waitUntil(
            [&] {
                copied = copiedText(window).trimmed();
                return copied == text;
            },
            patience);
        return copied;
    }
};

TEST_P(BoundKeyLaunch, RightControlAsTheStraightKeyReadsALetterAndCtrlKStillClears) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startWith(
        R"({"version": 1, "binding": {"straightKey": 62},
            "instrument": {"timing": {"wpm": 20, "effectiveWPM": 20},
                           "keying": {"straight": {}}}})");
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();

    // Home reads the letter.
    keyed(QStringLiteral("keydown Control_R sleep 0.06 keyup Control_R"));
    EXPECT_EQ(nextLetter(), QStringLiteral("E ."));

    // Write, in Key mode, takes it into the message; Ctrl+K with the other Control, which is no
    // key of the instrument, clears the message.
    openPillar(*window, -16); // Write is the middle pillar, a little left of the centre
    keyed(QStringLiteral("keydown Control_R sleep 0.06 keyup Control_R"));
    EXPECT_EQ(nextLetter(), QStringLiteral("E ."));
    EXPECT_EQ(copiedOnce(*window, QStringLiteral("E")), QStringLiteral("E"));
    keys({QStringLiteral("ctrl+k")});
    keyed(QStringLiteral("keydown Control_R sleep 0.35 keyup Control_R"));
    EXPECT_EQ(nextLetter(), QStringLiteral("T -"));
    EXPECT_EQ(copiedOnce(*window, QStringLiteral("T")), QStringLiteral("T"))
        << "Ctrl+K did not clear";

    // K with the bound Control held is still Ctrl+K, which lets go of the hand: the press keys
    // nothing more, its release comes to a free key, and the next press reads alone.
    keyed(QStringLiteral("keydown Control_R sleep 0.03 key k sleep 0.03 keyup Control_R"));
    keyed(QStringLiteral("keydown Control_R sleep 0.06 keyup Control_R"));
    EXPECT_EQ(nextLetter(), QStringLiteral("E ."));
    EXPECT_EQ(copiedOnce(*window, QStringLiteral("E")), QStringLiteral("E"))
        << "Ctrl+K with the bound Control held did not clear";
    readAppLog();
    EXPECT_FALSE(appLog.contains("key 62 left to the menus")) << "its press was taken for a chord";
}

TEST_P(BoundKeyLaunch, LeftAndRightControlAsThePaddlesKeyADitADahAndASqueeze) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startWith(
        R"({"version": 1, "binding": {"straightKey": 49, "ditKey": 59, "dahKey": 62},
            "instrument": {"timing": {"wpm": 20, "effectiveWPM": 20},
                           "keying": {"paddles": {"_0": "a"}}}})");
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();

    keyed(QStringLiteral("keydown Control_L sleep 0.03 keyup Control_L"));
    EXPECT_EQ(nextLetter(), QStringLiteral("E ."));
    keyed(QStringLiteral("keydown Control_R sleep 0.03 keyup Control_R"));
    EXPECT_EQ(nextLetter(), QStringLiteral("T -"));
    // Both held: the keyer alternates, a dit then a dah.
    keyed(QStringLiteral("keydown Control_L sleep 0.03 keydown Control_R sleep 0.2 keyup Control_L "
                         "keyup Control_R"));
    const QString squeezed = nextLetter();
    EXPECT_TRUE(squeezed.contains(u'.') && squeezed.contains(u'-'))
        << "the squeeze read " << squeezed.toStdString();
    readAppLog();
    EXPECT_FALSE(appLog.contains("key 59 left to the menus") ||
                 appLog.contains("key 62 left to the menus"))
        << "a Control's press was taken for a chord";
}

// F10 opens the first menu, but not once it is the straight key: then it keys, and Qt's shortcut
// leaves it alone.
TEST_P(BoundKeyLaunch, F10AsTheStraightKeyKeysAndOpensNoMenu) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startWith(
        R"({"version": 1, "binding": {"straightKey": 109},
            "instrument": {"timing": {"wpm": 20, "effectiveWPM": 20},
                           "keying": {"straight": {}}}})");
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();

    const QStringList shown = visibleWindows();
    keyed(QStringLiteral("keydown F10 sleep 0.35 keyup F10"));
    EXPECT_EQ(nextLetter(), QStringLiteral("T -"));
    EXPECT_FALSE(newWindow(shown, 1.0)) << "F10 opened a menu as well";
}

// Closed with Type Anywhere on, the application lives on; started again, it shows its window
// again, a new X window, whose keys key as the first one's did.
TEST_P(BoundKeyLaunch, SpaceKeysInTheWindowClosedAndBroughtBackByASecondStart) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startWith(
        R"({"version": 1, "instrument": {"timing": {"wpm": 20, "effectiveWPM": 20},
                                         "keying": {"straight": {}}},
            "anywhere": {"enabled": true, "showInMenuBar": false}})");
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    keyed(QStringLiteral("keydown space sleep 0.06 keyup space"));
    EXPECT_EQ(nextLetter(), QStringLiteral("E ."));

    askToClose(*window);
    ASSERT_TRUE(waitUntil([&] { return !mainWindowShown(); }, patience))
        << "the main window did not close";
    ASSERT_EQ(application.state(), QProcess::Running) << "closing the window quit";
    ASSERT_TRUE(startAgain());
    EXPECT_EQ(second.exitCode(), 0);
    const std::optional<QString> back = shownWindow(patience);
    ASSERT_TRUE(back) << "starting again did not bring the window back";
    EXPECT_NE(*back, *window) << "the window came back as the X window it had";
    EXPECT_TRUE(waitForLog("this window is " + back->toUtf8(), patience))
        << "no key thread started on the window brought back, X window " << back->toStdString();
    EXPECT_TRUE(focusedForTheKeyThread(*back))
        << "no key thread reads the keys of the window brought back";

    readAppLog();
    const qsizetype keyedFrom = appLog.size();
    keyed(QStringLiteral("keydown space sleep 0.35 keyup space"));
    EXPECT_EQ(nextLetter(), QStringLiteral("T -"));
    readAppLog();
    const QByteArray since = appLog.mid(keyedFrom);
    EXPECT_TRUE(since.contains("keyed on the key thread"))
        << "the key did not come through the key thread of the window brought back";
    EXPECT_FALSE(since.contains("a key of another window went by"))
        << "the window brought back was taken for another";
}

INSTANTIATE_TEST_SUITE_P(Desktops, BoundKeyLaunch,
                         ::testing::Values(Desktop::bare, Desktop::openbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::bare ? "NoWindowManager" : "Openbox";
                         });

} // namespace
} // namespace kestrune::test
