#include "LaunchFixture.h"
#include "TestDesktop.h"

#include <QDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

struct KeyboardLaunch : LaunchTest {
    // The window, once known: a key is pressed with the window at rest.
    QRect frame;

    // Starts the application past its first run, with its own sound server, and waits for its
    // window drawn and at rest; none, with the failure added, when it does not come.
    std::optional<QString> startAtHome() {
        writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
        startPulse();
        if (HasFatalFailure()) {
            return std::nullopt;
        }
        const std::optional<QString> window = startDrawn();
        if (!window) {
            ADD_FAILURE() << "no window; exit code " << application.exitCode();
            return std::nullopt;
        }
        if (!settled(*window)) {
            ADD_FAILURE() << "the window did not come to rest";
            return std::nullopt;
        }
        frame = windowFrame(*window);
        return window;
    }

    // Waits for the window to come to rest, and says so when it does not.
    void atRest(const QString& when) {
        if (frame.isValid() && !stillOnScreen(frame, QRect(QPoint(0, 0), frame.size()))) {
            std::cerr << "the window still moved " << patience << " s " << when.toStdString()
                      << std::endl;
        }
    }

    // What the keying log names as focused after `key`; none when the focus did not move. A
    // place change writes its focus lines in the same burst as its place line, which a busy
    // machine hands over later: the window comes to rest before the key, so that those lines
    // are read before it, and after the key, whose own line is the last, as the main thread
    // handles events in order.
    std::optional<QString> press(const QString& key) {
        atRest(QStringLiteral("before ") + key);
        readAppLog();
        const qsizetype mark = appLog.size();
        appLogMark = mark;
        keys({key});
        if (!waitForLog("focus: ", patience)) {
            std::cerr << key.toStdString() << " moved the focus nowhere in " << patience << " s"
                      << std::endl;
            return std::nullopt;
        }
        atRest(QStringLiteral("after ") + key);
        QString name;
        const bool whole = waitUntil(
            [&] {
                readAppLog();
                const QByteArray said = "focus: ";
                const qsizetype last = appLog.lastIndexOf(said);
                const qsizetype end = appLog.indexOf('\n', last);
                if (last < mark || end < 0) {
                    return false;
                }
                name = QString::fromUtf8(appLog.mid(last + said.size(), end - last - said.size()));
                appLogMark = end;
                return true;
            },
            patience);
        if (!whole) {
            std::cerr << "the focus line after " << key.toStdString() << " did not end"
                      << std::endl;
            return std::nullopt;
        }
        std::cerr << key.toStdString() << " gave the focus to " << name.toStdString() << std::endl;
        return name;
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
    QStringList everyStopShows() { return everyStopShows(frame); }

    // The same in the window at `area`.
    QStringList everyStopShows(const QRect& area) {
        const QRect whole(QPoint(0, 0), area.size());
        QStringList stops;
        for (int k = 0; k < 40; ++k) {
            const QImage before = screenPart(area, whole);
            const std::optional<QString> focused = press(QStringLiteral("Tab"));
            if (!focused) {
                ADD_FAILURE() << "Tab moved the focus nowhere";
                break;
            }
            if (stops.contains(*focused)) {
                break;
            }
            stops << *focused;
            EXPECT_TRUE(changedThenStill(area, whole, before))
                << focused->toStdString() << " has the focus and shows nothing";
        }
        return stops;
    }

    // The Tab stops once round from where the focus is, pressing `key`.
    QStringList walk(const QString& key = QStringLiteral("Tab")) {
        QStringList stops;
        for (int k = 0; k < 40; ++k) {
            const std::optional<QString> focused = press(key);
            if (!focused || stops.contains(*focused)) {
                break;
            }
            stops << *focused;
        }
        return stops;
    }

    // Whether the log since `mark` has the instrument taking a key.
    bool keyedSince(qsizetype mark) {
        readAppLog();
        return appLog.indexOf("key down at", mark) >= 0;
    }

    // Presses Space on the focused control and waits for the place it leads to.
    bool opens(const QByteArray& place) {
        keys({QStringLiteral("space")});
        return waitForLog("place: " + place, patience);
    }

    // How often the log since `mark` says `text`.
    qsizetype countSince(qsizetype mark, const QByteArray& text) {
        readAppLog();
        return appLog.mid(mark).count(text);
    }

    // Holds Space down for `seconds` of wall time, the user's hold, and says whether `text`
    // came into the log meanwhile; the key is up again when it returns.
    bool saidWhileSpaceHeld(double seconds, const QByteArray& text) {
        readAppLog();
        const qsizetype mark = appLog.size();
        run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("space")});
        QElapsedTimer held;
        held.start();
        waitUntil([&] { return held.elapsed() >= seconds * 1000; }, seconds + 1);
        const bool said = countSince(mark, text) > 0;
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("space")});
        return said;
    }

    // Starts the application at Home and opens Settings with Ctrl+, once its window is at rest;
    // none, with the failure added, when it does not open.
    std::optional<QString> openSettingsFromHome() {
        if (!startAtHome()) {
            return std::nullopt;
        }
        keys({QStringLiteral("ctrl+comma")});
        const std::optional<QString> settings =
            shownWindowNamed(QStringLiteral("General"), patience);
        if (!settings || !settled(*settings)) {
            ADD_FAILURE() << "the Settings window did not open";
            return std::nullopt;
        }
        return settings;
    }

    // Waits until `window` is titled `title`; false after `patience`.
    static bool hasTitle(const QString& window, const QString& title) {
        return waitUntil(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                           .trimmed() == title;
            },
            patience);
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
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);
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
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows().contains(*menu); }, patience))
            << "the menu of Alt+" << letter.toStdString() << " (window " << menu->toStdString()
            << ") still showed " << patience
            << " s after Escape; shown: " << visibleWindows().join(u' ').toStdString();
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
    const QStringList home = everyStopShows();
    ASSERT_GE(home.size(), 4);
    // The place picker is one stop, as a group of choices is; the arrows go along it.
    EXPECT_EQ(home.mid(0, 4), (QStringList{"Learn", "Library", "Reset View", "Settings"}))
        << "the toolbar comes first, in the order it stands";
    // Then the sheets, Learn's Start button before Write and Transcribe; and back to the toolbar.
    {
        const QStringList sheets = walk();
        ASSERT_GE(sheets.size(), 3) << sheets.join(u'|').toStdString();
        EXPECT_TRUE(sheets[0].startsWith(u"Start ") && sheets[1] == u"Write" &&
                    sheets[2] == u"Transcribe")
            << sheets.join(u'|').toStdString();
        ASSERT_TRUE(tabTo(QStringLiteral("Settings")));
    }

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
    // The focus goes along the picker after the place: Tab counts from there.
    ASSERT_TRUE(waitForLog("focus: Transcribe", patience));
    // Space on a focused button clicks it: the bound straight key's press went to the button,
    // and so does its release.
    ASSERT_TRUE(tabTo(QStringLiteral("Library")));
    ASSERT_TRUE(opens("library")) << "Space on the focused Library button did nothing";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// The Settings window without a mouse: Tab goes through the tab bar (one stop, as a group of
