// Type Anywhere's figures on X11, under an X server and a session bus of its own, against a
// receiving application (a line edit with accessibility on) in its own process:
// - a letter closed (the controller's secure-input and focus reads, then the post) → the
//   character in the receiver, p50/p95/max over 200 letters;
// - run breaks the key tap reports while the system types 1,000 characters (our own keys);
// - each AT-SPI focus read while the receiver is stopped (SIGSTOP), p50/p95/max over 20;
// - the straight key (Right Alt, from another X client) -> the tone switched on by the key tap's
//   thread, raised as the application raises it, p50/p99/max over 200 presses at rest and 200
//   with a spinning process beside it on every core.
// Run: build/default/bench/AnywhereX11/kestrune_anywhere_x11_bench, or bench/anywhere-figures
// for an ordinary user's figures with RealtimeKit.
#include "MorseApp/Instrument/Linux/RealtimePriority.h"
#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseApp/Support/OwnXServer.h"
#include "MorseApp/Support/SessionBus.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/Linux/AtspiFocusReader.h"
#include "MorseApp/TypeAnywhere/Linux/X11EventTap.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"
#include "Support/ChildProcess.h"
#include "../SpinningProcesses.h"

#include <QGuiApplication>
#include <QDBusConnection>

#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrune;

namespace {

struct Figures {
    double p50 = 0;
    double high = 0; // the 95th percentile, or the one asked for
    double max = 0;
};

Figures figures(std::vector<double> values, double high = 0.95) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
    };
    return {at(0.5), at(high), values.back()};
}

// The sound core's place: the moment the live key's tone is switched on. Any thread.
class ToneStamps final : public SoundDriving {
public:
    void keyDown() override { m_lastDown.store(monotonicSeconds()); }
    void keyUp() override {}
    void setMotor(bool) override {}
    void printerTick() override {}
    bool play(const MorseTimeline&, std::uint64_t) override { return true; }
    void stopPlayback() override {}
    double lastDown() const { return m_lastDown.load(); }

private:
    std::atomic<double> m_lastDown{0};
};

