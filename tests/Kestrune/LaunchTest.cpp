#include "LaunchFixture.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QWindow>

#include <gmock/gmock.h>

#include <signal.h>

namespace kestrune::test {
namespace {

// Home's Write sheet is the middle of its three: a click on its caption goes to Write, where
// the free-play panel shows its readout and bar, once the window's picture changed and came to
// rest.
void goToWrite(const QString& window, const QRect& frame) {
    const QRect whole(QPoint(0, 0), frame.size());
    const QImage home = LaunchTest::screenPart(frame, whole);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QString::number(frame.width() / 2), QString::number(frame.height() - 14 - 22),
         QStringLiteral("click"), QStringLiteral("1")});
    LaunchTest::changedThenStill(frame, whole, home);
}

// The icon sizes a window hands the task bar, Alt+Tab and the window menu (_NET_WM_ICON), as
// "16x16", "32x32", ...
QStringList iconSizes(const QString& window) {
    // xprop reads a property only so far unless told: the 256 pixel picture lies beyond that.
    const QString said = run(QStringLiteral("xprop"),
                             {QStringLiteral("-len"), QStringLiteral("4000000"),
                              QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
    QStringList sizes;
    const QRegularExpression size(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    for (auto it = size.globalMatch(said); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes.append(match.captured(1) + u'x' + match.captured(2));
    }
    return sizes;
}

const QStringList allIconSizes{QStringLiteral("16x16"),  QStringLiteral("24x24"),
                               QStringLiteral("32x32"),  QStringLiteral("48x48"),
                               QStringLiteral("64x64"),  QStringLiteral("128x128"),
                               QStringLiteral("256x256")};

TEST_F(LaunchTest, KeyingSoundsPrintsAndCopiesAndSigtermQuitsWithTheStoresKept) {
    // A returning user: the first place is home, whose Write sheet leads to free play.
    const QByteArray progress = R"({"onboardingDone": true, "version": 1})";
    writeData(QStringLiteral("progress.json"), progress);
    ASSERT_NO_FATAL_FAILURE(startPulse());

    application.setProcessEnvironment(environment(pulse.address()));
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer started;
    started.start();
    application.start(executable, {});
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const double startUp = static_cast<double>(started.nsecsElapsed()) / 1e9;
    // The application's own icon, in every size drawn, for the desktop to show.
    EXPECT_EQ(iconSizes(*window), allIconSizes);

    // A second start brings the running one's main window to the front, from behind a window
    // of another program (this test's), and ends; the stores are left alone.
    {
        const auto focused = [] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
        };
        QWindow other;
        other.setGeometry(0, 0, 200, 200);
        other.show();
        other.requestActivate();
        ASSERT_TRUE(waitUntil([&] { return focused() != *window; }, patience));
        second.setProcessEnvironment(environment(pulse.address()));
        second.start(executable, {});
        ASSERT_TRUE(second.waitForFinished(static_cast<int>(patience * 1000)));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return focused() == *window; }, patience))
            << "focus on " << focused().toStdString() << ", main window " << window->toStdString();
        EXPECT_EQ(application.state(), QProcess::Running);
    }

    // The page loads and compiles its shaders in software GL for a few seconds after the
    // window shows, which starves everything else; a user keys once the machine is drawn, when
    // the window's picture first changes from the empty stage it showed. A machine too busy
    // to draw it within `patience` is keyed all the same.
    {
        const QRect frame = windowFrame(*window);
        const QRect whole(QPoint(0, 0), frame.size());
        const QImage empty = screenPart(frame, whole);
        waitUntil([&] { return screenPart(frame, whole) != empty; }, patience);
    }
    goToWrite(*window, windowFrame(*window));

    MonitorRecording recording(pulse, "keyed");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();

    // One short press of the bound straight key (Space) in the focused main window: a dit.
    focus(*window);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
         QStringLiteral("0.06"), QStringLiteral("keyup"), QStringLiteral("space")});

    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 0.03;
        },
        patience);
    ASSERT_TRUE(tone) << "the null sink heard no tone";
    // The whole dit, once the recording has run on a quarter of a second past its end.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return samples.size() - loudEnd(samples) > static_cast<std::size_t>(0.25 * rate);
        },
        patience));
    tone = loudTone(recording.samples(before));
    ASSERT_TRUE(tone);
    EXPECT_NEAR(tone->frequency, 600, 3) << "over " << tone->seconds << " s";

    // After the letter gap the readout holds "E"; Copy Text (Ctrl+Shift+C) hands it over.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool copied = waitUntil(
        [&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                            *window, QStringLiteral("ctrl+shift+c")});
            QCoreApplication::processEvents();
            return clipboard->text() == QStringLiteral("E");
        },
        patience);
    EXPECT_TRUE(copied) << "clipboard: " << clipboard->text().toStdString();

    const double resident = residentMB(application.processId());
    double helpers = 0;
    for (const qint64 child : children(application.processId())) {
        helpers += residentMB(child);
    }
    const QImage shown = windowPicture(*window);
    ASSERT_FALSE(shown.isNull()) << "no picture of the window";
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        shown.save(QDir(shots).filePath(QStringLiteral("main-window.png")));
    }
    std::printf("start-up to a shown window: %.3f s; resident: %.1f MB (web engine helpers "
                "%.1f MB more)\n",
                startUp, resident, helpers);
    EXPECT_GT(resident, 0);

    // A finish chosen on the bar: its settings write waits out the debounce, and SIGTERM
    // right after must not lose it. The chip is found by its colour in the lower half.
    const std::optional<QPoint> red = find(shown, QColor(0xB0, 0x22, 0x2B));
    ASSERT_TRUE(red) << "no Signal Red chip on the bar";
    // Once the click is taken, the chip draws its ring (hovering changes only the label
    // beside the row). The pointer is on the chip before the picture to compare with is taken.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), *window,
         QString::number(red->x()), QString::number(red->y())});
    const QRect frame = windowFrame(*window);
    const QRect chip(red->x() - 15, red->y() - 15, 30, 30);
    const QImage unchosen = screenPart(frame, chip);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return screenPart(frame, chip) != unchosen; }, patience))
        << "the click chose nothing";

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_THAT(readData(QStringLiteral("settings.json")).toStdString(),
                ::testing::HasSubstr("\"finish\": \"red\""));
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(QFile::exists(QDir(dataFolder).filePath(QStringLiteral("Kestrune.lock"))));
    EXPECT_EQ(readData(QStringLiteral("progress.json")).contains("\"onboardingDone\": true"), true);
}