// choices is) and then the shown page, each stop showing the focus, Shift+Tab back the same way;
// the arrows along the bar, Ctrl+Tab, Ctrl+Page Down, Ctrl+Shift+Tab and Ctrl+Page Up switch the
// tab, so Type Anywhere's settings are reached, and Space on a control presses it without keying.
// With no window manager, under openbox, and under openbox with a compositing manager.
struct SettingsByKeyboard : KeyboardLaunch, ::testing::WithParamInterface<Desktop> {};

TEST_P(SettingsByKeyboard, TheSettingsWindowIsWalkedAndItsTabsSwitchedByKeyboardAlone) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);
    keys({QStringLiteral("ctrl+comma")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    ASSERT_TRUE(settled(*settings));
    const auto titled = [&](const QString& title) { return hasTitle(*settings, title); };

    // Each key is pressed with the Settings window at rest.
    frame = windowFrame(*settings);
    // It opens on the page's first control; from the tab bar Tab goes through the page.
    ASSERT_TRUE(tabTo(QStringLiteral("General")));
    const QStringList general = everyStopShows(frame);
    ASSERT_GE(general.size(), 3);
    EXPECT_TRUE(general.front() == u"Key" && general.back() == u"General" &&
                general.contains(QStringLiteral("Volume")) &&
                general[general.size() - 2] == u"Finish")
        << "the tab bar, then the General page's controls in the order they stand: "
        << general.join(u'|').toStdString();
    // Shift+Tab goes the same way back.
    ASSERT_TRUE(tabTo(QStringLiteral("General")));
    ASSERT_TRUE(settled(*settings));
    save(screenPart(frame, QRect(QPoint(0, 0), frame.size())),
         QStringLiteral("settings-focus.png"));
    QStringList back = walk(QStringLiteral("shift+Tab"));
    std::ranges::reverse(back);
    EXPECT_EQ(back, QStringList{"General"} + general.mid(0, general.size() - 1));

    // Right along the bar chooses Type Anywhere, whose page Tab then goes through.
    ASSERT_TRUE(tabTo(QStringLiteral("General")));
    keys({QStringLiteral("Right")});
    ASSERT_TRUE(titled(QStringLiteral("Type Anywhere"))) << "Right did not choose the next tab";
    ASSERT_TRUE(settled(*settings));
    const QStringList anywhere = walk();
    EXPECT_GE(anywhere.size(), 3) << "Type Anywhere's page has no Tab stops: "
                                  << anywhere.join(u'|').toStdString();
    EXPECT_FALSE(anywhere.contains(QStringLiteral("Volume"))) << "the hidden page kept its stops";

    // The tab keys, round the bar both ways, wherever the focus is in the page.
    for (const auto& [key, title] :
         {std::pair{"ctrl+Tab", "General"}, std::pair{"ctrl+Tab", "Type Anywhere"},
          std::pair{"ctrl+Next", "General"}, std::pair{"ctrl+shift+Tab", "Type Anywhere"},
          std::pair{"ctrl+Prior", "General"}, std::pair{"ctrl+Prior", "Type Anywhere"}}) {
        keys({QString::fromLatin1(key)});
        EXPECT_TRUE(titled(QString::fromLatin1(title))) << key << " did not show " << title;
    }
    // From the General page's Mute switch too; then Space presses the switch and keys nothing.
    keys({QStringLiteral("ctrl+Tab")});
    ASSERT_TRUE(titled(QStringLiteral("General")));
    ASSERT_TRUE(tabTo(QStringLiteral("Mute")));
    keys({QStringLiteral("ctrl+Next")});
    EXPECT_TRUE(titled(QStringLiteral("Type Anywhere"))) << "Ctrl+Page Down in the page";
    keys({QStringLiteral("ctrl+Prior")});
    ASSERT_TRUE(titled(QStringLiteral("General")));
    ASSERT_TRUE(tabTo(QStringLiteral("Mute")));
    const qsizetype mark = appLog.size();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitUntil(
        [&] { return readData(QStringLiteral("settings.json")).contains(R"("muted": true)"); },
        patience))
        << "Space did not press the focused switch: " << readData("settings.json").toStdString();
    EXPECT_FALSE(keyedSince(mark)) << "Space on the switch also keyed";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// The test names of the desktops.
std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    switch (info.param) {
    case Desktop::bare:
        return "NoWindowManager";
    case Desktop::openbox:
        return "Openbox";
    case Desktop::composited:
        return "OpenboxComposited";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Desktops, SettingsByKeyboard,
                         ::testing::Values(Desktop::bare, Desktop::openbox, Desktop::composited),
                         desktopName);

// The application's own commands answer in the Settings window as in the main window: Ctrl+Q
// quits at once with either Control, under either desktop.
struct QuitFromSettings : KeyboardLaunch,
                          ::testing::WithParamInterface<std::pair<Desktop, const char*>> {};

TEST_P(QuitFromSettings, CtrlQInTheSettingsWindowQuits) {
    const auto [desktopKind, chord] = GetParam();
    const std::optional<TestDesktop> desktop = startDesktop(desktopKind);
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> settings = openSettingsFromHome();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(focused(*settings));

    keys({QString::fromLatin1(chord)});
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
        << chord << " in Settings did not quit";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Controls, QuitFromSettings,
                         ::testing::Values(std::pair{Desktop::bare, "ctrl+q"},
                                           std::pair{Desktop::openbox, "Control_R+q"}),
                         [](const auto& info) {
                             return std::string(info.param.first == Desktop::bare
                                                    ? "LeftControlNoWindowManager"
                                                    : "RightControlOpenbox");
                         });

// About Kestrune is a window of its own, as a desktop's about panel is: with it open, Ctrl+1
// brings the main window to the front, where the keys then work (Ctrl+Q quits), and the About
// window is wide enough for its title. With no window manager and under openbox.
struct AboutWindowLaunch : KeyboardLaunch, ::testing::WithParamInterface<Desktop> {};

TEST_P(AboutWindowLaunch, TheMainWindowKeepsItsKeysWithAboutOpen) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);
    ASSERT_TRUE(focused(*window));

    // Help ▸ About Kestrune, by the menu's mnemonics, once the menu shows.
    const QStringList shown = visibleWindows();
    keys({QStringLiteral("alt+h")});
    const std::optional<QString> help = newWindow(shown);
    ASSERT_TRUE(help) << "Alt+H opened no menu";
    settled(*help);
    keys({QStringLiteral("a")});
    const std::optional<QString> about =
        shownWindowNamed(QStringLiteral("About Kestrune"), patience);
    ASSERT_TRUE(about) << "the About window did not open";
    ASSERT_TRUE(settled(*about));
    // Where the X server sends the keys now, asked, not set as focused() does.
    const auto hasKeys = [](const QString& id) {
        return waitUntil(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == id;
            },
            patience);
    };
    EXPECT_TRUE(hasKeys(*about)) << "the About window did not take the keyboard";
    const QRect aboutFrame = windowFrame(*about);
    EXPECT_GE(aboutFrame.width(), 300) << "too narrow for its title beside the buttons";
    // With the window manager's title bar, to be looked at.
    save(screenPart(QRect(), aboutFrame.adjusted(-8, -40, 8, 8)),
         QStringLiteral("about-%1.png").arg(GetParam() == Desktop::bare ? "bare" : "openbox"));

    keys({QStringLiteral("ctrl+1")});
    ASSERT_TRUE(hasKeys(*window)) << "Ctrl+1 did not bring the main window to the front";
    keys({QStringLiteral("ctrl+q")});
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
        << "Ctrl+Q in the main window did nothing with About open";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AboutWindowLaunch,
                         ::testing::Values(Desktop::bare, Desktop::openbox), desktopName);

