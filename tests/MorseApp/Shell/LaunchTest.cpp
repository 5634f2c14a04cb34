#include "MorseApp/Shell/ExportCheckRun.h"
#include "MorseApp/Shell/KestruneApp.h"
#include "MorseApp/Shell/LaunchOptions.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"
#include "Support/ShellPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env;
    for (const auto& [name, value] : vars) {
        env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return env;
}

TEST(KestruneApp, TheWayIsChosenOnceInOrderAndOnlyByExactlyOne) {
    using Way = KestruneApp::Way;
    struct Case {
        QProcessEnvironment env;
        Way want;
    };
    const Case cases[] = {
        {environment({}), Way::application},
        {environment({{"KESTRUNE_SELFTEST", "1"}}), Way::selfTest},
        {environment({{"KESTRUNE_EXPORT_CHECK", "1"}}), Way::exportCheck},
        {environment({{"KESTRUNE_SELFTEST", "1"}, {"KESTRUNE_EXPORT_CHECK", "1"}}), Way::selfTest},
        {environment({{"KESTRUNE_SELFTEST", "true"}, {"KESTRUNE_EXPORT_CHECK", "1"}}),
         Way::exportCheck},
        {environment({{"KESTRUNE_SELFTEST", "yes"}}), Way::application},
        {environment({{"KESTRUNE_SELFTEST", "01"}}), Way::application},
        {environment({{"KESTRUNE_SELFTEST", ""}}), Way::application},
        {environment({{"KESTRUNE_EXPORT_CHECK", " 1"}}), Way::application},
        {environment({{"KESTRUNE_EXPORT_CHECK", ""}}), Way::application},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KestruneApp::choose(c.env), c.want)
            << c.env.toStringList().join(u' ').toStdString();
    }
}

TEST(LaunchOptions, TheStandardLaunchHasOnlyItsTwoSwitches) {
    const LaunchOptions plain = LaunchOptions::standard(environment({}));
    EXPECT_EQ(plain, LaunchOptions{});
    EXPECT_FALSE(plain.harnessPlace());
    EXPECT_FALSE(plain.harnessWriteMode());
    EXPECT_TRUE(plain.harnessHooks().isEmpty());

    const LaunchOptions both = LaunchOptions::standard(
        environment({{"KESTRUNE_EXPORT_CHECK", "1"}, {"KESTRUNE_UNDER_TEST", "1"}}));
    LaunchOptions want;
    want.exportCheck = true;
    want.testProcess = true;
    EXPECT_EQ(both, want);
    EXPECT_FALSE(LaunchOptions::isTestProcess(environment({{"KESTRUNE_UNDER_TEST", "0"}})));
    // This suite runs under the test runner.
    EXPECT_TRUE(LaunchOptions::isTestProcess());
    EXPECT_TRUE(LaunchOptions::standard().testProcess);
}

TEST(LaunchOptions, HarnessRunsNameTheirPlaceModeAndHooks) {
    struct Case {
        std::optional<QString> placeName;
        std::optional<Place> place;
        std::optional<WriteMode> mode;
    };
    const Case cases[] = {
        {std::nullopt, Place::makeWrite(), std::nullopt},
        {"home", Place::makeHome(), std::nullopt},
        {"course", Place::makeLearn(LearnTab::course), std::nullopt},
        {"onboarding", Place::makeOnboarding(), std::nullopt},
        {"transcribe", Place::makeTranscribe(), std::nullopt},
        {"library", Place::makeLibrary(), std::nullopt},
        {"write-type", Place::makeWrite(), WriteMode::type},
        {"Home", Place::makeWrite(), std::nullopt},
        {"", Place::makeWrite(), std::nullopt},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        options.walkthrough = true;
        options.placeName = c.placeName;
        EXPECT_EQ(options.harnessPlace(), c.place) << c.placeName.value_or("none").toStdString();
        EXPECT_EQ(options.harnessWriteMode(), c.mode);
        options.walkthrough = false;
        options.triggerCensus = true; // not a harness run by itself
        EXPECT_FALSE(options.harnessPlace());
        EXPECT_FALSE(options.harnessWriteMode());
    }

    LaunchOptions all;
    all.walkthrough = all.silentOnly = all.latencyProbe = all.triggerCensus = true;
    all.settingsDirectory = QStringLiteral("/tmp/x");
    all.placeName = QStringLiteral("home");
    EXPECT_EQ(all.harnessHooks(), (QStringList{"walkthrough", "silent", "latency probe",
                                               "trigger census", "settings folder", "place"}));
}

