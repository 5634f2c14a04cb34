// Type Anywhere in the real application: switched on in the settings window's tab, on a session
// that cannot have it, the permission window says what is missing; on this X server, Morse keyed
// while the main window is in the back is typed into another application, with the pill shown.

#include "LaunchFixture.h"
#include "TestTray.h"

#include <QDir>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <algorithm>
#include <iostream>

namespace kestrune::test {
namespace {

// Every shown window of the application.
QStringList windowsOf(qint64 pid) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(pid)})
        .split('\n', Qt::SkipEmptyParts);
}

// Every shown window of the application with this exact title.
QStringList windowsNamed(qint64 pid, const QString& title) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                '^' + title + '$'})
        .split('\n', Qt::SkipEmptyParts);
}

// A unit at 6 wpm, the slow keying of these tests: a busy machine's jitter splits no letter.
constexpr double slowUnit = 1.2 / 6;

// xdotool keying letters of dits on the straight key (Right Alt) at 6 wpm, each count a letter.
std::pair<QString, QStringList> slowDits(const std::vector<int>& letters) {
    const auto seconds = [](double value) { return QString::number(value, 'f', 3); };
    QStringList words;
    for (const int count : letters) {
        for (int i = 0; i < count; ++i) {
            words << QStringLiteral("keydown") << QStringLiteral("Alt_R") << QStringLiteral("sleep")
                  << seconds(slowUnit) << QStringLiteral("keyup") << QStringLiteral("Alt_R")
                  << QStringLiteral("sleep") << seconds(slowUnit);
        }
        words << QStringLiteral("sleep") << seconds(2 * slowUnit);
    }
    return timedXdotool(words);
}

// Type Anywhere on, keyed slowly on the straight key, so that a busy machine's jitter splits no
// letter.
constexpr char slowAnywhereSettings[] =
    R"({"version": 1, "instrument": {"timing": {"wpm": 6}, "keying": {"straight": {}}},
        "anywhere": {"enabled": true, "showInMenuBar": false}})";
// The Type Anywhere and keying logs, and the application's own lines (its threads), on for a run.
constexpr char anywhereLogs[] = "com.vantorel.kestrune.anywhere.debug=true\n"
                                "com.vantorel.kestrune.keying.debug=true\n"
                                "com.vantorel.kestrune.app.info=true";

// The receiving application, in a process of its own: it comes to the front with its field
// focused and says what it holds.
struct Receiver {
    QProcess process;
    QByteArray said;

    // False when it did not say it is ready within the patience.
    bool start() {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KESTRUNE_ANYWHERE_RECEIVER),
                      {QStringLiteral("-platform"), QStringLiteral("xcb")});
        return waitUntil([&] { return saidNow().contains("ready\n"); }, patience);
    }
    const QByteArray& saidNow() {
        process.waitForReadyRead(10);
        said += process.readAllStandardOutput();
        return said;
    }
    ~Receiver() {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Sets the X focus to PointerRoot, as a desktop whose focus follows the pointer does; true once
// the server has taken it.
bool focusFollowsPointer() {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const bool connected = !xcb_connection_has_error(x);
    if (connected) {
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }
    xcb_disconnect(x);
    return connected;
}

// Waits until `area` of the screen has come to rest, serving the tray meanwhile.
bool stillWithTray(TestTray& tray, const QRect& area) {
    QImage last = LaunchTest::screenPart(QRect(), area);
    return waitUntil(
        [&] {
            tray.poll();
            QImage now = LaunchTest::screenPart(QRect(), area);
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        patience);
}

// The shown main window of the application; none while it is closed. The tray's own icon window
// may carry the application's name too: the main window is the large one.
std::optional<QString> mainWindowBesideTheTray(qint64 pid) {
    for (const QString& id : windowsNamed(pid, QStringLiteral("Kestrune"))) {
        if (LaunchTest::windowFrame(id).width() > 200) {
            return id;
        }
    }
    return std::nullopt;
}

// Where the tray item's menu opens, at the pointer on the item.
const QRect trayMenu(0, 0, 300, 260);
// The rows of its entries, from the menu's top: Open Kestrune, and Quit Kestrune last.
constexpr int openEntry = 45;
constexpr int quitEntry = 91;

// Clicks the tray item and waits for its menu to open and come to rest; false when it did not
// open.
bool openTrayMenu(TestTray& tray) {
    const QPoint icon = QRect(0, 0, TestTray::iconSide, TestTray::iconSide).center();
    const QImage before = LaunchTest::screenPart(QRect(), trayMenu);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(icon.x()),
         QString::number(icon.y()), QStringLiteral("click"), QStringLiteral("1")});
    if (!waitUntil(
            [&] {
                tray.poll();
                return LaunchTest::screenPart(QRect(), trayMenu) != before;
            },
            patience)) {
        return false;
    }
    stillWithTray(tray, trayMenu);
    return true;
}