TEST_F(LaunchTest, SettingsFromTheToolbarChangeWhatTheMainWindowSoundsAndShowsAndTheFile) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startShown(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    // As a user would, once the machine is drawn.
    drawn(*window);
    goToWrite(*window, windowFrame(*window));

    // The Settings button is the last on the toolbar, under the menu bar.
    const QRect main = windowFrame(*window);
    const int toolbarTop = main.height() - 645;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), *window,
         QString::number(main.width() - 12 - 17), QString::number(toolbarTop + 26),
         QStringLiteral("click"), QStringLiteral("1")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    settled(*settings);
    const QRect beside = windowFrame(*settings);
    EXPECT_EQ(beside.x(), main.x() + main.width() + 12) << "opened beside the main window";
    EXPECT_EQ(beside.y(), main.y());
    EXPECT_EQ(beside.width(), 500);
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        windowPicture(*settings).save(QDir(shots).filePath(QStringLiteral("settings-window.png")));
    }

    // By keyboard, from the first control: paddles, then the last speed, the highest pitch and
    // the next finish.
    ASSERT_TRUE(focused(*settings));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
         QStringLiteral("Right"), QStringLiteral("Tab"), QStringLiteral("Tab"),
         QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Tab"),
         QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Tab"),
         QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});
    QByteArray stored;
    const bool written = waitUntil(
        [&] {
            stored = readData(QStringLiteral("settings.json"));
            return stored.contains("\"finish\": \"black\"");
        },
        patience);
    ASSERT_TRUE(written) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"wpm\": 40")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"pitch\": 1000")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"paddles\"")) << stored.toStdString();

    // Seen: the main window rings the black chip now.
    const QImage shown = windowPicture(*window);
    const std::optional<QPoint> black = find(shown, QColor(0x2C, 0x2D, 0x31));
    ASSERT_TRUE(black) << "no Space Black chip on the bar";
    int ring = 0;
    for (int y = black->y() - 18; y <= black->y() + 18; ++y) {
        for (int x = black->x() - 18; x <= black->x() + 18; ++x) {
            const QColor seen = shown.pixelColor(x, y);
            ring += std::abs(seen.red() - 10) < 30 && std::abs(seen.green() - 102) < 30 &&
                            std::abs(seen.blue() - 255) < 30
                        ? 1
                        : 0;
        }
    }
    EXPECT_GT(ring, 20) << "the chosen finish's ring is not around the black chip";

    // Heard: one tap of the dah paddle (Right Alt) sends one dah at 40 wpm and 1000 Hz.
    MonitorRecording recording(pulse, "dah");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();
    focus(*window);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("keydown"), QStringLiteral("Alt_R"), QStringLiteral("sleep"),
         QStringLiteral("0.02"), QStringLiteral("keyup"), QStringLiteral("Alt_R")});
    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 0.06;
        },
        patience);
    // The whole dah: the sink has heard a quiet stretch after it.
    waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return loudEnd(samples) > 0 &&
                   samples.size() - loudEnd(samples) > static_cast<std::size_t>(0.3 * rate);
        },
        patience);
    tone = loudTone(recording.samples(before));
    ASSERT_TRUE(tone) << "the null sink heard no dah";
    EXPECT_NEAR(peakFrequency(recording.samples(before)), 1000, 10);
    // 3 units of 30 ms and the keying clicks; at 18 wpm the dah alone is 0.2 s.
    EXPECT_GT(tone->seconds, 0.08);
    EXPECT_LT(tone->seconds, 0.19);

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    QFile kept(home.filePath(QStringLiteral("config/Kestrune/Kestrune.conf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("KestruneSettingsWindow")) << "its frame is kept";
}

// A data folder that cannot be written, as a desktop user meets it: a dialog that says so, whose
// default opens the folder read-only; the window then shows what was there and nothing is
// written.
TEST_F(LaunchTest, AReadOnlyDataFolderIsSaidInADialogAndOpensReadOnly) {
    const QByteArray progress = R"({"onboardingDone": true, "version": 1})";
    writeData(QStringLiteral("progress.json"), progress);
    const QString script =
        QStringLiteral("mount --bind \"%1\" \"%1\" && mount -o remount,bind,ro \"%1\" && "
                       "exec \"$0\"")
            .arg(dataFolder);
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     script.chopped(QStringLiteral(" && exec \"$0\"").size())});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
            GTEST_SKIP() << "no mount namespace of its own for a read-only folder";
        }
    }
    ASSERT_NO_FATAL_FAILURE(startPulse());
    application.setProcessEnvironment(environment(pulse.address()));
    application.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"),
                                                  QStringLiteral("-c"), script, executable});
    const std::optional<QString> dialog = shownWindow(patience);
    ASSERT_TRUE(dialog) << "no dialog; exit code " << application.exitCode();
    const QRect frame = windowFrame(*dialog);
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        settled(*dialog);
        windowPicture(*dialog).save(
            QDir(shots).filePath(QStringLiteral("data-folder-read-only.png")));
    }
    // The dialog carries the application's icon too.
    EXPECT_EQ(iconSizes(*dialog), allIconSizes);

    // Return takes the default, "Open Read-Only"; standard error says what happened once it has.
    focus(*dialog);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--window"), *dialog, QStringLiteral("Return")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Kestrune opened the data folder %1 read-only: nothing "
                                          "can be saved there (")
                               .arg(dataFolder)
                               .toUtf8(),
                           patience));
    ASSERT_TRUE(waitForLog("launched in", patience));
    std::optional<QString> window;
    waitUntil(
        [&] {
            window = shownWindow(1);
            return window && *window != *dialog;
        },
        patience);
    ASSERT_TRUE(window && *window != *dialog);
    EXPECT_GT(windowFrame(*window).height(), frame.height()) << "the main window after the dialog";
    if (!shots.isEmpty()) {
        // The quiet line under the toolbar says from the start that nothing is saved.
        drawn(*window);
        windowPicture(*window).save(QDir(shots).filePath(QStringLiteral("read-only.png")));
    }

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("progress.json")});
    EXPECT_EQ(readData(QStringLiteral("progress.json")), progress);
}