TEST(ExportCheckRun, TheWatchdogEndsACheckThatNeverFinishes) {
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QStringList printed;
    std::vector<ExportCheckRun::Outcome> outcomes;
    std::function<void(int)> done;
    ExportCheckRun run(
        scheduler.scheduler(), ExportCheckRun::watchdogSeconds,
        [&printed](const QString& line) { printed.append(line); },
        [&outcomes](const ExportCheckRun::Outcome& o) { outcomes.push_back(o); });
    run.start([&done](std::function<void(int)> finish) { done = std::move(finish); });
    scheduler.advance(179.9);
    EXPECT_TRUE(outcomes.empty());
    scheduler.advance(0.1);
    EXPECT_EQ(printed, QStringList{"EXPORT FAILED: the check took longer than 180 s"});
    EXPECT_EQ(outcomes, (std::vector<ExportCheckRun::Outcome>{{1, true}}));
    done(0); // too late: the run is over
    EXPECT_EQ(outcomes.size(), 1U);
}

TEST(ExportCheckRun, ACheckThatFinishesEndsTheRunWithItsStatusAndStopsTheWatchdog) {
    for (const int status : {0, 3}) {
        test::FakeClock clock;
        test::FakeScheduler scheduler(clock);
        QStringList printed;
        std::vector<ExportCheckRun::Outcome> outcomes;
        std::function<void(int)> done;
        ExportCheckRun run(
            scheduler.scheduler(), 180, [&printed](const QString& line) { printed.append(line); },
            [&outcomes](const ExportCheckRun::Outcome& o) { outcomes.push_back(o); });
        run.start([&done](std::function<void(int)> finish) { done = std::move(finish); });
        scheduler.advance(30);
        done(status);
        done(status);
        scheduler.advance(500);
        EXPECT_TRUE(printed.isEmpty());
        EXPECT_EQ(outcomes, (std::vector<ExportCheckRun::Outcome>{{status, false}}));
        EXPECT_EQ(scheduler.pending(), 0U);
    }
}

TEST(KestruneApp, OnlyATestRunnerMayShortenTheWatchdog) {
    LaunchOptions test;
    test.testProcess = true;
    const LaunchOptions user;
    const auto shortened = environment({{"KESTRUNE_EXPORT_WATCHDOG_SECONDS", "2"}});
    EXPECT_EQ(KestruneApp::watchdogSeconds(shortened, test), 2);
    EXPECT_EQ(KestruneApp::watchdogSeconds(shortened, user), 180);
    EXPECT_EQ(KestruneApp::watchdogSeconds(environment({}), test), 180);
    for (const char* bad : {"0", "-1", "1.5", "soon", ""}) {
        EXPECT_EQ(KestruneApp::watchdogSeconds(
                      environment({{"KESTRUNE_EXPORT_WATCHDOG_SECONDS", bad}}), test),
                  180)
            << bad;
    }
}

TEST(KestruneApp, OnlyATestRunnerMayGiveTheExportCheckPageMoreTime) {
    LaunchOptions test;
    test.testProcess = true;
    const LaunchOptions user;
    const auto longer = environment({{"KESTRUNE_EXPORT_PAGE_SECONDS", "90"}});
    EXPECT_EQ(KestruneApp::exportPageSeconds(longer, test, 15), 90);
    EXPECT_EQ(KestruneApp::exportPageSeconds(longer, user, 15), 15);
    EXPECT_EQ(KestruneApp::exportPageSeconds(environment({}), test, 10), 10);
    for (const char* bad : {"0", "-1", "1.5", "soon", ""}) {
        EXPECT_EQ(KestruneApp::exportPageSeconds(
                      environment({{"KESTRUNE_EXPORT_PAGE_SECONDS", bad}}), test, 15),
                  15)
            << bad;
    }
}

