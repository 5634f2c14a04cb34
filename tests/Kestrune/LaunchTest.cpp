#include "MorseAudio/PulseServer.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace kestrune::test {
namespace {

constexpr double rate = 48000;
// Only a failing run waits this long: the first start of the web engine on a busy machine is
// slow.
constexpr double patience = 20.0;

bool waitUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Resident memory of a process in MB; 0 when it is gone.
double residentMB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// The processes whose parent is `pid` (the web engine's helpers).
QList<qint64> children(qint64 pid) {
    QList<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = name.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        // The parent is the second field after the command's closing parenthesis.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) {
            found.append(child);
        }
    }
    return found;
}

// Index one past the last loud sample of a recording; 0 when none is loud.
std::size_t loudEnd(const std::vector<float>& samples) {
    const auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](float x) { return std::abs(x) > 0.1f; });
    return static_cast<std::size_t>(samples.rend() - last);
}

// The loud part of a recording and its frequency from upward zero crossings.
struct Tone {
    double seconds = 0;
    double frequency = 0;
};

std::optional<Tone> loudTone(const std::vector<float>& samples) {
    const auto loud = [](float x) { return std::abs(x) > 0.1f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) {
        return std::nullopt;
    }
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    const std::size_t from = static_cast<std::size_t>(first - samples.begin());
    const std::size_t to = static_cast<std::size_t>(samples.rend() - last - 1);
    // The press and release clicks sound over the tone's first 20 ms and its last ones; an
    // output that ran dry leaves runs of exact zeros, so only the longest stretch without one
    // is measured.
    const auto click = static_cast<std::size_t>(0.02 * rate);
    std::size_t runStart = from + click;
    std::size_t bestStart = runStart;
    std::size_t bestEnd = runStart;
    for (std::size_t i = runStart; i + click <= to; ++i) {
        const bool dry = samples[i] == 0 && i + 1 < samples.size() && samples[i + 1] == 0;
        if (dry || i + click == to) {
            if (i - runStart > bestEnd - bestStart) {
                bestStart = runStart;
                bestEnd = i;
            }
            runStart = i + 1;
        }
    }
    std::vector<double> crossings;
    for (std::size_t i = bestStart + 1; i < bestEnd; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            crossings.push_back(static_cast<double>(i - 1) +
                                samples[i - 1] / (samples[i - 1] - samples[i]));
        }
    }
    Tone tone;
    tone.seconds = static_cast<double>(to - from) / rate;
    if (crossings.size() > 2) {
        tone.frequency = static_cast<double>(crossings.size() - 1) /
                         (crossings.back() - crossings.front()) * rate;
    }
    return tone;
}

