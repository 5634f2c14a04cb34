#pragma once

// What every launch test of the real executable shares: a user session of its own in a
// temporary folder, the window found with xdotool, its picture and the sound a null sink heard.

#include "MorseAudio/PulseServer.h"
#include "ServerKeyTimes.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace kestrune::test {

inline constexpr double rate = 48000;
// Only a failing run waits this long: the first start of the web engine on a busy machine is
// slow.
inline constexpr double patience = 20.0;

inline bool waitUntil(const std::function<bool()>& done, double seconds) {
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

// What `program` printed; a program still running after its bound is killed, and the test's
// output names it (an xdotool waiting with --sync for what never comes).
inline QString run(const QString& program, const QStringList& arguments, double seconds = 10) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(static_cast<int>(seconds * 1000)) &&
        process.state() != QProcess::NotRunning) {
        std::cerr << (program + u' ' + arguments.join(u' ')).toStdString()
                  << ": still running after " << seconds << " s, killed" << std::endl;
        process.kill();
        process.waitForFinished(5000);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Resident memory of a process in MB; 0 when it is gone.
inline double residentMB(qint64 pid) {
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
inline QList<qint64> children(qint64 pid) {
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
inline std::size_t loudEnd(const std::vector<float>& samples) {
    const auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](float x) { return std::abs(x) > 0.1f; });
    return static_cast<std::size_t>(samples.rend() - last);
}

// The loud part of a recording and its frequency from upward zero crossings.
struct Tone {
    double seconds = 0;
    double frequency = 0;
};

inline std::optional<Tone> loudTone(const std::vector<float>& samples) {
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
    Tone tone;
    tone.seconds = static_cast<double>(to - from) / rate;
    tone.frequency = medianPitch(samples, bestStart, bestEnd - 1, rate);
    return tone;
}

// The strongest frequency between 300 and 1500 Hz, to the hertz, of the loud part of a
// recording: the keying clicks spread over every frequency, the tone stands at one.
inline double peakFrequency(const std::vector<float>& samples) {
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

// The centres of the words on a row of buttons, left to right: runs of columns with dark
// pixels near `y`, split at gaps wider than a word space.
inline std::vector<QPoint> wordsOnRow(const QImage& picture, int y, int from, int to) {
    std::vector<QPoint> words;
    int start = -1;
    int last = -1;
    const auto close = [&] {
        if (start >= 0) {
            words.emplace_back((start + last) / 2, y);
        }
    };
    for (int x = from; x <= to && x < picture.width(); ++x) {
        bool dark = false;
        for (int dy = -5; dy <= 5 && !dark; ++dy) {
            dark = picture.pixelColor(x, y + dy).lightness() < 200;
        }
        if (!dark) {
            continue;
        }
        if (start < 0 || x - last > 9) {
            close();
            start = x;
        }
        last = x;
    }
    close();
    return words;
}

// A left click at a point of the window.
inline void click(const QString& window, QPoint at) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// The message sheet: the longest run of its near-white rows down the window's middle, and its
// right edge on its first row. None when the picture holds no such run.
inline std::optional<QRect> messageSheet(const QImage& picture) {
    const auto white = [&](int x, int y) {
        const QColor seen = picture.pixelColor(x, y);
        // The frosted sheet is a shade lighter than the studio (245, 245, 247) around it.
        return seen.red() >= 248 && seen.green() >= 248 && seen.blue() >= 248;
    };
    const int x = picture.width() / 2;
    int bestTop = -1;
    int bestLength = 0;
    for (int y = 0; y < picture.height();) {
        if (!white(x, y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < picture.height() && white(x, y)) {
            ++y;
        }
        if (y - top > bestLength) {
            bestLength = y - top;
            bestTop = top;
        }
    }
    if (bestLength < 40) {
        return std::nullopt;
    }
    const int row = bestTop + 4;
    int right = x;
    while (right + 1 < picture.width() && white(right + 1, row)) {
        ++right;
    }
    int left = x;
    while (left > 0 && white(left - 1, row)) {
        --left;
    }
    return QRect(QPoint(left, bestTop), QPoint(right, bestTop + bestLength - 1));
}

// Keys pressed one after the other, by their X names.
inline void keys(const QStringList& names) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
    arguments.append(names);
    run(QStringLiteral("xdotool"), arguments);
}

// Asks a window to close as a window manager's close button does: WM_DELETE_WINDOW.
inline void askToClose(const QString& window) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return;
    }
    const auto atom = [x](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.toULong());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    xcb_disconnect(x);
}