// The built program, run as a child process with a bounded wait.
class ProgramTest : public ::testing::Test {
protected:
    // The application's own lines ("launched in", "a second launch asked …"), which a run keeps
    // off standard error unless asked.
    static constexpr const char* appLines = "com.vantorel.kestrune.app.info=true";

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFileInfo(program()).isExecutable()) << program().toStdString();
    }

    static QString program() {
        return QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("../../../bin/kestrune"));
    }

    struct Result {
        int status = -1;
        QString out;
        QString err;
    };

    Result run(std::initializer_list<std::pair<const char*, const char*>> vars,
               std::initializer_list<const char*> removed = {}, const QString& copy = {},
               int patienceMs = 30000) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KESTRUNE_SELFTEST"));
        env.remove(QStringLiteral("KESTRUNE_EXPORT_CHECK"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto& [name, value] : vars) {
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        }
        for (const char* name : removed) {
            env.remove(QString::fromUtf8(name));
        }
        process.setProcessEnvironment(env);
        process.start(copy.isEmpty() ? program() : copy, {});
        const bool ended = process.waitForFinished(patienceMs);
        EXPECT_TRUE(ended) << "the program did not end in time";
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Runs the program as a user would (not as a test runner, so that SIGTERM is handled),
    // waits until it has launched, then sends SIGTERM.
    Result runUntilTerminated() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"KESTRUNE_SELFTEST", "KESTRUNE_EXPORT_CHECK", "KESTRUNE_UNDER_TEST"}) {
            env.remove(QString::fromUtf8(name));
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The web view's sandbox cannot start as root, as these tests run.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(appLines));
        process.setProcessEnvironment(env);
        process.setReadChannel(QProcess::StandardError);
        process.start(program(), {});
        QByteArray err;
        QDeadlineTimer deadline(30000);
        while (!err.contains("launched in") && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        EXPECT_TRUE(err.contains("launched in")) << err.toStdString();
        process.terminate();
        const bool ended = process.waitForFinished(30000);
        EXPECT_TRUE(ended) << "the program did not end after SIGTERM";
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
            return {};
        }
        err += process.readAllStandardError();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(err)};
    }

    QString dataFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("Kestrune")); }

    // The program as a user starts it, with the data and runtime folders of this test; its
    // standard error is read as it comes.
    void startAsUser(QProcess& process, const QStringList& wrapper = {},
                     const std::vector<std::pair<QString, QString>>& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"KESTRUNE_SELFTEST", "KESTRUNE_EXPORT_CHECK", "KESTRUNE_UNDER_TEST"}) {
            env.remove(QString::fromUtf8(name));
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(appLines));
        // Without a display: the X11 parts (key thread, Type Anywhere) stay out of a run that
        // draws offscreen.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const auto& [name, value] : extra) {
            env.insert(name, value);
        }
        process.setProcessEnvironment(env);
        process.setReadChannel(QProcess::StandardError);
        if (wrapper.isEmpty()) {
            process.start(program(), {});
        } else {
            process.start(wrapper.first(), wrapper.mid(1) + QStringList{program()});
        }
    }

    // Reads the process's standard error into `err` until it holds `text`, the process ends or
    // the bound passes.
    static bool waitForErr(QProcess& process, QByteArray& err, const QByteArray& text) {
        QDeadlineTimer deadline(30000);
        while (!err.contains(text) && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        err += process.readAllStandardError();
        return err.contains(text);
    }

    QString runtimeFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("run")); }

    // A shell that makes the data folder read-only in a mount namespace of its own, then runs
    // the program; none where the test may not make one.
    std::optional<QStringList> readOnlyWrapper() const {
        const QString folder = dataFolder();
        const QString script =
            QStringLiteral("mount --bind \"%1\" \"%1\" && mount -o remount,bind,ro \"%1\" && "
                           "exec \"$0\"")
                .arg(folder);
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"%1\" \"%1\" && mount -o remount,bind,ro "
                                    "\"%1\" && ! touch \"%1/probe\"")
                         .arg(folder)});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            return std::nullopt;
        }
        return QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                           QStringLiteral("-c"), script};
    }

    QTemporaryDir m_dir;
};

