// How the application ends, as a desktop ends it: a quit by any road while a video is being made,
// the last window closed with Type Anywhere on or off, and a data folder that cannot be used.

#include "LaunchFixture.h"
#include "TestDesktop.h"
#include "TestTray.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace kestrune::test {
namespace {

// Every file under a folder, at any depth.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator each(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (each.hasNext()) {
        files.append(each.next());
    }
    return files;
}

// The roads a user or the session takes to quit; `barrage` is SIGTERM followed by more signals
// all through the quit, `kill` a SIGKILL that leaves the share to the next start.
enum class Road { terminate, interrupt, controlQ, tray, barrage, kill };

// A road, and the desktop it is taken on (with none, the X focus is where the test sets it).
struct QuitCase {
    Road road;
    Desktop desktop;
};

// What the signals after the first met: how many found the process still there, and when the
// last of those was sent after the first.
struct Barrage {
    int landed = 0;
    qint64 lastMs = 0;
};

// SIGTERM, then SIGTERM and SIGINT by turns every 20 ms until the process has ended, as a user
// who presses Ctrl+C again and again or a session that ends it twice: one lands in each part of
// the quit, the teardown's last steps included. Sent through a pidfd, so that none reaches a
// process that took the number after it. None when it did not end within `seconds`.
std::optional<Barrage> signalThroughout(qint64 pid, double seconds) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (process < 0) {
        return std::nullopt;
    }
    const auto send = [process](int signal) {
        return ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0) == 0;
    };
    Barrage barrage;
    QElapsedTimer since;
    since.start();
    bool ended = !send(SIGTERM);
    for (int k = 0; !ended && since.elapsed() < static_cast<qint64>(seconds * 1000); ++k) {
        pollfd exited{process, POLLIN, 0};
        ended = ::poll(&exited, 1, 20) > 0;
        if (!ended && send(k % 2 == 0 ? SIGTERM : SIGINT)) {
            ++barrage.landed;
            barrage.lastMs = since.elapsed();
        }
    }
    ::close(process);
    return ended ? std::optional<Barrage>(barrage) : std::nullopt;
}

std::string caseName(const QuitCase& c) {
    const char* road = "";
    switch (c.road) {
    case Road::terminate:
        road = "SIGTERM";
        break;
    case Road::interrupt:
        road = "SIGINT";
        break;
    case Road::controlQ:
        road = "CtrlQ";
        break;
    case Road::tray:
        road = "TrayQuit";
        break;
    case Road::barrage:
        road = "SIGTERMThenSignalsThroughout";
        break;
    case Road::kill:
        road = "SIGKILLThenAStart";
        break;
    }
    const char* desktop = c.desktop == Desktop::bare      ? ""
                          : c.desktop == Desktop::openbox ? "UnderOpenbox"
                                                          : "UnderOpenboxComposited";
    return std::string(road) + desktop;
}

// Every shown window of a process at any depth: a window manager's frame holds its windows.
QStringList windowsOf(qint64 pid) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(pid), QStringLiteral("")})
        .split(u'\n', Qt::SkipEmptyParts);
}

class QuitDuringAVideo : public LaunchTest, public ::testing::WithParamInterface<QuitCase> {};