// The strongest frequency between 300 and 1500 Hz, to the hertz, of the loud part of a
// recording: the keying clicks spread over every frequency, the tone stands at one.
double peakFrequency(const std::vector<float>& samples) {
    const auto loud = [](float x) { return std::abs(x) > 0.1f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    if (first == samples.end()) {
        return 0;
    }
    const auto from = static_cast<std::size_t>(first - samples.begin());
    const auto to = static_cast<std::size_t>(samples.rend() - last);
    double best = 0;
    double bestPower = 0;
    for (double f = 300; f <= 1500; f += 1) {
        double re = 0;
        double im = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double phase = 2 * 3.14159265358979 * f * static_cast<double>(i) / rate;
            re += samples[i] * std::cos(phase);
            im += samples[i] * std::sin(phase);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

// A user's session of its own: data, settings and caches in a temporary folder.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
            << "these tests need an X server: run them through scripts/test (Xvfb)";
        ASSERT_TRUE(home.isValid());
        executable = qEnvironmentVariable("KESTRUNE_EXECUTABLE");
        ASSERT_TRUE(QFile::exists(executable)) << executable.toStdString();
        dataFolder = home.filePath(QStringLiteral("data/Kestrune"));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
    }

    void TearDown() override {
        for (QProcess* process : {&application, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcessEnvironment environment(const std::string& pulseServer) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The application as a user starts it: not as a test process.
        env.remove(QStringLiteral("KESTRUNE_UNDER_TEST"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(pulseServer));
        // Chromium's sandbox cannot start as root, as tests run here.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return env;
    }

    void writeData(const QString& name, const QByteArray& bytes) const {
        QFile file(QDir(dataFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readData(const QString& name) const {
        QFile file(QDir(dataFolder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The application's main window once it is shown; none after `seconds`.
    std::optional<QString> shownWindow(double seconds) {
        QString id;
        const bool found = waitUntil(
            [&] {
                id = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(application.processId()),
                          QStringLiteral("--name"), QStringLiteral("^Kestrune$")})
                         .split('\n')
                         .first();
                return !id.isEmpty() || application.state() == QProcess::NotRunning;
            },
            seconds);
        if (!found || id.isEmpty()) {
            return std::nullopt;
        }
        return id;
    }

    // A shown window of the application by its exact title; none after `seconds`.
    std::optional<QString> shownWindowNamed(const QString& title, double seconds) {
        QString id;
        const bool found = waitUntil(
            [&] {
                // Both conditions: xdotool matches any one of them by default.
                id = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(application.processId()), QStringLiteral("--name"),
                          '^' + title + '$'})
                         .split('\n')
                         .first();
                return !id.isEmpty();
            },
            seconds);
        if (!found) {
            return std::nullopt;
        }
        return id;
    }

    // Where the window lies on the screen.
    static QRect windowFrame(const QString& window) {
        const QStringList geometry =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                .split('\n');
        const auto value = [&](const QString& key) {
            for (const QString& line : geometry) {
                if (line.startsWith(key + '=')) {
                    return line.mid(key.size() + 1).toInt();
                }
            }
            return 0;
        };
        return QRect(value(QStringLiteral("X")), value(QStringLiteral("Y")),
                     value(QStringLiteral("WIDTH")), value(QStringLiteral("HEIGHT")));
    }

    // The window as the screen shows it: the machine's GL picture is composed there, not in
    // the window's own pixels.
    QImage windowPicture(const QString& window) const {
        const QRect frame = windowFrame(window);
        const QString path = home.filePath(QStringLiteral("window.png"));
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"),
             QStringLiteral("0"), QStringLiteral("-video_size"),
             QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()), QStringLiteral("-i"),
             qEnvironmentVariable("DISPLAY") +
                 QStringLiteral("+%1,%2").arg(frame.x()).arg(frame.y()),
             QStringLiteral("-frames:v"), QStringLiteral("1"), path});
        return QImage(path);
    }

    // A part of the screen, `area` in the coordinates of a window at `frame`; quick enough to
    // poll.
    static QImage screenPart(const QRect& frame, const QRect& area) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x() + area.x(), frame.y() + area.y(), area.width(), area.height())
            .toImage();
    }

    // The middle of the pixels of `color` in the lower half of a picture.
    static std::optional<QPoint> find(const QImage& image, QColor color) {
        qint64 x = 0;
        qint64 y = 0;
        qint64 count = 0;
        for (int row = image.height() / 2; row < image.height(); ++row) {
            for (int column = 0; column < image.width(); ++column) {
                const QColor seen = image.pixelColor(column, row);
                if (std::abs(seen.red() - color.red()) < 8 &&
                    std::abs(seen.green() - color.green()) < 8 &&
                    std::abs(seen.blue() - color.blue()) < 8) {
                    x += column;
                    y += row;
                    ++count;
                }
            }
        }
        if (count == 0) {
            return std::nullopt;
        }
        return QPoint(static_cast<int>(x / count), static_cast<int>(y / count));
    }

    std::optional<int> terminate() {
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        if (!application.waitForFinished(static_cast<int>(patience * 1000))) {
            return std::nullopt;
        }
        return application.exitStatus() == QProcess::NormalExit ? application.exitCode() : -1;
    }

    QTemporaryDir home;
    QString executable;
    QString dataFolder;
    QProcess application;
    QProcess second;
};

TEST_F(LaunchTest, KeyingSoundsPrintsAndCopiesAndSigtermQuitsWithTheStoresKept) {
    // A returning user: the first place is home, where the free-play panel shows.
    const QByteArray progress = R"({"onboardingDone": true, "version": 1})";
    writeData(QStringLiteral("progress.json"), progress);
    QTemporaryDir pulseFolder;
    PulseServer pulse(pulseFolder);
    const auto failure = pulse.start();
    ASSERT_FALSE(failure) << *failure;

    application.setProcessEnvironment(environment(pulse.address()));
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer started;
    started.start();
    application.start(executable, {});
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const double startUp = static_cast<double>(started.nsecsElapsed()) / 1e9;

    // A second start leaves the running one and the stores alone.
    second.setProcessEnvironment(environment(pulse.address()));
    second.start(executable, {});
    ASSERT_TRUE(second.waitForFinished(static_cast<int>(patience * 1000)));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_THAT(second.readAllStandardError().toStdString(),
                ::testing::HasSubstr("Kestrune is already running."));
    EXPECT_EQ(application.state(), QProcess::Running);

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

    MonitorRecording recording(pulse, "keyed");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();

    // One short press of the bound straight key (Space) in the focused main window: a dit.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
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
    QTemporaryDir pulseFolder;
    PulseServer pulse(pulseFolder);
    const auto failure = pulse.start();
    ASSERT_FALSE(failure) << *failure;
    application.setProcessEnvironment(environment(pulse.address()));
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(executable, {});
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    // As a user would, once the machine is drawn.
    waitUntil([] { return false; }, 4);

    // The Settings button is the last on the toolbar, under the menu bar.
    const QRect main = windowFrame(*window);
    const int toolbarTop = main.height() - 645;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), *window,
         QString::number(main.width() - 12 - 17), QString::number(toolbarTop + 26),
         QStringLiteral("click"), QStringLiteral("1")});
    const std::optional<QString> settings = shownWindowNamed(QStringLiteral("General"), patience);
    ASSERT_TRUE(settings) << "the Settings window did not open";
    waitUntil([] { return false; }, 0.5);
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
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *settings});
    waitUntil([] { return false; }, 0.3);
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
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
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
    waitUntil([] { return false; }, 0.5);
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

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Listing the tests needs no display; running them does (SetUp says so).
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