// Under openbox, which iconifies a minimised window: About minimised with Ctrl+M comes back
// when asked for again, and with About minimised, Ctrl+W in the main window (Type Anywhere off)
// quits rather than leaving a process with no window to see.
TEST_F(KeyboardLaunch, AMinimisedAboutComesBackAndKeepsNothingRunning) {
    const std::optional<TestDesktop> desktop = startDesktop(Desktop::openbox);
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);
    ASSERT_TRUE(focused(*window));
    // Help ▸ About Kestrune, by the menu's mnemonics, from the main window.
    const auto askForAbout = [&] {
        const QStringList shown = visibleWindows();
        keys({QStringLiteral("alt+h")});
        const std::optional<QString> help = newWindow(shown);
        if (help) {
            settled(*help);
            keys({QStringLiteral("a")});
        }
        return help.has_value();
    };
    // What the window manager says of the window: "Normal" or "Iconic".
    const auto state = [](const QString& id) {
        const QString said =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")});
        return said.contains(QStringLiteral("Iconic"))   ? QStringLiteral("Iconic")
               : said.contains(QStringLiteral("Normal")) ? QStringLiteral("Normal")
                                                         : said.trimmed();
    };
    const auto becomes = [&](const QString& id, const QString& wanted) {
        return waitUntil([&] { return state(id) == wanted; }, patience);
    };
    const auto minimise = [&](const QString& id) {
        if (!focused(id)) {
            return false;
        }
        keys({QStringLiteral("ctrl+m")});
        return becomes(id, QStringLiteral("Iconic"));
    };

    ASSERT_TRUE(askForAbout()) << "Alt+H opened no menu";
    const std::optional<QString> about =
        shownWindowNamed(QStringLiteral("About Kestrune"), patience);
    ASSERT_TRUE(about) << "the About window did not open";
    ASSERT_TRUE(settled(*about));
    ASSERT_TRUE(minimise(*about)) << "Ctrl+M did not minimise About: "
                                  << state(*about).toStdString();

    ASSERT_TRUE(focused(*window));
    ASSERT_TRUE(askForAbout()) << "Alt+H opened no menu the second time";
    EXPECT_TRUE(becomes(*about, QStringLiteral("Normal")))
        << "asked for again, About stayed " << state(*about).toStdString();
    EXPECT_EQ(shownWindowNamed(QStringLiteral("About Kestrune"), patience)
                  .value_or(QString())
                  .toStdString(),
              about->toStdString())
        << "About is not on screen";
    if (state(*about) == QStringLiteral("Normal")) {
        ASSERT_TRUE(minimise(*about)) << "Ctrl+M did not minimise About again";
    }

    ASSERT_TRUE(focused(*window));
    keys({QStringLiteral("ctrl+w")});
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
        << "the main window closed with About minimised left the application running";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