// Clicks the entry of the open tray menu at row `y`.
void clickTrayEntry(int y) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("80"),
         QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

TEST_F(LaunchTest, TypeAnywhereSwitchedOnInItsTabExplainsWhatTheSessionLacks) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    // A session that says it is Wayland's: Type Anywhere cannot act there. The window itself
    // still draws on the test's X server.
    QProcessEnvironment env = environment(pulse.address());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const std::optional<QString> window = startShown(env, QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    drawn(*window);

    // The settings from the menu's shortcut, then the Type Anywhere tab right of General.
    focus(*window);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    settled(*settings);
    const QRect general = windowFrame(*settings);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
         *settings, QString::number(general.width() / 2 + 43), QStringLiteral("29"),
         QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil(
        [&] {
            return !windowsNamed(application.processId(), QStringLiteral("Type Anywhere"))
                        .isEmpty();
        },
        patience))
        << "the Type Anywhere tab did not show";
    settled(*settings);
    const QRect tab = windowFrame(*settings);
    EXPECT_EQ(tab.width(), 500);
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        windowPicture(*settings).save(QDir(shots).filePath(QStringLiteral("anywhere-tab.png")));
    }

    // The switch is the first row under the picture of the pill.
    const int switchX = 500 - 20 - 10 - 16;
    const int switchY = 58 + 20 + 102 + 19;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
         *settings, QString::number(switchX), QString::number(switchY), QStringLiteral("click"),
         QStringLiteral("1")});

    // The session offers Type Anywhere nothing: the permission window opens to say so.
    QString permission;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& id :
                 windowsNamed(application.processId(), QStringLiteral("Type Anywhere"))) {
                if (id != *settings) {
                    permission = id;
                }
            }
            return !permission.isEmpty();
        },
        patience))
        << "no permission window";
    settled(permission);
    EXPECT_EQ(windowFrame(permission).width(), 460);
    if (!shots.isEmpty()) {
        windowPicture(permission)
            .save(QDir(shots).filePath(QStringLiteral("anywhere-permission.png")));
    }

    QByteArray stored;
    ASSERT_TRUE(waitUntil(
        [&] {
            stored = readData(QStringLiteral("settings.json"));
            return stored.contains("\"enabled\": true");
        },
        patience))
        << stored.toStdString();

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// On a desktop with a tray the item shows from the start; with Type Anywhere off, closing the
// main window, the last, quits all the same: nothing keeps the process.
TEST_F(LaunchTest, TypeAnywhereOffLetsTheLastWindowClosedQuitWithATrayShown) {
    TestTray tray;
    ASSERT_TRUE(tray.ready()) << "no tray of our own";
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startShown(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    ASSERT_TRUE(waitUntil([&] { return tray.poll().has_value(); }, patience))
        << "the tray item never asked to be docked";
    drawn(*window);

    tray.askToClose(window->toULong());
    ASSERT_TRUE(waitUntil(
        [&] {
            tray.poll();
            return application.state() == QProcess::NotRunning;
        },
        patience))
        << "closing the last window left the application running";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

// On a desktop with a tray the item shows from the start, its menu opens on a click, closing the
// main window while Type Anywhere is on leaves the application running there, and the menu
// shows the window again and quits.
TEST_F(LaunchTest, TypeAnywhereTrayItemKeepsTheApplicationReachableAndQuitsIt) {
    TestTray tray;
    ASSERT_TRUE(tray.ready()) << "no tray of our own";
    const QRect icon(0, 0, TestTray::iconSide, TestTray::iconSide);
    const QImage bareTray = screenPart(QRect(), icon);
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    writeData(QStringLiteral("settings.json"), R"({"version": 1, "anywhere": {"enabled": true}})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startShown(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    ASSERT_TRUE(waitUntil([&] { return tray.poll().has_value(); }, patience))
        << "the tray item never asked to be docked";
    // Docked and drawn: the icon's picture changed from the bare tray and came to rest.
    waitUntil(
        [&] {
            tray.poll();
            return screenPart(QRect(), icon) != bareTray;
        },
        patience);
    stillWithTray(tray, icon);

    // Closing the main window while Type Anywhere is on leaves the application in the tray.
    tray.askToClose(window->toULong());
    const auto mainShown = [&] {
        return mainWindowBesideTheTray(application.processId()).has_value();
    };
    ASSERT_TRUE(waitUntil([&] { return !mainShown(); }, patience))
        << "the main window did not close";
    waitUntil([&] { return tray.poll(), false; }, 1.5);
    ASSERT_EQ(application.state(), QProcess::Running) << "closing the window quit";

    // A click on the item opens its menu at the pointer.
    ASSERT_TRUE(openTrayMenu(tray)) << "the tray item's menu did not open";
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        screenPart(QRect(), trayMenu)
            .save(QDir(shots).filePath(QStringLiteral("anywhere-tray-menu.png")));
    }

    // "Open Kestrune", clicked where it lies, brings the main window back.
    clickTrayEntry(openEntry);
    EXPECT_TRUE(waitUntil(mainShown, patience)) << "Open Kestrune did not show the main window";

    // Its last entry quits.
    ASSERT_TRUE(openTrayMenu(tray)) << "the tray item's menu did not open again";
    clickTrayEntry(quitEntry);
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
        << "Quit Kestrune did not quit";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
}

// Brought back by the tray's Open after it was closed, the main window is a new X window; Space
// keys in it as in the first.
TEST_F(LaunchTest, TypeAnywhereTraysOpenBringsBackAWindowWhoseKeysKey) {
    TestTray tray;
    ASSERT_TRUE(tray.ready()) << "no tray of our own";
    writeData(QStringLiteral("progress.json"),
              R"({"onboardingDone": true, "handUnit": 0.1, "version": 1})");
    writeData(QStringLiteral("settings.json"),
              R"({"version": 1, "instrument": {"timing": {"wpm": 20, "effectiveWPM": 20},
                                                "keying": {"straight": {}}},
                  "anywhere": {"enabled": true}})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    ASSERT_TRUE(waitUntil([&] { return tray.poll().has_value(); }, patience))
        << "the tray item never asked to be docked";

    tray.askToClose(window->toULong());
    ASSERT_TRUE(waitUntil(
        [&] {
            tray.poll();
            return !mainWindowBesideTheTray(application.processId());
        },
        patience))
        << "the main window did not close";
    ASSERT_TRUE(openTrayMenu(tray)) << "the tray item's menu did not open";
    clickTrayEntry(openEntry);
    std::optional<QString> back;
    ASSERT_TRUE(waitUntil(
        [&] {
            back = mainWindowBesideTheTray(application.processId());
            return back.has_value();
        },
        patience))
        << "Open Kestrune did not show the main window";
    EXPECT_TRUE(focusedForTheKeyThread(*back))
        << "no key thread reads the keys of the window brought back";
    readAppLog();
    const qsizetype keyedFrom = appLog.size();
    pressSpace({0.06}, 0);
    EXPECT_TRUE(waitForLog("letter E .", patience)) << "Space read nothing";
    readAppLog();
    EXPECT_FALSE(appLog.mid(keyedFrom).contains("a key of another window went by"))
        << "the window brought back was taken for another";
}

