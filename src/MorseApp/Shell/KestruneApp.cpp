#include "MorseApp/Shell/KestruneApp.h"

#include "MorseApp/Shell/AppIcon.h"

#include "MorseApp/Share/ExportCheck/ExportCheck.h"
#include "MorseApp/Share/ExportCheck/VideoReading.h"
#include "MorseApp/Share/VideoMaking.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/MachineResources.h"
#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Shell/AppDelegate.h"
#include "MorseApp/Shell/AppStyle.h"
#include "MorseApp/Shell/DataFolderAccess.h"
#include "MorseApp/Shell/MainWindowController.h"
#include "MorseApp/Shell/SingleInstance.h"
#include "MorseApp/Shell/ExportCheckRun.h"
#include "MorseApp/Shell/PrivateDisplay.h"
#include "MorseCore/AppIdentity.h"
#include "MorseApp/Shell/LogCategories.h"
#include "MorseApp/Shell/SelfTest.h"
#include "MorseWidgets/Theme.h"
#include "MorseMachine/Views/MachineWebEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace kestrune::KestruneApp {

namespace {

void printLine(std::FILE* stream, const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stream);
    std::fflush(stream);
}

// The machine page's scheme, the web view's shared GL contexts and the engine's flags must be set
// up before the application object exists.
void prepareWebEngine() {
    MachineWebEngine::prepare();
}

// How long a second launch waits for the running instance to answer.
constexpr int handOverPatienceMs = 2000;

// Asks the instance that holds the lock to show its window, for a while: it may still be
// starting, between taking the lock and listening.
bool handOver(const QString& socket) {
    QElapsedTimer waited;
    waited.start();
    do {
        if (SingleInstance::askToShow(socket, handOverPatienceMs)) {
            return true;
        }
        QThread::msleep(100);
    } while (waited.elapsed() < 3000);
    return false;
}

// The dialog for a data folder that cannot be used. A test runner may answer it through
// KESTRUNE_DATA_FOLDER_ANSWER ("readOnly" or "quit"), which prints the dialog's words instead.
DataFolderPrompt folderPrompt(const LaunchOptions& options) {
    const QString answer = qEnvironmentVariable("KESTRUNE_DATA_FOLDER_ANSWER");
    if (options.testProcess && !answer.isEmpty()) {
        return [answer](const DataFolderProblem& problem) {
            printLine(stderr, QStringLiteral("dialog: ") + problem.headline());
            printLine(stderr, QStringLiteral("dialog: ") + problem.explanation());
            return answer == QStringLiteral("readOnly");
        };
    }
    return &DataFolderDialog::ask;
}

int runApplication(int& argc, char** argv) {
    QElapsedTimer launch;
    launch.start();
    prepareWebEngine();
    QApplication application(argc, argv);
    // Numbers that leave the process never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(Identity::text(Identity::name));
    QApplication::setOrganizationName(Identity::text(Identity::name));
    // Ties the windows to the launcher entry of an installed copy.
    QGuiApplication::setDesktopFileName(Identity::text(Identity::bundleID));
    // The windows look the same on every desktop, always in the light appearance.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(Theme::lightPalette());
    // Every window, the data folder's dialog first, carries the application's icon.
    AppIcon::install();
    // Every text, shared pictures included, draws with the bundled faces, the same on every
    // machine.
    ShareFonts::load();

    const QString folder = supportDirectory();
    const auto socket = SingleInstance::socketPath(folder);
    if (!socket) {
        qCWarning(appLog, "no socket for a second launch: %s", qUtf8Printable(socket.error()));
    }
    // A second launch brings the running instance's window to the front and ends.
    if (socket && SingleInstance::askToShow(*socket, handOverPatienceMs)) {
        return 0;
    }
    // Two instances would both write the stores.
    QLockFile lock(QDir(folder).filePath(QStringLiteral("Kestrune.lock")));
    lock.setStaleLockTime(0); // held for the whole run: only a dead owner makes it stale
    bool readOnly = false;
    const bool made = QDir().mkpath(folder);
    if (!made || !lock.tryLock(0)) {
        if (made && lock.error() == QLockFile::LockFailedError) {
            // Another instance holds it; it may still be starting, before it listens.
            if (socket && handOver(*socket)) {
                return 0;
            }
            printLine(stderr, QStringLiteral("Kestrune is already running."));
            return 1;
        }
        const DataFolderProblem problem = DataFolderProblem::diagnose(folder);
        // Told in the dialog however the folder fails, so that a start from a desktop menu does
        // not end unseen; standard error says it once the user has chosen, so that the line
        // tells what happened.
        const bool chosenReadOnly = folderPrompt(LaunchOptions::standard())(problem);
        readOnly = problem.readable && chosenReadOnly;
        printLine(stderr, problem.stderrLine(readOnly));
        if (!readOnly) {
            return 1;
        }
    }
    AppDelegate::Setup setup = AppDelegate::Setup::live();
    setup.readOnly = readOnly;
    AppDelegate delegate(std::move(setup));
    SingleInstance instance([&delegate] {
        qCInfo(appLog, "a second launch asked for the main window");
        delegate.showMainWindow();
        if (MainWindowController* window = delegate.mainWindow()) {
            SingleInstance::bringToFront(*window);
        }
    });
    if (socket) {
        if (const auto listening = instance.listen(*socket); !listening) {
            qCWarning(appLog, "a second launch cannot reach this one: %s",
                      qUtf8Printable(listening.error()));
        }
    }
    // The quit sequence runs once the event loop has ended its last turn, whatever ended it: the
    // delegate's quit (the Quit command, the last window closing, SIGTERM) or the session's end.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.shutDown(); });
    delegate.buildMenu();
    delegate.startUp();
    qCInfo(appLog, "launched in %lld ms", static_cast<long long>(launch.elapsed()));
    const int status = application.exec();
    // After an update the new version starts once this run has let go of the data folder.
    const QString relaunch = delegate.relaunchExecutable();
    if (lock.isLocked()) {
        lock.unlock();
    }
    if (!relaunch.isEmpty() && !QProcess::startDetached(relaunch, {})) {
        qCCritical(appLog, "the updated copy did not start: %s", qUtf8Printable(relaunch));
    }
    return status;
}

} // namespace