// Write ▸ "SOS TEST" ▸ File ▸ Share ▸ Square Video; while the video is being made, one quit:
// the process ends at once with 0, the share's partial file is gone, and the draft and the
// learning record are on disk.
TEST_P(QuitDuringAVideo, CancelsTheVideoRemovesItsFilesAndExitsOnce) {
    const QuitCase road = GetParam();
    const std::optional<TestDesktop> desktop = startDesktop(road.desktop);
    ASSERT_TRUE(cameUp(desktop));
    std::optional<TestTray> tray;
    if (road.road == Road::tray) {
        tray.emplace();
        ASSERT_TRUE(tray->ready()) << "no tray of our own";
    }
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    if (tray) {
        ASSERT_TRUE(waitUntil([&] { return tray->poll().has_value(); }, patience))
            << "the tray item never asked to be docked";
    }
    // Write is the middle pillar of the toolbar, a little left of the centre.
    openPillar(*window, -16);
    {
        const QRect whole(QPoint(0, 0), windowFrame(*window).size());
        const QImage empty = screenPart(windowFrame(*window), whole);
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("60"), QStringLiteral("SOS TEST")});
        changedThenStill(windowFrame(*window), whole, empty);
    }

    // File ▸ Share ▸ Square Video, by the menus' mnemonics, each once its menu shows.
    const QStringList before = windowsOf(application.processId());
    ASSERT_TRUE(focused(*window));
    QStringList shown = visibleWindows();
    for (const QString& key : {QStringLiteral("F10"), QStringLiteral("s")}) {
        keys({key});
        const std::optional<QString> menu = newWindow(shown);
        ASSERT_TRUE(menu) << "no menu after " << key.toStdString();
        settled(*menu);
        shown.append(*menu);
    }
    keys({QStringLiteral("s")});
    std::optional<QString> sheet;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& id : windowsOf(application.processId())) {
                if (!before.contains(id) &&
                    run(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                        .contains(QStringLiteral("DIALOG"))) {
                    sheet = id;
                    return true;
                }
            }
            return false;
        },
        patience))
        << "no progress sheet: the video did not start";
    // The video is under way once its file is begun in the share folder.
    const QString shares = home.filePath(QStringLiteral("cache/Kestrune-Share"));
    const auto begun = [&] {
        return std::ranges::any_of(filesUnder(shares), [](const QString& file) {
            return file.endsWith(QStringLiteral(".partial.mp4"));
        });
    };
    ASSERT_TRUE(waitUntil(begun, 2 * patience)) << "the video never began its file";

    QElapsedTimer quitting;
    quitting.start();
    switch (road.road) {
    case Road::barrage: {
        const std::optional<Barrage> barrage = signalThroughout(application.processId(), patience);
        ASSERT_TRUE(barrage) << "the signals did not end the application";
        std::cerr << "signals after the first that found it running: " << barrage->landed
                  << ", the last " << barrage->lastMs << " ms after the first\n";
        EXPECT_GT(barrage->landed, 0) << "no signal came during the quit";
        break;
    }
    case Road::kill: {
        // Nothing runs at a SIGKILL: the video's partial file stays until the next start, which
        // removes it at once, since no running instance holds its folder.
        ::kill(static_cast<pid_t>(application.processId()), SIGKILL);
        ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)));
        EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(begun()) << "the killed video left no partial file";
        const std::optional<QString> again = startShown(QProcess::SeparateChannels);
        ASSERT_TRUE(again) << "no window after the kill";
        EXPECT_TRUE(waitUntil([&] { return filesUnder(shares).isEmpty(); }, patience))
            << "the start left the killed video's files: "
            << filesUnder(shares).join(u' ').toStdString();
        EXPECT_EQ(terminate(), 0);
        return;
    }
    case Road::terminate:
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        break;
    case Road::interrupt:
        ::kill(static_cast<pid_t>(application.processId()), SIGINT);
        break;
    case Road::controlQ:
        // The sheet takes the focus as it shows, with a window manager or without one: Ctrl+Q
        // is pressed where a user presses it.
        ASSERT_TRUE(waitUntil(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == *sheet;
            },
            patience))
            << "the sheet never took the focus";
        quitting.restart();
        keys({QStringLiteral("ctrl+q")});
        break;
    case Road::tray: {
        // A click on the item opens its menu; Up from none takes its last entry, Quit Kestrune.
        const QRect icon(0, 0, TestTray::iconSide, TestTray::iconSide);
        const QRect area(0, 0, 300, 260);
        const QImage closed = screenPart(QRect(), area);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"),
             QString::number(icon.center().x()), QString::number(icon.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil(
            [&] {
                tray->poll();
                return screenPart(QRect(), area) != closed;
            },
            patience))
            << "the tray item's menu did not open";
        stillOnScreen(QRect(), area);
        quitting.restart();
        keys({QStringLiteral("Up"), QStringLiteral("Return")});
        break;
    }
    }
    // One request is enough: the bound is what a busy machine needs to end the process, far
    // below the wait for a second request the fault made.
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
        << caseName(road) << " did not end the application";
    std::cerr << caseName(road) << " ended the application in " << quitting.elapsed() << " ms\n";
    readAppLog();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_EQ(appLog.count("quitting"), 1) << "the quit ran other than once";
    EXPECT_EQ(filesUnder(shares), QStringList()) << "the share left its files";
    EXPECT_TRUE(readData(QStringLiteral("draft.json")).contains("SOS TEST"))
        << readData(QStringLiteral("draft.json")).toStdString();
    EXPECT_TRUE(readData(QStringLiteral("progress.json")).contains("\"onboardingDone\": true"))
        << readData(QStringLiteral("progress.json")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, QuitDuringAVideo,
    ::testing::Values(QuitCase{Road::terminate, Desktop::bare},
                      QuitCase{Road::interrupt, Desktop::bare},
                      QuitCase{Road::controlQ, Desktop::bare}, QuitCase{Road::tray, Desktop::bare},
                      QuitCase{Road::controlQ, Desktop::openbox},
                      QuitCase{Road::terminate, Desktop::composited},
                      QuitCase{Road::barrage, Desktop::bare}, QuitCase{Road::kill, Desktop::bare}),
    [](const ::testing::TestParamInfo<QuitCase>& c) { return caseName(c.param); });