// Holding Right Alt and keying "HI" the moment another application has taken the focus types it
// there, from the first edge; the pill shows while keying, and the other application keeps the
// focus. Keyed the moment our own window has the focus again, nothing is typed. The keying log,
// on for the run, names neither the letters nor the keys.
TEST_F(LaunchTest, TypeAnywhereTypesKeyedMorseIntoTheApplicationInFrontWithThePillShown) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    writeData(QStringLiteral("settings.json"), slowAnywhereSettings);
    ASSERT_NO_FATAL_FAILURE(startPulse());
    QProcessEnvironment env = environment(pulse.address());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(anywhereLogs));
    application.setProcessEnvironment(env);
    application.setProcessChannelMode(QProcess::SeparateChannels);
    application.start(executable, {});
    QByteArray logged;
    const auto loggedNow = [&] {
        const QByteArray more = application.readAllStandardError();
        std::cerr << more.toStdString();
        logged += more;
        return logged;
    };
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    // The key thread listens once it has seen the window; the page has loaded once it is drawn.
    ASSERT_TRUE(waitUntil([&] { return loggedNow().contains("key thread: "); }, patience))
        << "the key thread said nothing";
    drawn(*window);

    // The receiver comes to the front with its field focused, and says what it holds.
    Receiver receiver;
    QByteArray& said = receiver.said;
    const auto saidNow = [&] { return receiver.saidNow(); };
    ASSERT_TRUE(receiver.start()) << "the receiver did not come to the front: "
                                  << said.toStdString();
    // No wait for the desktop to tell the application that it left the front: keyed at once.
    const QString focused =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
    const QStringList before = windowsOf(application.processId());

    // H (four dits) and I (two), at 6 wpm on the straight key.
    const auto dits = [](const std::vector<int>& letters) { return slowDits(letters); };
    QProcess keying;
    const auto [program, arguments] = dits({4, 2});
    keying.start(program, arguments);
    // The pill: a window of the application's own that comes while keying.
    bool pillShown = false;
    const bool typed = waitUntil(
        [&] {
            if (!pillShown) {
                const QStringList now = windowsOf(application.processId());
                pillShown = std::any_of(now.begin(), now.end(),
                                        [&](const QString& id) { return !before.contains(id); });
            }
            loggedNow();
            return saidNow().contains("text:Hi\n");
        },
        patience);
    keying.waitForFinished(10000);
    EXPECT_TRUE(typed) << said.toStdString();
    EXPECT_TRUE(pillShown) << "no pill while keying";
    EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(), focused)
        << "the focus left the receiver";
    // Nothing typed twice.
    EXPECT_EQ(said.count("text:Hi\n"), 1) << said.toStdString();

    // Our own window takes the focus, and an E is keyed at once: typed nowhere.
    // A fixed pause, kept: it also spaces the E below from "Hi", which the "Hi I" typed at the
    // end depends on, and the log says nothing that marks that point.
    waitUntil([&] { return loggedNow(), false; }, 0.5);
    // The word gap after "Hi" types its space (a third post); on a busy machine it can come
    // after the pause, and must not be counted against our own window.
    EXPECT_TRUE(waitUntil([&] { return loggedNow().count("Type Anywhere typed") >= 3; }, patience))
        << "no space typed after Hi";
    const qsizetype typedBefore = loggedNow().count("Type Anywhere typed");
    focus(*window);
    QProcess ownKeying;
    const auto [ownProgram, ownArguments] = dits({1});
    ownKeying.start(ownProgram, ownArguments);
    ownKeying.waitForFinished(10000);
    waitUntil([&] { return loggedNow(), false; }, 8 * slowUnit);
    EXPECT_EQ(loggedNow().count("Type Anywhere typed"), typedBefore)
        << "a letter was typed into our own window";

    // The receiver takes the focus back, and an I is keyed at once, well before the desktop can
    // tell the application that it left the front: its first dit counts.
    focus(focused);
    QProcess backKeying;
    const auto [backProgram, backArguments] = dits({2});
    backKeying.start(backProgram, backArguments);
    EXPECT_TRUE(waitUntil(
        [&] {
            loggedNow();
            return saidNow().contains("text:Hi I\n");
        },
        patience))
        << said.toStdString();
    backKeying.waitForFinished(10000);

    // The log knows that three letters were read and typed, and says none of them, nor any key
    // of the other application.
    EXPECT_TRUE(waitUntil(
        [&] { return loggedNow().contains("Type Anywhere read a letter (3 so far)"); }, patience));
    const QByteArray log = loggedNow();
    EXPECT_TRUE(log.contains("Type Anywhere typed")) << log.toStdString();
    for (const QByteArray& line : log.split('\n')) {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("letter [A-Z?]|key \\d+ down while"))
                         .match(QString::fromUtf8(line))
                         .hasMatch())
            << line.toStdString();
    }

    receiver.process.kill();
    receiver.process.waitForFinished(5000);
    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// With the X input focus at PointerRoot (no window manager, or focus following the mouse), the keys
