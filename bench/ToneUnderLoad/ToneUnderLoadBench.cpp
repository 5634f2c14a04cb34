// The live tone on a real PulseAudio server as a user hears it: is every press heard whole, from
// its press click under a rising ramp to its release click over a falling one, after a rest, on a
// busy machine and through a stalled server; how long does a key take to be heard.
//
// Starts a server of its own with a null sink, plays the sound core through the real engine and
// backend, and records the sink's monitor. A keying thread presses the key as the key thread
// does (the core keyed on its own thread): PRESSES presses held 50-400 ms, 0.15-0.5 s apart, every
// tenth after a rest taken in turn from RESTS; then the main thread sends "cq de ab1cd" at
// 20 wpm SENDS times, the first after a rest. Each tone in the recording is judged against the
// sound the core renders for a whole press (HeardTones). Prints, per rest and in all:
// - whole: tones whose start and end are both whole; cut starts, cut ends, presses not heard;
// - heard minus held: the tone's length from its first sample to its release against the key's;
// - key to first sample: key-down to the host time of the buffer that sounds it, which the output
//   gives as the moment it expects the buffer heard;
// - key to monitor (with --monitor-latency 2 only): key-down to the tone's onset at the sink's
//   monitor, each recorded chunk stamped as it is read;
// - what the output did: underflows, rests, changes written (those that waited for a stalled
//   server), and the time from a key to its write.
// By default the recorder asks for a long latency, so that the sink runs on what the stream asks
// for, as a desktop's device does; a recorder asking for 2 ms holds the sink on 2 ms blocks.
// The render thread, the keying thread and the recorder run at SCHED_FIFO 1 where the process
// may, as the application's threads do on a desktop.
//
//   build/default/bench/ToneUnderLoad/kestrune_tone_bench [--spin K] [--presses N]
//       [--rests 3,6,10] [--sends N] [--stall MS] [--monitor-latency MS] [--plain-server]
// KESTRUNE_BENCH_VERBOSE=1 also lists every tone heard and every press with its verdict.
// --spin K runs K busy processes per processor beside it (killed at the end); --stall MS stops
// the whole server for MS milliseconds while every fifth press is held and again from 40 ms
// before its release, and from 40 ms before every fifth press but two; --plain-server runs the
// sound server without real-time scheduling or raised priority.

#include "MorseAudio/Linux/PulseBackend.h"
#include "MorseAudio/MorseEngine.h"
#include "MorseAudio/SoundCore.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Encoder.h"
#include "../../tests/MorseAudio/HeardTones.h"
#include "../../tests/MorseAudio/PulseServer.h"
#include "../SpinningProcesses.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrune;