// A click on a Settings tab shows no ring, on the tab it chose nor on the one it replaced;
// arrows along the bar show it again, and a click then takes it away. With no window manager
// and under openbox.
struct SettingsTabClicks : KeyboardLaunch, ::testing::WithParamInterface<Desktop> {};

TEST_P(SettingsTabClicks, AClickedTabLeavesNoRing) {
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> settings = openSettingsFromHome();
    ASSERT_TRUE(settings);
    frame = windowFrame(*settings);

    // Titled and closable only. Motif's hints carry it (functions: move, resize and close;
    // decorations: border, resize handle, title and menu; no minimise or maximise in either);
    // openbox, which keeps its minimise button whatever the hints say, allows no maximise and no
    // resize of the window's fixed size.
    const QString hints = run(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), *settings, QStringLiteral("_MOTIF_WM_HINTS"),
                               QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    EXPECT_TRUE(hints.contains(QStringLiteral("_MOTIF_WM_HINTS) = 0x3, 0x26, 0x1e,")))
        << hints.toStdString();
    if (GetParam() != Desktop::bare) {
        EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << hints.toStdString();
        EXPECT_FALSE(hints.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")))
            << hints.toStdString();
        EXPECT_FALSE(hints.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")))
            << hints.toStdString();
    }

    // The two tabs, 84 points wide and 2 apart, centred on the 58-point bar.
    constexpr int tabWidth = 84;
    const int left = (frame.width() - 2 * tabWidth - 2) / 2;
    const QRect general(left, 4, tabWidth, 50);
    const QRect anywhere(left + tabWidth + 2, 4, tabWidth, 50);
    const QColor accent(10, 102, 255);
    // The ring runs down both sides of a tab, where nothing else of it is drawn in the accent.
    const auto ringed = [&](const QRect& tab) {
        const QImage picture = screenPart(frame, tab);
        int seen = 0;
        for (const int x : {1, 2, picture.width() - 3, picture.width() - 2}) {
            for (int y = 15; y < 35; ++y) {
                seen += near(picture.pixelColor(x, y), accent) ? 1 : 0;
            }
        }
        return seen > 20;
    };
    const auto titled = [&](const QString& title) { return hasTitle(*settings, title); };
    const auto rest = [&] { return stillOnScreen(frame, QRect(0, 0, frame.width(), 58)); };

    // The first switch after opening: the focus was in the General page.
    click(*settings, anywhere.center());
    ASSERT_TRUE(titled(QStringLiteral("Type Anywhere"))) << "the click chose no tab";
    ASSERT_TRUE(rest());
    EXPECT_FALSE(ringed(general)) << "the tab left behind kept a ring";
    EXPECT_FALSE(ringed(anywhere)) << "the clicked tab shows a ring";
    click(*settings, general.center());
    ASSERT_TRUE(titled(QStringLiteral("General")));
    ASSERT_TRUE(rest());
    EXPECT_FALSE(ringed(anywhere)) << "the tab left behind kept a ring";
    EXPECT_FALSE(ringed(general)) << "the clicked tab shows a ring";

    // The arrows choose along the bar and show where the keyboard is.
    keys({QStringLiteral("Right")});
    ASSERT_TRUE(titled(QStringLiteral("Type Anywhere"))) << "Right did not choose the next tab";
    ASSERT_TRUE(rest());
    EXPECT_TRUE(ringed(anywhere)) << "the tab the arrow chose shows no ring";
    EXPECT_FALSE(ringed(general));
    // Beside the last click: a move to where the pointer already is never ends.
    click(*settings, general.center() + QPoint(4, 0));
    ASSERT_TRUE(titled(QStringLiteral("General")));
    ASSERT_TRUE(rest());
    EXPECT_FALSE(ringed(anywhere)) << "the ringed tab a click replaced kept its ring";
    EXPECT_FALSE(ringed(general)) << "the clicked tab shows a ring";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SettingsTabClicks,
                         ::testing::Values(Desktop::bare, Desktop::openbox), desktopName);

// Whether the X server repeats a held key, so that a test holding one meets the repeats.
bool serverRepeatsKeys() {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    xcb_get_keyboard_control_reply_t* reply =
        xcb_get_keyboard_control_reply(x, xcb_get_keyboard_control(x), nullptr);
    const bool repeats = reply && reply->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
    std::free(reply);
    xcb_disconnect(x);
    return repeats;
}

// Space held 2 s on a focused control acts once, at its release, as Qt's own buttons do, though
// the server repeats it all the while: the toolbar's Library button opens the Library once, and
// Home's Write sheet (a drawn control) opens Write only when Space comes up. Neither keys. With
// no window manager, under openbox, and under openbox with a compositing manager.
struct HeldSpace : KeyboardLaunch, ::testing::WithParamInterface<Desktop> {};

TEST_P(HeldSpace, AHeldSpaceActsOnceAtItsRelease) {
    ASSERT_TRUE(serverRepeatsKeys()) << "the X server repeats no held key: the test shows nothing";
    const std::optional<TestDesktop> desktop = startDesktop(GetParam());
    ASSERT_TRUE(cameUp(desktop));
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);

    ASSERT_TRUE(tabTo(QStringLiteral("Library")));
    qsizetype mark = appLog.size();
    saidWhileSpaceHeld(2.0, "place: ");
    ASSERT_TRUE(waitForLog("place: library", patience)) << "the held Space opened nothing";
    atRest(QStringLiteral("after the held Space"));
    EXPECT_EQ(countSince(mark, "place: "), 1) << "a held Space on the Library button";
    EXPECT_FALSE(keyedSince(mark));

    ASSERT_TRUE(tabTo(QStringLiteral("Home")));
    ASSERT_TRUE(opens("home"));
    ASSERT_TRUE(settled(*window));
    ASSERT_TRUE(tabTo(QStringLiteral("Write")));
    mark = appLog.size();
    EXPECT_FALSE(saidWhileSpaceHeld(2.0, "place: "))
        << "the Write sheet acted while Space was still down";
    ASSERT_TRUE(waitForLog("place: write", patience))
        << "the Write sheet did nothing at the release";
    atRest(QStringLiteral("after the held Space"));
    EXPECT_EQ(countSince(mark, "place: "), 1) << "a held Space on the Write sheet";
    EXPECT_FALSE(keyedSince(mark));

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeldSpace,
                         ::testing::Values(Desktop::bare, Desktop::openbox, Desktop::composited),
                         desktopName);

// With no window manager, Settings closed with Escape leaves the X focus to nothing: the main
// window takes it back, so its shortcuts work (Ctrl+R), Space keys while no control has the
// focus, and Tab shows where the focus went. And where Qt counts the window inactive while the
// keys follow the pointer into it (the focus on the root window), one Space still does one
// thing: it keys while no control has the focus, and presses the control Tab moved to (which
// shows its ring) and keys nothing.
TEST_F(KeyboardLaunch, AfterSettingsClosesWithNoWindowManagerOneSpaceDoesOneThing) {
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);
    const QRect toolbar(0, frame.height() - 645, frame.width(), 52);
    const auto xFocus = [] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    };

    keys({QStringLiteral("ctrl+comma")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    ASSERT_TRUE(settled(*settings));
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows().contains(*settings); }, patience))
        << "Escape did not close Settings";
    EXPECT_TRUE(waitUntil([&] { return xFocus() == *window; }, patience))
        << "the main window did not take the focus back; the X focus is on "
        << xFocus().toStdString();
    atRest(QStringLiteral("after Settings closed"));

    qsizetype mark = appLog.size();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return keyedSince(mark); }, patience)) << "Space did not key";
    atRest(QStringLiteral("after Space"));
    EXPECT_EQ(countSince(mark, "place: "), 0) << "Space keyed and pressed a control too";

    keys({QStringLiteral("ctrl+r")});
    EXPECT_TRUE(waitForLog("place: learn(reference)", patience)) << "Ctrl+R did nothing";
    ASSERT_TRUE(settled(*window));
    const QImage unringed = screenPart(frame, toolbar);
    ASSERT_EQ(press(QStringLiteral("Tab")), QStringLiteral("Home"));
    EXPECT_TRUE(changedThenStill(frame, toolbar, unringed)) << "Home has the focus and no ring";

    // The focus on the root window, the pointer over the main window: the keys still come
    // here, and Qt counts the window inactive once Home's ring has gone.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), *window,
         QString::number(frame.width() / 2), QString::number(frame.height() / 2)});
    const QImage ringed = screenPart(frame, toolbar);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), rootWindow()});
    ASSERT_TRUE(changedThenStill(frame, toolbar, ringed)) << "the window stayed active";
    // Escape gives the keyboard back to the instrument, Space keys; Tab moves the focus to
    // Home again, and Space presses it.
    // The key input's log says where the bound keys go as it tells the key thread.
    readAppLog();
    appLogMark = appLog.size();
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitForLog("bound keys: to the instrument", patience));
    mark = appLog.size();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return keyedSince(mark); }, patience))
        << "Space did not key in the inactive window";
    atRest(QStringLiteral("after Space"));
    EXPECT_EQ(countSince(mark, "place: "), 0) << "Space keyed and pressed a control too";
    const QImage homeUnringed = screenPart(frame, toolbar);
    keys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitForLog("bound keys: to a control", patience));
    EXPECT_TRUE(changedThenStill(frame, toolbar, homeUnringed))
        << "Tab moved the focus to Home in the inactive window and showed no ring";
    mark = appLog.size();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitForLog("place: home", patience))
        << "Space did not press the focused Home button in the inactive window";
    atRest(QStringLiteral("after Space"));
    EXPECT_FALSE(keyedSince(mark)) << "Space pressed Home and keyed too";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// Write without a mouse, from Home's Write sheet: Tab goes through the Key/Type switch (one stop,