// go to the window under the pointer: keyed over Write's message, nothing is typed there; keyed
// over another application, the letter is typed there. Both Type Anywhere threads say in the log
// what priority they were given.
TEST_F(LaunchTest, TypeAnywhereTypesNothingIntoOurOwnWindowUnderThePointer) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    writeData(QStringLiteral("settings.json"), slowAnywhereSettings);
    ASSERT_NO_FATAL_FAILURE(startPulse());
    QProcessEnvironment env = environment(pulse.address());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(anywhereLogs));
    const std::optional<QString> window = startShown(env, QProcess::SeparateChannels);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    drawn(*window);
    focus(*window);
    ASSERT_TRUE(waitForLog("key thread: the window has the focus", patience));
    // Write, with a message of its own.
    openPillar(*window, -16);
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("80"), QStringLiteral("abc")});
    QString message;
    ASSERT_TRUE(waitUntil(
        [&] {
            message = copiedText(*window);
            return message.compare(QStringLiteral("abc"), Qt::CaseInsensitive) == 0;
        },
        patience))
        << message.toStdString();
    const std::optional<QRect> sheet = messageSheet(windowPicture(*window));
    ASSERT_TRUE(sheet) << "no message sheet";

    // Another application, whose window is taken to the front.
    Receiver receiver;
    ASSERT_TRUE(receiver.start()) << "the receiver did not start: " << receiver.said.toStdString();
    const QStringList receiverWindows = windowsOf(receiver.process.processId());
    ASSERT_FALSE(receiverWindows.isEmpty());

    // The focus follows the pointer from now on, which rests on Write's message.
    ASSERT_TRUE(focusFollowsPointer());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), *window,
         QString::number(sheet->center().x()), QString::number(sheet->center().y())});
    readAppLog();
    const qsizetype pointerRootFrom = appLog.size();

    // An E keyed over our own message.
    QProcess ownKeying;
    const auto [ownProgram, ownArguments] = slowDits({1});
    ownKeying.start(ownProgram, ownArguments);
    ownKeying.waitForFinished(10000);

    // An I keyed over the receiver: typed there, after anything the E would have typed.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
         receiverWindows.front(), QStringLiteral("150"), QStringLiteral("30")});
    QProcess otherKeying;
    const auto [otherProgram, otherArguments] = slowDits({2});
    otherKeying.start(otherProgram, otherArguments);
    EXPECT_TRUE(waitUntil([&] { return receiver.saidNow().contains("text:I\n"); }, patience))
        << receiver.said.toStdString();
    otherKeying.waitForFinished(10000);
    EXPECT_FALSE(receiver.said.contains("E")) << receiver.said.toStdString();

    // Once the I's post is logged: the E was never keyed, the I the only letter read.
    EXPECT_TRUE(
        waitUntil([&] { return readAppLog(), appLog.contains("Type Anywhere typed"); }, patience));
    EXPECT_EQ(appLog.count("Type Anywhere read a letter"), 1) << appLog.toStdString();
    // The word gap after the I types a space there, which keys nothing here: what Type Anywhere
    // types goes to the window under the pointer, not ours.
    EXPECT_TRUE(
        waitUntil([&] { return readAppLog(), appLog.count("Type Anywhere typed") >= 2; }, patience))
        << "no space typed after the I";
    EXPECT_FALSE(appLog.mid(pointerRootFrom).contains("from the key thread"))
        << appLog.mid(pointerRootFrom).toStdString();
    focus(*window);
    EXPECT_EQ(copiedText(*window).compare(QStringLiteral("abc"), Qt::CaseInsensitive), 0)
        << "typed into our own message: " << copiedText(*window).toStdString();

    // Each Type Anywhere thread asked for real-time priority, as the main instrument's do.
    for (const QByteArray thread : {"Type Anywhere keyer thread: ", "Type Anywhere tap thread: "}) {
        EXPECT_TRUE(waitUntil([&] { return readAppLog(), appLog.contains(thread); }, patience))
            << thread.toStdString();
    }

    receiver.process.kill();
    receiver.process.waitForFinished(5000);
    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