Way choose(const QProcessEnvironment& environment) {
    if (LaunchOptions::switchOn(environment, QStringLiteral("KESTRUNE_SELFTEST"))) {
        return Way::selfTest;
    }
    if (LaunchOptions::standard(environment).exportCheck) {
        return Way::exportCheck;
    }
    return Way::application;
}

double watchdogSeconds(const QProcessEnvironment& environment, const LaunchOptions& options) {
    const QString name = QStringLiteral("KESTRUNE_EXPORT_WATCHDOG_SECONDS");
    if (options.testProcess && environment.contains(name)) {
        bool ok = false;
        const int seconds = environment.value(name).toInt(&ok);
        if (ok && seconds > 0) {
            return seconds;
        }
    }
    return ExportCheckRun::watchdogSeconds;
}

double exportPageSeconds(const QProcessEnvironment& environment, const LaunchOptions& options,
                         double standard) {
    const QString name = QStringLiteral("KESTRUNE_EXPORT_PAGE_SECONDS");
    if (options.testProcess && environment.contains(name)) {
        bool ok = false;
        const int seconds = environment.value(name).toInt(&ok);
        if (ok && seconds > 0) {
            return seconds;
        }
    }
    return standard;
}

QString supportDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(Identity::text(Identity::dataFolderName));
}

int runExportCheck(int& argc, char** argv, const LaunchOptions& options) {
    // Headless: the machine page draws in software GL, on an X server of the check's own when
    // no display is given (the offscreen platform gives the page no GL), else offscreen.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    PrivateDisplay display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (const std::optional<QString> name = display.start()) {
            qputenv("DISPLAY", name->toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    prepareWebEngine();
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // No window is ever shown, so closing one must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    ShareFonts::load();

    std::optional<int> ended;
    ExportCheckRun check(
        liveScheduler(&application),
        watchdogSeconds(QProcessEnvironment::systemEnvironment(), options),
        [](const QString& line) { printLine(stdout, line); },
        [&ended](const ExportCheckRun::Outcome& outcome) {
            if (outcome.timedOut) {
                // The check may be stuck anywhere, a nested event loop included.
                std::fflush(stdout);
                std::_Exit(1);
            }
            ended = outcome.status;
            QCoreApplication::exit(outcome.status);
        });
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const double readyTimeout =
        exportPageSeconds(environment, options, MachineExporter::standardReadyTimeout);
    const double frameTimeout =
        exportPageSeconds(environment, options, MachineExporter::standardFrameTimeout);
    MachineExporter stills(MachineResources::webDirectory(), readyTimeout, frameTimeout);
    // A short video: the check needs a few seconds of it, not the whole tape.
    ExportedVideoMaking video(std::make_unique<MachineExporter>(MachineResources::webDirectory(),
                                                                readyTimeout, frameTimeout),
                              ExportCheck::expectedFrames);
    QTimer::singleShot(0, &application, [&check, &stills, &video, frameTimeout] {
        check.start([&stills, &video, frameTimeout](std::function<void(int)> done) {
            ExportCheck::run(
                {
                    .video = video,
                    .portrait = stills,
                    .read = &ExportCheck::readVideo,
                    .print = [](const QString& line) { printLine(stdout, line); },
                    .stillLimit = frameTimeout,
                },
                std::move(done));
        });
    });
    application.exec();
    // A loop that returned without the check's status ends the run as failed.
    return ended.value_or(1);
}

int run(int& argc, char** argv) {
    // Standard error says only what went wrong, on every way a run takes.
    LogCategories::quietByDefault();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    switch (choose(environment)) {
    case Way::selfTest: {
        // A core application only: the self test needs no display and no sound server.
        QCoreApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return SelfTest::run();
    }
    case Way::exportCheck:
        return runExportCheck(argc, argv, LaunchOptions::standard());
    case Way::application:
        break;
    }
    return runApplication(argc, argv);
}

} // namespace kestrune::KestruneApp