// Raises `thread` as the application raises its keying threads and waits for the answer.
ThreadPriority raiseAsTheApplicationDoes(pid_t thread) {
    RealtimePriority priority(QDBusConnection::systemBus());
    std::optional<ThreadPriority> got;
    priority.raise(thread, {PaddleKeyer::realTimePriority, PaddleKeyer::raisedNice},
                   [&got](const ThreadPriority& answer) { got = answer; });
    const double deadline = monotonicSeconds() + 10;
    while (!got && monotonicSeconds() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return got.value_or(ThreadPriority{});
}

// Presses of Right Alt from another client, each from the moment it leaves that client to the
// tone switched on; none for a press whose tone never came.
std::vector<double> keyToTone(xcb_connection_t* other, const ToneStamps& tones, int presses) {
    constexpr std::uint8_t rightAlt = 108;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> pause(0.04, 0.12);
    std::vector<double> latencies;
    const auto send = [other](bool down) {
        xcb_test_fake_input(other, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, rightAlt,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(other);
    };
    for (int i = 0; i < presses; ++i) {
        const double before = tones.lastDown();
        const double start = monotonicSeconds();
        send(true);
        while (tones.lastDown() == before && monotonicSeconds() < start + 2) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (tones.lastDown() != before) {
            latencies.push_back((tones.lastDown() - start) * 1000);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
        send(false);
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
    }
    return latencies;
}

// The receiver's text lines, read as they come.
class Receiver {
public:
    bool start(const QByteArray& display) {
        if (!m_process.start(
                KESTRUNE_ANYWHERE_RECEIVER, {"-platform", "xcb"},
                {{"DISPLAY", display.toStdString()},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"DBUS_SESSION_BUS_ADDRESS", test::SessionBus::shared().address()}})) {
            return false;
        }
        return waitFor("ready\n", 20);
    }
    // Waits at most `seconds` for `line` to come after what was seen so far.
    bool waitFor(const std::string& line, double seconds) {
        const double deadline = monotonicSeconds() + seconds;
        while (monotonicSeconds() < deadline) {
            if (const std::size_t at = m_output.find(line, m_seen); at != std::string::npos) {
                m_seen = at + line.size();
                return true;
            }
            m_output += m_process.read(0.002);
            QCoreApplication::processEvents();
        }
        return false;
    }
    test::ChildProcess& process() { return m_process; }

private:
    test::ChildProcess m_process;
    std::string m_output;
    std::size_t m_seen = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        std::fprintf(stderr, "no Xvfb (scripts/setup installs it)\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray::fromStdString(test::SessionBus::shared().address()));
    Receiver receiver;
    if (!receiver.start(server.display())) {
        std::fprintf(stderr, "the receiver did not start\n");
        return 1;
    }

    auto ledger = std::make_shared<PostLedger>();
    X11EventTap tap(server.display(), ledger, [] { return true; });
    std::atomic<int> breaks{0};
    TapGate::Config config;
    config.enabled = true;
    if (tap.install(config,
                    [&breaks](const TapGate::Decision& decision, double) {
                        if (decision.kind != TapGate::Decision::Kind::ignore) {
                            ++breaks;
                        }
                    },
                    {}) != TapStatus::started) {
        std::fprintf(stderr, "no tap: %s\n", qPrintable(tap.failure()));
        return 1;
    }
    KeyEventPoster poster(std::make_shared<XTestKeyPosting>(server.display(), ledger), ledger, {},
                          monotonicClock());

    // What the controller does when a letter closes: secure input (a password field, a locked
    // screen), the focus, then the post.
    AtspiFocusReader reader;
    const auto letterClosed = [&](const QString& letter) {
        if (reader.passwordFocused() || X11Session::screenLocked()) {
            return false;
        }
        reader.focused();
        return poster.post({TypedPost::makeText(letter)}) == 1;
    };
    const QString letters = QStringLiteral("ETAONRISHDLUCMWFGYPBVKJXQZ0123456789.,?/=");
    QString typed;
    std::vector<double> latencies;
    for (int i = 0; i < 1000; ++i) {
        const QString letter = letters.at(i % letters.size());
        const double start = monotonicSeconds();
        if (!(i < 200 ? letterClosed(letter) : poster.post({TypedPost::makeText(letter)}) == 1)) {
            std::fprintf(stderr, "post %d failed (%zu in the ledger)\n", i, ledger->size());
            return 1;
        }
        typed += letter;
        if (!receiver.waitFor("text:" + typed.toStdString() + "\n", 5)) {
            std::fprintf(stderr, "letter %d did not arrive\n", i);
            return 1;
        }
        if (i < 200) {
            latencies.push_back((monotonicSeconds() - start) * 1000);
        }
    }
    const Figures typing = figures(latencies);
    std::printf("letter closed (secure input, focus, post) -> character in the receiver: p50 %.2f "
                "ms, p95 %.2f ms, max %.2f ms "
                "(200 letters)\n",
                typing.p50, typing.high, typing.max);
    // The tap saw every own key by now: the receiver has them all.
    std::printf("run breaks while typing 1000 characters: %d\n", breaks.load());
    tap.uninstall();

    if (!reader.focused()) {
        std::fprintf(stderr, "the receiver's focus cannot be read\n");
        return 1;
    }
    receiver.process().kill(SIGSTOP);
    std::vector<double> reads;
    for (int i = 0; i < 20; ++i) {
        const double start = monotonicSeconds();
        reader.passwordFocused(); // always a whole read
        reads.push_back((monotonicSeconds() - start) * 1000);
    }
    receiver.process().kill(SIGCONT);
    const Figures stopped = figures(reads);
    std::printf("AT-SPI read of a stopped application: p50 %.1f ms, p95 %.1f ms, max %.1f ms "
                "(20 reads)\n",
                stopped.p50, stopped.high, stopped.max);
    const bool posted = poster.post({TypedPost::makeText(QStringLiteral("K"))}) == 1;
    const bool resumed = receiver.waitFor("text:" + typed.toStdString() + "K\n", 10);
    std::printf("typing after the receiver resumed: posted %s, arrived %s\n", posted ? "yes" : "no",
                resumed ? "yes" : "no");

    // The straight key into the receiver, which has the focus: the tap's thread sounds it.
    auto tones = std::make_shared<ToneStamps>();
    TapKeyer keyer(tones);
    std::atomic<pid_t> tapThread{0};
    tap.onThreadStarted([&tapThread](pid_t thread) { tapThread = thread; });
    if (tap.install(config,
                    [&keyer](const TapGate::Decision& decision, double at) {
                        if (decision.kind == TapGate::Decision::Kind::straight) {
                            keyer.key(decision.down, at);
                        }
                    },
                    {}) != TapStatus::started) {
        std::fprintf(stderr, "no tap: %s\n", qPrintable(tap.failure()));
        return 1;
    }
    while (tapThread.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ThreadPriority got = raiseAsTheApplicationDoes(tapThread.load());
    xcb_connection_t* other = xcb_connect(server.display().constData(), nullptr);
    const std::vector<double> atRest = keyToTone(other, *tones, 200);
    std::vector<double> loaded;
    std::size_t spinning = 0;
    {
        SpinningProcesses load;
        spinning = load.count();
        loaded = keyToTone(other, *tones, 200);
    }
    xcb_disconnect(other);
    tap.uninstall();
    if (atRest.empty() || loaded.empty()) {
        std::fprintf(stderr, "the straight key sounded no tone\n");
        return 1;
    }
    const Figures rest = figures(atRest, 0.99);
    const Figures busy = figures(loaded, 0.99);
    std::printf("tap thread: %s\n", qUtf8Printable(got.describe()));
    std::printf("straight key -> tone at rest: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu of 200 "
                "presses)\n",
                rest.p50, rest.high, rest.max, atRest.size());
    std::printf("straight key -> tone with %zu spinning processes: p50 %.2f ms, p99 %.2f ms, max "
                "%.2f ms (%zu of 200 presses)\n",
                spinning, busy.p50, busy.high, busy.max, loaded.size());
    return 0;
}