// xdotool for presses of set lengths, as a program and its arguments: at real-time priority
// where the test may raise it, so that the machine's other work does not stretch its sleeps.
inline std::pair<QString, QStringList> timedXdotool(const QStringList& arguments) {
    static const bool realtime = [] {
        QProcess probe;
        probe.start(QStringLiteral("chrt"),
                    {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("true")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    if (!realtime) {
        return {QStringLiteral("xdotool"), arguments};
    }
    return {QStringLiteral("chrt"),
            QStringList{QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("xdotool")} +
                arguments};
}

// The lengths a run of presses asks for, in the order the server stamps them: press, gap,
// press, ...
inline std::vector<double> askedLengths(const std::vector<double>& presses, double gap) {
    std::vector<double> lengths;
    for (std::size_t k = 0; k < presses.size(); ++k) {
        if (k > 0) {
            lengths.push_back(gap);
        }
        lengths.push_back(presses[k]);
    }
    return lengths;
}

// Presses of Space of the given lengths, `gap` seconds apart, in one run of xdotool so that
// the timing holds as well as the machine lets it.
inline void pressSpace(const std::vector<double>& presses, double gap) {
    const std::vector<double> lengths = askedLengths(presses, gap);
    QStringList arguments;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        if (k % 2 == 0) {
            arguments << QStringLiteral("keydown") << QStringLiteral("space");
        }
        arguments << QStringLiteral("sleep") << QString::number(lengths[k]);
        if (k % 2 == 0) {
            arguments << QStringLiteral("keyup") << QStringLiteral("space");
        }
    }
    const auto [program, words] = timedXdotool(arguments);
    run(program, words);
}

// The same, saying how the server stamped the presses.
inline KeyedRun pressSpace(const std::vector<double>& presses, double gap, ServerKeyTimes& stamps) {
    stamps.take();
    pressSpace(presses, gap);
    return keyedRun(stamps.take(), askedLengths(presses, gap));
}

// What Copy Text (Ctrl+Shift+C) puts on the clipboard from the window's place; empty when the
// application took no new copy within a few seconds. The text is read once the clipboard has
// changed hands: read sooner, it is the copy before, or nothing at all where the application
// took the clipboard after this process asked for it (Qt refuses a request older than its copy).
inline QString copiedText(const QString& window) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool copied = false;
    const QMetaObject::Connection watch =
        QObject::connect(clipboard, &QClipboard::changed, [&copied](QClipboard::Mode mode) {
            copied = copied || mode == QClipboard::Clipboard;
        });
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window,
                                    QStringLiteral("ctrl+shift+c")});
    waitUntil([&copied] { return copied; }, 5);
    QObject::disconnect(watch);
    return copied ? clipboard->text() : QString();
}

// Whether a seen pixel is `color`, give or take what drawing and scaling change.
inline bool near(QColor seen, QColor color) {
    return std::abs(seen.red() - color.red()) < 8 && std::abs(seen.green() - color.green()) < 8 &&
           std::abs(seen.blue() - color.blue()) < 8;
}