TEST_F(LaunchTest, DamagedStoresAMissingPageAndNoSoundServerStillStart) {
    // The executable alone in a folder of its own: no page folder beside it.
    const QString bin = home.filePath(QStringLiteral("bare/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString copy = QDir(bin).filePath(QStringLiteral("kestrune"));
    ASSERT_TRUE(QFile::copy(executable, copy));
    const QByteArray settings = "{\"version\": 1, \"sound\": [";
    const QByteArray progress = "not json at all";
    writeData(QStringLiteral("settings.json"), settings);
    writeData(QStringLiteral("progress.json"), progress);

    QProcessEnvironment env = environment("unix:" + home.filePath("no-server").toStdString());
    application.setProcessEnvironment(env);
    application.start(copy, {});
    ASSERT_TRUE(shownWindow(patience)) << "no window; exit code " << application.exitCode();
    // One notice over the main window says which files could not be read: a second window of
    // the same title, the smaller.
    QStringList shown;
    waitUntil(
        [&] {
            shown = run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--all"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(application.processId()), QStringLiteral("--name"),
                         QStringLiteral("^Kestrune$")})
                        .split('\n', Qt::SkipEmptyParts);
            return shown.size() >= 2;
        },
        patience);
    ASSERT_EQ(shown.size(), 2) << "no notice of the damaged files";
    std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
        return windowFrame(a).width() < windowFrame(b).width();
    });
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        settled(shown.first());
        windowPicture(shown.first())
            .save(QDir(shots).filePath(QStringLiteral("start-up-notice.png")));
    }
    // Ended once it has said why there is no sound.
    QByteArray said;
    waitUntil(
        [&] {
            said += application.readAllStandardError();
            return said.contains("sound engine did not start:");
        },
        patience);

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const std::string errors = (said + application.readAllStandardError()).toStdString();
    EXPECT_THAT(errors, ::testing::HasSubstr("sound engine did not start:"));
    // The damaged files are set aside, byte for byte, never lost.
    EXPECT_EQ(readData(QStringLiteral("settings.json.bak")), settings);
    const QStringList kept = QDir(dataFolder).entryList({QStringLiteral("progress.json*")});
    bool progressKept = false;
    for (const QString& name : kept) {
        progressKept = progressKept || readData(name) == progress;
    }
    EXPECT_TRUE(progressKept) << kept.join(' ').toStdString();
}

} // namespace
} // namespace kestrune::test