namespace {

constexpr double rate = 48000;
constexpr double pitch = 600;

bool makeRealTime(pid_t thread) {
    sched_param parameter{};
    parameter.sched_priority = 1;
    return sched_setscheduler(thread, SCHED_FIFO, &parameter) == 0;
}

// The load averages over 1, 5 and 15 minutes.
std::string load() {
    std::istringstream averages(test::readText("/proc/loadavg"));
    std::string one, five, fifteen;
    averages >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The null sink's monitor through parec, each chunk stamped on the monotonic clock as it is read.
class StampedRecording {
public:
    StampedRecording(const test::PulseServer& server, int latencyMs) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        const std::string serverArgument = "--server=" + server.address();
        const std::string device =
            std::string("--device=") + test::PulseServer::sinkName + ".monitor";
        const std::string latency = "--latency-msec=" + std::to_string(latencyMs);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            makeRealTime(0);
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execlp("parec", "parec", serverArgument.c_str(), device.c_str(), "--format=float32le",
                   "--rate=48000", "--channels=1", "--raw", latency.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        m_fd = pipeEnds[0];
        m_samples.reserve(static_cast<std::size_t>(rate * 900));
        m_reader = std::thread([this] { read(); });
    }

    ~StampedRecording() { stop(); }

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

    // After stop(): the samples, and the monotonic time in seconds at which sample i was read at
    // the earliest (chunks are read late, never early).
    const std::vector<float>& samples() const { return m_samples; }
    double secondsAt(std::size_t i) const {
        const auto chunk =
            std::upper_bound(m_chunks.begin(), m_chunks.end(), i,
                             [](std::size_t index, const Chunk& c) { return index < c.end; });
        if (chunk == m_chunks.end()) {
            return 0;
        }
        return static_cast<double>(chunk->readAt) / 1e9 -
               static_cast<double>(chunk->end - 1 - i) / rate;
    }

private:
    struct Chunk {
        std::size_t end = 0; // one past its last sample
        long long readAt = 0;
    };

    void read() {
        makeRealTime(0);
        std::vector<char> buffer(1 << 16);
        std::size_t carried = 0;
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer.data() + carried, buffer.size() - carried);
            if (got <= 0) {
                return;
            }
            const long long at = monotonicNanoseconds();
            const std::size_t bytes = carried + static_cast<std::size_t>(got);
            const std::size_t whole = bytes / sizeof(float);
            std::lock_guard lock(m_mutex);
            const std::size_t first = m_samples.size();
            m_samples.resize(first + whole);
            std::memcpy(m_samples.data() + first, buffer.data(), whole * sizeof(float));
            m_chunks.push_back({first + whole, at});
            carried = bytes - whole * sizeof(float);
            std::memmove(buffer.data(), buffer.data() + whole * sizeof(float), carried);
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::vector<Chunk> m_chunks;
};

std::string figures(std::vector<double> values, double scale = 1e3, const char* unit = "ms") {
    if (values.empty()) {
        return "none";
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(
                                                      share * static_cast<double>(values.size())))];
    };
    char text[160];
    std::snprintf(text, sizeof text, "p50 %.1f %s, p99 %.1f %s, min %.1f, max %.1f (%zu)",
                  at(0.5) * scale, unit, at(0.99) * scale, unit, values.front() * scale,
                  values.back() * scale, values.size());
    return text;
}

struct Press {
    double down = 0;
    double up = 0;
    double restBefore = 0; // s of silence before it
    bool stalled = false;
    std::optional<double> toFirstSample;
};

struct Options {
    int spin = 0;
    bool plainServer = false;
    int presses = 200;
    std::vector<double> rests{3, 6, 10};
    int sends = 4;
    int stallMs = 0;
    int monitorLatencyMs = 2000;
};

std::vector<double> parseList(const std::string& text) {
    std::vector<double> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        values.push_back(std::stod(item));
    }
    return values;
}

// The tones heard for each press, by time: a press's tone starts within `window` s of its key.
struct Judged {
    const Press* press = nullptr;
    std::optional<test::HeardTone> tone;
};

// The time of the recording's first sample on the presses' clock, from the first press, heard
// where the output put it (its first sample's host time) as the first tone. A recorder with a
// long latency reads its chunks too late to tell it by their stamps.
double alignment(const std::vector<Press>& presses, const std::vector<test::HeardTone>& tones) {
    if (presses.empty() || tones.empty() || !presses.front().toFirstSample) {
        return 0;
    }
    return presses.front().down + *presses.front().toFirstSample -
           static_cast<double>(tones.front().start) / rate;
}