// The middles of the words of dark text (lightness under 120) near row `y` of the whole
// picture, left to right: runs of columns with such pixels within 4 rows of it, split at gaps
// wider than a word space.
inline std::vector<QPoint> darkWordsOnRow(const QImage& picture, int y) {
    std::vector<QPoint> words;
    int start = -1;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x) {
        bool dark = false;
        for (int dy = -4; dy <= 4 && !dark; ++dy) {
            dark = y + dy >= 0 && y + dy < picture.height() &&
                   picture.pixelColor(x, y + dy).lightness() < 120;
        }
        if (!dark) {
            continue;
        }
        if (start >= 0 && x - last > 9) {
            words.emplace_back((start + last) / 2, y);
            start = -1;
        }
        if (start < 0) {
            start = x;
        }
        last = x;
    }
    if (start >= 0) {
        words.emplace_back((start + last) / 2, y);
    }
    return words;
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
        // The sound server's cookie, as a user's sound server leaves it in their home. In a home
        // without one, every sound connection of the application and of its web engine makes it
        // at once, and libpulse now and then says on stderr that it could not.
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/pulse"))));
        QFile cookie(home.filePath(QStringLiteral("config/pulse/cookie")));
        ASSERT_TRUE(cookie.open(QIODevice::WriteOnly));
        QByteArray bytes(256, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / 4);
        ASSERT_EQ(cookie.write(bytes), bytes.size());
    }

    void TearDown() override {
        for (QProcess* process : {&application, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        readAppLog();
    }

    // With the application's standard error in a channel of its own: what it wrote since the
    // last call, kept for `waitForLog` and passed on to the test's own standard error, where a
    // failure's output shows it.
    void readAppLog() {
        if (application.processChannelMode() != QProcess::SeparateChannels) {
            return;
        }
        const QByteArray more = application.readAllStandardError();
        std::cerr << more.toStdString() << std::flush;
        appLog += more;
    }

    // Waits for a line of the application's log containing `text`, written since the last one
    // found; the next wait looks after it.
    bool waitForLog(const QByteArray& text, double seconds) {
        return waitUntil(
            [&] {
                readAppLog();
                const qsizetype found = appLog.indexOf(text, appLogMark);
                if (found < 0) {
                    return false;
                }
                appLogMark = found + text.size();
                return true;
            },
            seconds);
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
        // What the instrument made of each key edge, in the output of a test that fails, and the
        // application's own account of its start, its threads and its quit, which the tests read.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("com.vantorel.kestrune.keying.debug=true;"
                                  "com.vantorel.kestrune.app.info=true"));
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
                // Both conditions: xdotool matches any one of them by default.
                id = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(application.processId()), QStringLiteral("--name"),
                          QStringLiteral("^Kestrune$")})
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

    // Whether the main window shows now; a window manager's frame makes it the root's
    // grandchild, so it is looked for at any depth.
    bool mainWindowShown() const {
        return !run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(application.processId()), QStringLiteral("--name"),
                     QStringLiteral("^Kestrune$")})
                    .isEmpty();
    }

    // Starts Kestrune again, as from a menu or a terminal, while the application runs; false
    // when that start did not end.
    bool startAgain() {
        second.setProcessEnvironment(environment(pulse.address()));
        second.start(executable, {});
        return second.waitForFinished(static_cast<int>(patience * 1000));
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

    // The application's windows on screen: the main window, and a menu or dialog while one
    // shows.
    QStringList visibleWindows() const {
        // A search walks the whole tree and, on a busy machine, now and then leaves out a window
        // that stays (one going meanwhile cuts its walk short): a window missing from a list
        // taken before a menu opened would pass for the menu, so two searches are joined.
        QStringList windows;
        for (int search = 0; search < 2; ++search) {
            for (const QString& id :
                 run(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(application.processId()),
                      QStringLiteral("")})
                     .split(u'\n', Qt::SkipEmptyParts)) {
                if (!windows.contains(id)) {
                    windows.append(id);
                }
            }
        }
        // xdotool lists the root window too, though not on every call.
        windows.removeAll(rootWindow());
        windows.sort();
        return windows;
    }

    // The X server's root window, as xdotool writes a window.
    static QString rootWindow() {
        static const QString root = [] {
            xcb_connection_t* x = xcb_connect(nullptr, nullptr);
            const QString id =
                xcb_connection_has_error(x)
                    ? QString()
                    : QString::number(xcb_setup_roots_iterator(xcb_get_setup(x)).data->root);
            xcb_disconnect(x);
            return id;
        }();
        return root;
    }

    // A window that is not among `known` once one shows (a menu, a dialog); none after
    // `seconds`.
    std::optional<QString> newWindow(const QStringList& known, double seconds = patience) const {
        std::optional<QString> found;
        waitUntil(
            [&] {
                for (const QString& id : visibleWindows()) {
                    if (!known.contains(id)) {
                        found = id;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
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

public: // the screen's helpers serve the test files' free functions too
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

    // A part of the screen, `area` in the coordinates of a window at `frame`; quick enough to
    // poll.
    static QImage screenPart(const QRect& frame, const QRect& area) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x() + area.x(), frame.y() + area.y(), area.width(), area.height())
            .toImage();
    }

    // Waits until `area` of a window at `frame` has shown the same picture on every look for a
    // few frames of a software-drawn window: what was opened, slid in or drawn has come to
    // rest. False after `seconds`.
    static bool stillOnScreen(const QRect& frame, const QRect& area, double seconds = patience) {
        QImage last = screenPart(frame, area);
        QElapsedTimer unchanged;
        unchanged.start();
        return waitUntil(
            [&] {
                QImage now = screenPart(frame, area);
                if (now.isNull() || now != last) {
                    last = std::move(now);
                    unchanged.restart();
                    return false;
                }
                return unchanged.elapsed() >= 150;
            },
            seconds);
    }

    // Waits until the machine shows above a place's panel, a dark pixel in a band across its
    // stage: a loaded machine may still be making its shaders when the place has opened.
    static bool machineShown(const QRect& frame) {
        const QRect stage(frame.width() / 4, frame.height() / 4, frame.width() / 2, 60);
        return waitUntil(
            [&] {
                const QImage part = screenPart(frame, stage);
                for (int y = 0; y < part.height(); y += 4) {
                    for (int x = 0; x < part.width(); x += 4) {
                        if (part.pixelColor(x, y).lightness() < 200) {
                            return true;
                        }
                    }
                }
                return false;
            },
            patience);
    }

    // Waits until `area` shows something else than `before`, and that comes to rest.
    static bool changedThenStill(const QRect& frame, const QRect& area, const QImage& before) {
        return waitUntil([&] { return screenPart(frame, area) != before; }, patience) &&
               stillOnScreen(frame, area);
    }

    // Waits until a window stands where it will stay, at its full size, with its picture at
    // rest: the same frame before and after its picture held still.
    static bool settled(const QString& window, double seconds = patience) {
        return waitUntil(
            [&] {
                const QRect frame = windowFrame(window);
                return frame.isValid() &&
                       stillOnScreen(frame, QRect(QPoint(0, 0), frame.size()), seconds) &&
                       windowFrame(window) == frame;
            },
            seconds);
    }

protected:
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

    // Waits for a newly shown window's first picture (the page has loaded) and for it to come
    // to rest.
    static bool drawn(const QString& window) {
        const QRect frame = windowFrame(window);
        const QRect whole(QPoint(0, 0), frame.size());
        return changedThenStill(frame, whole, screenPart(frame, whole));
    }

    // Starts the test's sound server, which the application is given and which lives as long as
    // the test.
    void startPulse() {
        const auto failure = pulse.start();
        ASSERT_FALSE(failure) << *failure;
    }

    // Starts the application with the test's sound server and waits for its window.
    std::optional<QString> startShown(QProcess::ProcessChannelMode channels) {
        return startShown(environment(pulse.address()), channels);
    }

    std::optional<QString> startShown(const QProcessEnvironment& env,
                                      QProcess::ProcessChannelMode channels) {
        application.setProcessEnvironment(env);
        application.setProcessChannelMode(channels);
        application.start(executable, {});
        return shownWindow(patience);
    }

    // Starts a returning user's application at a scale of 2, with the test's sound server, and
    // waits for its window (none if it did not come).
    void startReturningAtScaleTwo(std::optional<QString>& window) {
        writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
        ASSERT_NO_FATAL_FAILURE(startPulse());
        QProcessEnvironment env = environment(pulse.address());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        window = startShown(env, QProcess::SeparateChannels);
        ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    }

    // Starts the application, waits for its window and for the machine to be drawn in it, and
    // gives the window the keyboard's focus.
    std::optional<QString> startDrawn() {
        // Separate, for the key thread's word that the window has the focus.
        const std::optional<QString> window = startShown(QProcess::SeparateChannels);
        if (!window) {
            return std::nullopt;
        }
        drawn(*window);
        focus(*window);
        if (!waitForLog("key thread: the window has the focus", patience)) {
            return std::nullopt;
        }
        return window;
    }

    // Clicks the toolbar's pillar `offset` points right of the window's centre (the pillars are
    // centred on the toolbar under the menu bar) and gives the window the focus again.
    void openPillar(const QString& window, int offset) {
        const QRect frame = windowFrame(window);
        const int toolbarTop = frame.height() - 645;
        const QRect below(0, toolbarTop + 52, frame.width(), frame.height() - toolbarTop - 52);
        const QImage before = screenPart(frame, below);
        click(window, QPoint(frame.width() / 2 + offset, toolbarTop + 26));
        // The place has come in once what is under the toolbar changed and came to rest.
        changedThenStill(frame, below, before);
        focus(window);
    }

    // Brings `window` to rest and gives it the focus; false when no key thread then says it
    // reads the window's keys.
    bool focusedForTheKeyThread(const QString& window) {
        settled(window);
        focus(window);
        return waitForLog("key thread: the window has the focus", patience);
    }

    static void focus(const QString& window) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }

    // Gives a window the focus and waits until the X server says it has it.
    static bool focused(const QString& window) {
        focus(window);
        return waitUntil(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == window;
            },
            patience);
    }

    std::optional<int> terminate() {
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        if (!application.waitForFinished(static_cast<int>(patience * 1000))) {
            return std::nullopt;
        }
        readAppLog();
        return application.exitStatus() == QProcess::NormalExit ? application.exitCode() : -1;
    }

    QTemporaryDir home;
    QTemporaryDir pulseFolder;
    PulseServer pulse{pulseFolder};
    QString executable;
    QString dataFolder;
    QProcess application;
    QProcess second;
    QByteArray appLog;
    qsizetype appLogMark = 0;
};

} // namespace kestrune::test