// With no window manager the X focus follows the pointer (PointerRoot), and no focus event comes
// as the pointer moves. A key is the main window's only while the pointer is over it: Space typed
// over another application goes there and keys nothing here, neither on the key thread nor into
// Write's message; back over our window it keys.
TEST_F(LaunchTest, UnderPointerRootTheKeysOfAnotherApplicationNeverKeyTheInstrument) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window with the focus; exit code " << application.exitCode();
    openPillar(*window, -16); // Write
    const QRect frame = windowFrame(*window);

    // Another application, which takes the focus.
    Receiver receiver;
    ASSERT_TRUE(receiver.start()) << "the receiver did not start: " << receiver.said.toStdString();
    const QStringList receiverWindows = windowsOf(receiver.process.processId());
    ASSERT_FALSE(receiverWindows.isEmpty());

    // The focus follows the pointer from now on; the pointer rests on our window first, where
    // the window hears that the focus came with it.
    const auto pointerOver = [](const QString& over, QPoint at) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             over, QString::number(at.x()), QString::number(at.y())});
    };
    pointerOver(*window, QPoint(frame.width() / 2, frame.height() / 2));
    ASSERT_TRUE(focusFollowsPointer());
    // A dah on Space.
    const auto dah = [] {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
             QStringLiteral("0.5"), QStringLiteral("keyup"), QStringLiteral("space")});
    };

    // Over the receiver: the Space is typed there, and the key thread lets it go by.
    pointerOver(receiverWindows.front(), QPoint(150, 30));
    readAppLog();
    const qsizetype before = appLog.size();
    dah();
    EXPECT_TRUE(waitUntil([&] { return receiver.saidNow().contains("text: \n"); }, patience))
        << "the Space did not reach the receiver: " << receiver.said.toStdString();
    EXPECT_TRUE(waitForLog("key thread: a key of another window went by", patience));
    readAppLog();
    EXPECT_FALSE(appLog.mid(before).contains("from the key thread"))
        << "keyed from another application: " << appLog.mid(before).toStdString();

    // Back over our window: the Space keys a T there.
    pointerOver(*window, QPoint(frame.width() / 2, frame.height() / 2));
    dah();
    EXPECT_TRUE(waitForLog("from the key thread", patience))
        << "Space over our window keyed nothing";
    EXPECT_TRUE(waitForLog("letter T", patience));
    // One letter in Write's message: none from the Space typed over the receiver.
    focus(*window);
    QString message;
    EXPECT_TRUE(waitUntil(
        [&] {
            message = copiedText(*window).trimmed();
            return !message.isEmpty();
        },
        patience));
    EXPECT_EQ(message, QStringLiteral("T"));

    receiver.process.kill();
    receiver.process.waitForFinished(5000);
    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace kestrune::test