// At rest, SIGTERM and then more signals all through the quit: it ends once, with 0.
TEST_F(LaunchTest, SignalsAllThroughTheQuitAtRestEndItOnceWithZero) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const std::optional<Barrage> barrage = signalThroughout(application.processId(), patience);
    ASSERT_TRUE(barrage) << "the signals did not end the application";
    std::cerr << "signals after the first that found it running: " << barrage->landed
              << ", the last " << barrage->lastMs << " ms after the first\n";
    ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)));
    readAppLog();
    EXPECT_GT(barrage->landed, 0) << "no signal came during the quit";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_EQ(appLog.count("quitting"), 1) << "the quit ran other than once";
}

// Closing the last window under a window manager and without a tray: with Type Anywhere on the
// process lives on, and starting Kestrune again brings the window back; with it off, closing
// quits.
TEST_F(LaunchTest, ClosingTheLastWindowKeepsTypeAnywhereOnWithoutATrayAndQuitsWhenItIsOff) {
    ASSERT_NO_FATAL_FAILURE(startPulse());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "Type Anywhere on" : "Type Anywhere off");
        TestDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << desktop.problem();
        writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
        writeData(QStringLiteral("settings.json"),
                  on ? R"({"version": 1, "anywhere": {"enabled": true, "showInMenuBar": true}})"
                     : R"({"version": 1, "anywhere": {"enabled": false}})");
        const std::optional<QString> window = startShown(QProcess::ForwardedErrorChannel);
        ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
        drawn(*window);

        askToClose(*window);
        if (!on) {
            ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
                << "closing the last window left the application running";
            EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(application.exitCode(), 0);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !mainWindowShown(); }, patience))
            << "the main window did not close";
        // A fixed pause, kept: the fact is that the process does not end.
        EXPECT_FALSE(application.waitForFinished(1500)) << "closing the window quit";

        // Started again, from a menu or a terminal: the window comes back and the start ends.
        ASSERT_TRUE(startAgain());
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitUntil([&] { return mainWindowShown(); }, patience))
            << "starting again did not bring the window back";
        const std::optional<int> status = terminate();
        ASSERT_TRUE(status) << "SIGTERM did not end the application";
        EXPECT_EQ(*status, 0);
    }
}

// A data folder that cannot be used at all, even by root: a file in its place, or a file where
// the folder above it should be. The dialog shows, saying so, and its default, Quit, ends the
// start with 1 and the line on standard error.
TEST_F(LaunchTest, AFolderThatCannotBeUsedIsToldInADialogWhoseQuitEndsTheStart) {
    const QString data = home.filePath(QStringLiteral("data"));
    const struct {
        const char* name;
        QString blocked; // the file put in the way
    } cases[] = {
        {"a file in its place", dataFolder},
        {"a file above it", data},
    };
    ASSERT_NO_FATAL_FAILURE(startPulse());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(data).removeRecursively() || QFile::remove(data));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.blocked).path()));
        {
            QFile file(c.blocked);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a folder\n");
        }
        appLog.clear();
        appLogMark = 0;
        const std::optional<QString> dialog = startShown(QProcess::SeparateChannels);
        ASSERT_TRUE(dialog) << "no dialog; exit code " << application.exitCode() << " "
                            << application.readAllStandardError().toStdString();
        ASSERT_TRUE(waitForLog("data folder dialog: Kestrune can\u2019t use its data folder. "
                               "This folder can\u2019t be used: Not a directory.",
                               patience));
        // At rest, with the focus: a key pressed sooner may come before the dialog takes keys.
        settled(*dialog);
        ASSERT_TRUE(focused(*dialog));
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (!shots.isEmpty() && c.blocked == dataFolder) {
            windowPicture(*dialog).save(
                QDir(shots).filePath(QStringLiteral("data-folder-unusable.png")));
        }
        EXPECT_EQ(application.state(), QProcess::Running) << "the start ended under the dialog";

        // Return takes the default, Quit.
        keys({QStringLiteral("Return")});
        ASSERT_TRUE(application.waitForFinished(static_cast<int>(patience * 1000)))
            << "Quit did not end the start";
        readAppLog();
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 1);
        EXPECT_TRUE(appLog.contains(QStringLiteral("Kestrune cannot start: the data folder %1 "
                                                   "cannot be made (Not a directory).")
                                        .arg(dataFolder)
                                        .toUtf8()))
            << appLog.toStdString();
    }
}

} // namespace
} // namespace kestrune::test