// the arrows choose along it), the field, the finishes (one stop, the arrows go along them), the
// speed, the pitch and Send in reading order, each showing the focus, and Shift+Tab back; Space
// on a swatch chooses it and never also keys.
TEST_F(KeyboardLaunch, WriteIsWalkedByKeyboardAloneAndSpaceChoosesWithoutKeying) {
    const std::optional<QString> window = startAtHome();
    ASSERT_TRUE(window);

    // Home's sheets follow Start: Tab reaches the Write sheet and Space opens Write.
    ASSERT_TRUE(tabTo(QStringLiteral("Write")));
    ASSERT_TRUE(opens("write")) << "Space on the focused Write sheet did nothing";
    ASSERT_TRUE(settled(*window));
    ASSERT_TRUE(tabTo(QStringLiteral("Settings")));
    const QStringList keyMode = everyStopShows(frame);
    ASSERT_GE(keyMode.size(), 3);
    EXPECT_EQ(keyMode.front(), QStringLiteral("Key"))
        << "the switch first: " << keyMode.join(u'|').toStdString();

    EXPECT_EQ(keyMode.mid(1, 2), (QStringList{"Message", "Silver"}))
        << "then the field and the chosen finish, one stop for all the finishes";

    // Right on the switch chooses Type.
    ASSERT_TRUE(tabTo(QStringLiteral("Key")));
    keys({QStringLiteral("Right")});
    ASSERT_TRUE(waitForLog("focus: Type", patience)) << "Right did not go along the switch";
    ASSERT_TRUE(settled(*window));
    const QRect panel(0, frame.height() - 240, frame.width(), 240);
    save(screenPart(frame, panel), QStringLiteral("write-switch-focus.png"));

    // Right along the finishes moves the focus only; Space chooses and keys nothing.
    ASSERT_TRUE(tabTo(QStringLiteral("Silver")));
    const std::optional<QString> next = press(QStringLiteral("Right"));
    ASSERT_TRUE(next && *next != u"Silver") << "Right did not go along the finishes";
    ASSERT_TRUE(settled(*window));
    save(screenPart(frame, panel), QStringLiteral("write-finish-focus.png"));
    const qsizetype mark = appLog.size();
    keys({QStringLiteral("space")});
    EXPECT_TRUE(waitUntil(
        [&] {
            const QByteArray record = readData(QStringLiteral("settings.json"));
            return !record.isEmpty() && !record.contains(R"("finish": "silver")");
        },
        patience))
        << "Space did not choose the focused swatch";
    EXPECT_FALSE(keyedSince(mark)) << "Space on the swatch also keyed";

    // With a message, Tab goes as the bar reads, and Shift+Tab goes the same way back.
    ASSERT_TRUE(tabTo(QStringLiteral("Message")));
    keys({QStringLiteral("h"), QStringLiteral("i")});
    const QStringList typeMode = walk();
    // After the field, at the window's default size: the finishes (one stop, the chip chosen
    // last), on their row above the others, then the speed, the pitch and Send under them, then
    // round to the toolbar.
    const qsizetype finishes = typeMode.indexOf(*next);
    EXPECT_TRUE(finishes >= 0 &&
                typeMode.mid(finishes, 5) ==
                    (QStringList{*next, QStringLiteral("Speed"), QStringLiteral("Pitch"),
                                 QStringLiteral("Send"), QStringLiteral("Home")}))
        << "the finishes, then the speed, the pitch and Send, after the field: "
        << typeMode.join(u'|').toStdString();
    ASSERT_TRUE(tabTo(QStringLiteral("Send")));
    ASSERT_TRUE(settled(*window));
    save(screenPart(frame, panel), QStringLiteral("write-send-focus.png"));
    QStringList back = walk(QStringLiteral("shift+Tab"));
    std::ranges::reverse(back);
    QStringList forward = walk();
    EXPECT_EQ(back, forward);

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace kestrune::test