// Pairs each press with the tone that starts within 30 ms of where the output put it (its first
// sample's host time; a press without one, the first tone within `window` s after its key), in
// order. The recording's time is followed from pair to pair, so that its clock drifting from
// the presses' over minutes does not part them.
std::vector<Judged> match(const std::vector<Press>& presses,
                          const std::vector<test::HeardTone>& tones, double origin, double window) {
    std::vector<Judged> judged;
    std::size_t next = 0;
    for (const Press& press : presses) {
        Judged j{&press, std::nullopt};
        const auto at = [&](std::size_t k) {
            return origin + static_cast<double>(tones[k].start) / rate;
        };
        const double from =
            press.toFirstSample ? press.down + *press.toFirstSample - 0.03 : press.down - 0.05;
        const double to =
            press.toFirstSample ? press.down + *press.toFirstSample + 0.03 : press.down + window;
        while (next < tones.size() && at(next) < from) {
            ++next;
        }
        if (next < tones.size() && at(next) <= to) {
            if (press.toFirstSample) {
                origin = press.down + *press.toFirstSample -
                         static_cast<double>(tones[next].start) / rate;
            }
            j.tone = tones[next++];
        }
        judged.push_back(j);
    }
    return judged;
}

void report(const char* title, const std::vector<Judged>& judged) {
    int whole = 0, cutStart = 0, cutEnd = 0, lost = 0;
    std::vector<double> error;
    std::vector<double> first;
    for (const Judged& j : judged) {
        if (j.press->toFirstSample) {
            first.push_back(*j.press->toFirstSample);
        }
        if (!j.tone) {
            ++lost;
            continue;
        }
        cutStart += j.tone->wholeStart ? 0 : 1;
        cutEnd += j.tone->wholeEnd ? 0 : 1;
        whole += j.tone->wholeStart && j.tone->wholeEnd ? 1 : 0;
        error.push_back(j.tone->seconds(rate) - (j.press->up - j.press->down));
    }
    std::printf("%s: %zu presses: %d whole, %d cut starts, %d cut ends, %d not heard\n", title,
                judged.size(), whole, cutStart, cutEnd, lost);
    std::printf("  heard minus held:    %s\n", figures(error).c_str());
    std::printf("  key to first sample: %s\n", figures(first).c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--spin" && hasValue) {
            options.spin = std::atoi(argv[++i]);
        } else if (argument == "--plain-server") {
            options.plainServer = true;
        } else if (argument == "--presses" && hasValue) {
            options.presses = std::atoi(argv[++i]);
        } else if (argument == "--rests" && hasValue) {
            options.rests = parseList(argv[++i]);
        } else if (argument == "--sends" && hasValue) {
            options.sends = std::atoi(argv[++i]);
        } else if (argument == "--stall" && hasValue) {
            options.stallMs = std::atoi(argv[++i]);
        } else if (argument == "--monitor-latency" && hasValue) {
            options.monitorLatencyMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--spin K] [--presses N] [--rests 3,6,10] [--sends N] "
                         "[--stall MS] [--monitor-latency MS] [--plain-server]\n",
                         argv[0]);
            return 2;
        }
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    test::PulseServer server(folder);
    std::vector<std::string> serverOptions;
    if (options.plainServer) {
        serverOptions = {"--realtime=no", "--high-priority=no"};
    }

    if (const auto problem = server.start(serverOptions)) {
        std::fprintf(stderr, "tone bench: %s\n", problem->c_str());
        return 1;
    }
    StampedRecording recording(server, options.monitorLatencyMs);
    for (int i = 0; i < 1000 && recording.size() == 0; ++i) {
        sleepFor(0.01);
    }
    if (recording.size() == 0) {
        std::fprintf(stderr, "tone bench: the monitor gave no samples\n");
        return 1;
    }

    SoundCore core;
    core.apply(SoundSettings(pitch, 1, false));
    auto pulse = std::make_unique<PulseBackend>(server.address());
    PulseBackend& backend = *pulse;
    std::atomic<bool> renderRealTime{false};
    backend.onRenderThread(
        [&renderRealTime](pid_t thread) { renderRealTime.store(makeRealTime(thread)); });
    MorseEngine engine(core, std::move(pulse));
    if (auto started = engine.start(); !started) {
        std::fprintf(stderr, "tone bench: %s\n", started.error().message.c_str());
        return 1;
    }
    // A null sink that was idle runs out the long buffer it took for the recorder first.
    sleepFor(3.0);

    const std::string loadBefore = load();
    std::vector<std::optional<SpinningProcesses>> spinners(static_cast<std::size_t>(options.spin));
    for (auto& spinner : spinners) {
        spinner.emplace();
    }
    if (options.spin > 0) {
        sleepFor(2.0);
    }

    const auto healthBefore = backend.health();
    std::vector<Press> presses;
    bool keyRealTime = false;
    std::thread keyer([&] {
        keyRealTime = makeRealTime(0);
        std::mt19937 random(80);
        std::uniform_real_distribution<double> hold(0.05, 0.4);
        std::uniform_real_distribution<double> gap(0.15, 0.5);
        std::size_t rests = 0;
        for (int n = 0; n < options.presses; ++n) {
            Press press;
            press.restBefore = n % 10 == 9 && !options.rests.empty()
                                   ? options.rests[rests++ % options.rests.size()]
                                   : gap(random);
            // Every fifth press is held through a stall and released inside another; every fifth
            // but two is pressed inside one.
            const bool heldThrough = options.stallMs > 0 && n % 5 == 4;
            const bool pressedInside = options.stallMs > 0 && n % 5 == 2;
            press.stalled = heldThrough || pressedInside;
            sleepFor(press.restBefore);
            const double held = hold(random);
            const double stall = options.stallMs / 1e3;
            if (pressedInside) {
                server.hold(true);
                sleepFor(0.04);
            }
            press.down = monotonicSeconds();
            core.keyDown();
            if (heldThrough) {
                sleepFor(0.03);
                server.hold(true);
                sleepFor(stall);
                server.hold(false);
                sleepFor(0.05);
                server.hold(true);
                sleepFor(0.04);
                press.up = monotonicSeconds();
                core.keyUp();
                sleepFor(stall - 0.04);
                server.hold(false);
            } else if (pressedInside) {
                sleepFor(stall - 0.04);
                server.hold(false);
                sleepFor(held);
                press.up = monotonicSeconds();
                core.keyUp();
            } else {
                sleepFor(held);
                press.up = monotonicSeconds();
                core.keyUp();
            }
            const auto [rendered, host] = core.lastPressRendered();
            if (rendered == core.presses() && host != 0) {
                press.toFirstSample = static_cast<double>(host) / 1e9 - press.down;
            }
            presses.push_back(press);
        }
    });
    keyer.join();
    sleepFor(0.5);
    const auto healthKeyed = backend.health();

    // Sent.
    const MorseTimeline timeline = Encoder::timeline(u"cq de ab1cd", MorseTiming(20));
    const std::size_t sentFrom = recording.size();
    for (int send = 0; send < options.sends; ++send) {
        sleepFor(send == 0 ? 6.0 : 1.0);
        const auto at = static_cast<std::uint64_t>(monotonicNanoseconds() + 60'000'000);
        while (!core.play(timeline, at)) {
            sleepFor(0.001);
        }
        sleepFor(timeline.duration + 0.1);
    }
    sleepFor(1.0);
    const std::string loadAfter = load();
    const PulseBackend::Health health = backend.health();
    const double latency = engine.cachedOutputLatency();
    const std::size_t spinning =
        spinners.size() * std::max(1u, std::thread::hardware_concurrency());
    spinners.clear();
    recording.stop();
    const test::HeardTones heard(pitch, rate);
    const auto tones = heard.find(recording.samples(), 0, sentFrom);
    const double origin = alignment(presses, tones);
    const auto judged = match(presses, tones, origin, options.stallMs / 1e3 * 2 + 0.6);

    std::printf("tone bench: %zu spinners; load %s -> %s; server %s; render thread %s, key thread "
                "%s; monitor latency %d ms\n",
                options.spin > 0 ? spinning : 0, loadBefore.c_str(), loadAfter.c_str(),
                options.plainServer ? "without real-time" : "real-time where allowed",
                renderRealTime ? "SCHED_FIFO 1" : "ordinary",
                keyRealTime ? "SCHED_FIFO 1" : "ordinary", options.monitorLatencyMs);
    std::map<double, std::vector<Judged>> byRest;
    std::vector<Judged> quick;
    std::vector<Judged> stalled;
    for (const Judged& j : judged) {
        if (j.press->stalled) {
            stalled.push_back(j);
        } else if (j.press->restBefore >= 1.0) {
            byRest[j.press->restBefore].push_back(j);
        } else {
            quick.push_back(j);
        }
    }
    if (std::getenv("KESTRUNE_BENCH_VERBOSE")) {
        for (const auto& tone : tones) {
            std::printf("tone at sample %zu: %.1f ms, start %s, end %s\n", tone.start,
                        tone.seconds(rate) * 1e3, tone.wholeStart ? "whole" : "CUT",
                        tone.wholeEnd ? "whole" : "CUT");
        }
        for (const Judged& j : judged) {
            std::printf("press at %.3f after %.2f s held %.1f ms%s: first sample %.1f ms; ",
                        j.press->down - judged.front().press->down, j.press->restBefore,
                        (j.press->up - j.press->down) * 1e3, j.press->stalled ? " (stalled)" : "",
                        j.press->toFirstSample.value_or(-1) * 1e3);
            if (j.tone) {
                std::printf("heard %.1f ms, start %s (%.3f), end %s (%.3f)\n",
                            j.tone->seconds(rate) * 1e3, j.tone->wholeStart ? "whole" : "CUT",
                            j.tone->startMismatch, j.tone->wholeEnd ? "whole" : "CUT",
                            j.tone->endMismatch);
            } else {
                std::printf("NOT HEARD\n");
            }
        }
    }
    report("all", judged);
    report("after 0.15-0.5 s", quick);
    for (const auto& [seconds, group] : byRest) {
        char title[64];
        std::snprintf(title, sizeof title, "after %.1f s", seconds);
        report(title, group);
    }
    if (!stalled.empty()) {
        char title[64];
        std::snprintf(title, sizeof title, "through %d ms stalls", options.stallMs);
        report(title, stalled);
    }
    if (options.monitorLatencyMs <= 5) {
        std::vector<double> toMonitor;
        for (const Judged& j : judged) {
            if (j.tone) {
                toMonitor.push_back(recording.secondsAt(j.tone->start) - j.press->down);
            }
        }
        std::printf("  key to monitor:      %s\n", figures(toMonitor).c_str());
    }
    const auto sentTones = heard.find(recording.samples(), sentFrom);
    int sentWhole = 0;
    for (const auto& tone : sentTones) {
        sentWhole += tone.wholeStart && tone.wholeEnd ? 1 : 0;
    }
    std::printf("sent \"cq de ab1cd\" %d times: %zu tones (%zu expected), %d whole\n",
                options.sends, sentTones.size(),
                timeline.marks.size() * static_cast<std::size_t>(options.sends), sentWhole);
    std::printf("output: underflows %llu while keyed, %llu in all; stream target %u frames "
                "(%.1f ms); rested %llu times; engine's latency %.1f ms\n",
                static_cast<unsigned long long>(healthKeyed.underflows - healthBefore.underflows),
                static_cast<unsigned long long>(health.underflows), health.targetFrames,
                health.targetFrames / rate * 1e3, static_cast<unsigned long long>(health.rests),
                latency * 1e3);
    std::printf("  changes written %llu, %llu of them after waiting for a stalled server; key to "
                "write: mean %.1f us, longest %.1f us\n",
                static_cast<unsigned long long>(health.changes),
                static_cast<unsigned long long>(health.waited),
                health.changes ? static_cast<double>(health.changeNanos) /
                                     static_cast<double>(health.changes) / 1e3
                               : 0.0,
                static_cast<double>(health.longestChangeNanos) / 1e3);
    return 0;
}