TEST_F(ProgramTest, TheExportCheckPassesOnTheBuiltTreeAndFailsWithoutItsPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The check runs the web engine, whose library is not built for the sanitizers and trips
    // them on its own allocations.
    GTEST_SKIP() << "the web engine does not run under the sanitizers";
#endif
    // Without a display the check starts an X server of its own and draws in software GL. Alone
    // it takes half a minute. The subject is whether it passes, not how soon: on a machine busy
    // with other work the page loads and draws slower than the exporter's own limits allow, so
    // the page gets 90 s for each, and the watchdog room for all of that; only a failing run
    // waits them out. (The web engine's sandbox cannot start as root, as these tests run.) A
    // runtime folder of the user's own, as a session gives it.
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    ASSERT_TRUE(QFile::setPermissions(
        runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray runtime = QFile::encodeName(runtimeFolder());
    const Result passed = run(
        {{"KESTRUNE_EXPORT_CHECK", "1"},
         {"KESTRUNE_UNDER_TEST", "1"},
         {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
         {"XDG_RUNTIME_DIR", runtime.constData()},
         {"KESTRUNE_EXPORT_PAGE_SECONDS", "90"},
         {"KESTRUNE_EXPORT_WATCHDOG_SECONDS", "300"}},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES", "QT_LOGGING_CONF"},
        {}, 320000);
    EXPECT_EQ(passed.status, 0) << passed.out.toStdString() << passed.err.toStdString();
    EXPECT_TRUE(passed.out.startsWith(u"EXPORT OK 45 frames")) << passed.out.toStdString();
    EXPECT_EQ(passed.out.count(u'\n'), 1) << passed.out.toStdString();
    // Its one line is all it says: nothing on standard error when nothing is wrong, none of the
    // web engine's, FFmpeg's or x264's own lines; only the web engine's word that the test turned
    // its sandbox off, which a user's run leaves on.
    EXPECT_EQ(
        QString(passed.err).remove(QStringLiteral("Sandboxing disabled by user.\n")).toStdString(),
        "");

    // A copy laid out as installed, with no page beside it.
    const QString prefix = m_dir.filePath(QStringLiteral("pageless"));
    ASSERT_TRUE(QDir().mkpath(QDir(prefix).filePath(QStringLiteral("bin"))));
    const QString copy = QDir(prefix).filePath(QStringLiteral("bin/kestrune"));
    ASSERT_TRUE(QFile::copy(program(), copy));
    const Result failed = run({{"KESTRUNE_EXPORT_CHECK", "1"},
                               {"KESTRUNE_UNDER_TEST", "1"},
                               {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                               {"KESTRUNE_EXPORT_WATCHDOG_SECONDS", "150"}},
                              {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, copy, 170000);
    EXPECT_EQ(failed.status, 1) << failed.err.toStdString();
    EXPECT_EQ(failed.out, "EXPORT FAILED: the machine page could not draw the frames offscreen\n");
}

TEST_F(ProgramTest, TheSelfTestComesFirstAndPassesOnTheBuiltTreeWithoutADisplay) {
    const Result result = run({{"KESTRUNE_SELFTEST", "1"}, {"KESTRUNE_EXPORT_CHECK", "1"}},
                              {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PULSE_SERVER"});
    EXPECT_EQ(result.status, 0) << result.out.toStdString() << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 12) << result.out.toStdString();
    EXPECT_EQ(lines.first(), "Kestrune self-test");
    EXPECT_EQ(lines.last(), "SELFTEST OK");
    EXPECT_FALSE(result.out.contains(u"FAIL")) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains(u"EXPORT"));
    // A build tree is no installed copy: the page's place is not checked.
    EXPECT_FALSE(result.out.contains(u"inside")) << result.out.toStdString();
}

TEST_F(ProgramTest, AnInstalledCopyWithoutThreeJsPrintsOneFailLineAndRunsEveryOtherCheck) {
    // A copy of the program and of its page, laid out as installed, the page without three.js.
    const QString prefix = m_dir.filePath(QStringLiteral("prefix"));
    const QString web = QDir(prefix).filePath(QStringLiteral("share/kestrune/web"));
    ASSERT_TRUE(QDir().mkpath(QDir(prefix).filePath(QStringLiteral("bin"))));
    const QString copy = QDir(prefix).filePath(QStringLiteral("bin/kestrune"));
    ASSERT_TRUE(QFile::copy(program(), copy));
    const QString page = QDir(QFileInfo(program()).absolutePath())
                             .absoluteFilePath(QStringLiteral("../share/kestrune/web"));
    ASSERT_TRUE(QFileInfo::exists(QDir(page).filePath(QStringLiteral("vendor/three.module.js"))));
    QDirIterator files(page, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString relative = QDir(page).relativeFilePath(from);
        if (relative == u"vendor/three.module.js") {
            continue;
        }
        const QString to = QDir(web).filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
        ASSERT_TRUE(QFile::copy(from, to)) << relative.toStdString();
    }

    const Result result =
        run({{"KESTRUNE_SELFTEST", "1"}}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, copy);
    EXPECT_EQ(result.status, 1);
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    const QStringList failed = lines.filter(QRegularExpression(QStringLiteral("^FAIL: ")));
    EXPECT_EQ(failed, QStringList{"FAIL: the web bundle has no vendor/three.module.js"})
        << result.out.toStdString();
    EXPECT_TRUE(lines.contains(u"web bundle is inside the app")) << result.out.toStdString();
    EXPECT_EQ(lines.size(), 14) << "every check still ran";
    EXPECT_EQ(lines.value(lines.size() - 2).left(20), "pasted SOS reads SOS");
    EXPECT_EQ(lines.last(), "SELFTEST FAILED");
}

// Two real processes on one data folder: the second asks the first to show its window and ends
// with 0; the first goes on.
TEST_F(ProgramTest, ASecondLaunchBringsTheRunningOneForwardAndEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The running one shows its window and page: the web engine trips the sanitizers on its own
    // allocations. The launch test runs the same in the default build.
    GTEST_SKIP() << "the web engine does not run under the sanitizers";
#endif
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    QProcess first;
    startAsUser(first);
    QByteArray firstErr;
    ASSERT_TRUE(waitForErr(first, firstErr, "launched in")) << firstErr.toStdString();

    QProcess second;
    startAsUser(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForErr(first, firstErr, "a second launch asked for the main window"))
        << firstErr.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // The socket's folder is the user's alone.
    const QFileInfo sockets(QDir(runtimeFolder()).filePath(QStringLiteral("kestrune")));
    EXPECT_EQ(sockets.permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A data folder that cannot be written: the dialog's words (answered by the test runner) and
// the line on standard error; "Quit" ends with 1, "Open Read-Only" runs and writes nothing.
TEST_F(ProgramTest, AFolderThatCannotBeWrittenIsSaidAndMayBeOpenedReadOnly) {
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    ASSERT_TRUE(test::writeBytes(QDir(dataFolder()).filePath(QStringLiteral("progress.json")),
                                 R"({"onboardingDone": true, "version": 1})"));
    const std::optional<QStringList> wrapper = readOnlyWrapper();
    if (!wrapper) {
        GTEST_SKIP() << "no mount namespace of its own for a read-only folder";
    }
    const QString underTest = QStringLiteral("KESTRUNE_UNDER_TEST");
    const QString answer = QStringLiteral("KESTRUNE_DATA_FOLDER_ANSWER");
    {
        QProcess quit;
        startAsUser(quit, *wrapper,
                    {{underTest, QStringLiteral("1")}, {answer, QStringLiteral("quit")}});
        ASSERT_TRUE(quit.waitForFinished(30000));
        const QString err = QString::fromUtf8(quit.readAllStandardError());
        EXPECT_EQ(quit.exitCode(), 1) << err.toStdString();
        // The reason is the system's own sentence, in the user's language.
        const QString reason = QString::fromLocal8Bit(std::strerror(EROFS));
        EXPECT_TRUE(err.contains(QStringLiteral("Kestrune did not start: nothing can be saved in "
                                                "the data folder %1 (%2).")
                                     .arg(dataFolder(), reason)))
            << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("read-only:"))) << err.toStdString();
        EXPECT_TRUE(
            err.contains(QStringLiteral("dialog: Kestrune can\u2019t save in its data folder.")))
            << err.toStdString();
        EXPECT_TRUE(
            err.contains(QStringLiteral("Nothing can be saved in this folder: %1.").arg(reason)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\u201c%1\u201d").arg(dataFolder())))
            << err.toStdString();
    }
    QProcess open;
    startAsUser(open, *wrapper,
                {{underTest, QStringLiteral("1")}, {answer, QStringLiteral("readOnly")}});
    QByteArray err;
    EXPECT_TRUE(waitForErr(open, err, "launched in")) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Kestrune opened the data folder %1 read-only: "
                                            "nothing can be saved there (%2), so nothing is "
                                            "saved this run.")
                                 .arg(dataFolder(), QString::fromLocal8Bit(std::strerror(EROFS)))
                                 .toUtf8()))
        << err.toStdString();
    EXPECT_FALSE(err.contains("Kestrune did not start")) << err.toStdString();
    open.kill();
    open.waitForFinished(10000);
    EXPECT_EQ(test::namesIn(dataFolder()), QStringList{QStringLiteral("progress.json")});
}

// A folder that cannot be used at all (a file in its place) is told in the dialog too, whose
// only answer ends the start with 1; the test runner answers it.
TEST_F(ProgramTest, AFolderThatCannotBeUsedIsToldInTheDialogAndEndsTheStart) {
    ASSERT_TRUE(test::writeBytes(dataFolder(), "not a folder"));
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    QProcess start;
    startAsUser(start, {},
                {{QStringLiteral("KESTRUNE_UNDER_TEST"), QStringLiteral("1")},
                 {QStringLiteral("KESTRUNE_DATA_FOLDER_ANSWER"), QStringLiteral("readOnly")}});
    ASSERT_TRUE(start.waitForFinished(30000));
    const QString err = QString::fromUtf8(start.readAllStandardError());
    EXPECT_EQ(start.exitCode(), 1) << err.toStdString();
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    EXPECT_TRUE(err.contains(QStringLiteral("dialog: Kestrune can\u2019t use its data folder.")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("This folder can\u2019t be used: %1.").arg(reason)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Kestrune cannot start: the data folder %1 cannot be "
                                            "made (%2).")
                                 .arg(dataFolder(), reason)))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("read-only"))) << err.toStdString();
}

TEST_F(ProgramTest, ASecondStartSaysKestruneIsAlreadyRunning) {
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QLockFile held(QDir(dataFolder()).filePath(QStringLiteral("Kestrune.lock")));
    ASSERT_TRUE(held.tryLock(0));
    const Result second = run({});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(u"Kestrune is already running.")) << second.err.toStdString();
    held.unlock();

    // Alone it runs until SIGTERM ends it through the ordinary quit, which lets go of the lock.
    const Result alone = runUntilTerminated();
    EXPECT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_FALSE(alone.err.contains(u"already running")) << alone.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath(QStringLiteral("Kestrune.lock"))));
}

} // namespace
} // namespace kestrune
