// The live tone on a real PulseAudio server beside a busy machine: does the stream run dry, is a
// tone ever cut to silence, and how long does a key take to be heard.
//
// Starts a server of its own with a null sink, plays the sound core through the real engine and
// backend, and records the sink's monitor. A keying thread presses the key PRESSES times
// (40-150 ms held, 0.12-0.45 s apart, every 15th press after 4.5 s of silence, so that the output
// rests and wakes), as the key thread does: the core keyed, then the output told to sound now.
// Then the main thread sends "cq de ab1cd" at 20 wpm SENDS times, the first after a rest. Prints:
// - underflows: how often the server found the stream's queue empty while it played;
// - dropouts: runs of exact zeros inside a tone in the recording (the tone loud on both sides);
// - key to first sample: key-down to the host time of the buffer that sounds it, which the output
//   gives as the moment it expects the buffer heard;
// - key to monitor: key-down to the tone's onset at the sink's monitor, each recorded chunk
//   stamped as it is read (the monitor's own capture latency is included);
// - the stream's target length at the end, and the load average.
// The render thread, the keying thread and the recorder run at SCHED_FIFO 1 where the process
// may, as the application's threads do on a desktop.
//
//   build/default/bench/ToneUnderLoad/kestrune_tone_bench [--spin] [--plain-server]
//       [--presses N] [--sends N]
// --spin runs one busy process per processor beside it (killed at the end); --plain-server runs
// the sound server without real-time scheduling or raised priority.

#include "MorseAudio/Linux/PulseBackend.h"
#include "MorseAudio/MorseEngine.h"
#include "MorseAudio/OutputRest.h"
#include "MorseAudio/SoundCore.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Encoder.h"
#include "../../tests/MorseAudio/PulseServer.h"
#include "../SpinningProcesses.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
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
    explicit StampedRecording(const test::PulseServer& server) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        const std::string serverArgument = "--server=" + server.address();
        const std::string device =
            std::string("--device=") + test::PulseServer::sinkName + ".monitor";
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            makeRealTime(0);
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execlp("parec", "parec", serverArgument.c_str(), device.c_str(), "--format=float32le",
                   "--rate=48000", "--channels=1", "--raw", "--latency-msec=2",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        m_fd = pipeEnds[0];
        m_samples.reserve(static_cast<std::size_t>(rate * 600));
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

    // After stop(): the samples, and the monotonic time in ns at which sample i was read.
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
        std::vector<char> buffer(4096);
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

struct Dropouts {
    int count = 0;
    double longestMs = 0;
    double totalMs = 0;
};

// Runs of exact zeros, two samples or longer, with the tone loud within a millisecond on both
// sides: a tone's own end fades over 5 ms and its release click to nothing first.
Dropouts dropouts(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    constexpr std::size_t side = 48;
    constexpr float loud = 0.1f;
    const auto loudIn = [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b && i < samples.size(); ++i) {
            if (std::abs(samples[i]) > loud) {
                return true;
            }
        }
        return false;
    };
    Dropouts found;
    to = std::min(to, samples.size());
    for (std::size_t i = std::max<std::size_t>(from, side); i + 1 < to; ++i) {
        if (samples[i] != 0 || samples[i + 1] != 0) {
            continue;
        }
        std::size_t end = i;
        while (end < to && samples[end] == 0) {
            ++end;
        }
        if (loudIn(i - side, i) && loudIn(end, end + side)) {
            const double ms = static_cast<double>(end - i) / rate * 1e3;
            ++found.count;
            found.longestMs = std::max(found.longestMs, ms);
            found.totalMs += ms;
        }
        i = end;
    }
    return found;
}

std::string figures(std::vector<double> values) {
    if (values.empty()) {
        return "none";
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(
                                                      share * static_cast<double>(values.size())))];
    };
    char text[128];
    std::snprintf(text, sizeof text, "p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu)", at(0.5) * 1e3,
                  at(0.99) * 1e3, values.back() * 1e3, values.size());
    return text;
}

// The onset of the first tone in the recording at or after `seconds` (within half a second): the
// first sample above a whisper after 30 ms of quiet.
std::optional<double> onsetAfter(const StampedRecording& recording, double seconds) {
    const auto& samples = recording.samples();
    constexpr float whisper = 0.01f;
    constexpr std::size_t quietNeeded = static_cast<std::size_t>(0.03 * rate);
    // Find the first sample read after `seconds`, minus a margin for the chunk stamps.
    std::size_t lo = 0;
    std::size_t hi = samples.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (recording.secondsAt(mid) < seconds - 0.05) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    std::size_t quiet = 0;
    for (std::size_t i = lo; i < samples.size(); ++i) {
        const double at = recording.secondsAt(i);
        if (at > seconds + 0.5) {
            return std::nullopt;
        }
        if (std::abs(samples[i]) <= whisper) {
            ++quiet;
            continue;
        }
        if (quiet >= quietNeeded && at >= seconds) {
            return at;
        }
        quiet = 0;
    }
    return std::nullopt;
}

struct Options {
    bool spin = false;
    bool plainServer = false;
    int presses = 60;
    int sends = 4;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--spin") {
            options.spin = true;
        } else if (argument == "--plain-server") {
            options.plainServer = true;
        } else if (argument == "--presses" && i + 1 < argc) {
            options.presses = std::atoi(argv[++i]);
        } else if (argument == "--sends" && i + 1 < argc) {
            options.sends = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--spin] [--plain-server] [--presses N] [--sends N]\n",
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
    StampedRecording recording(server);
    for (int i = 0; i < 1000 && recording.size() == 0; ++i) {
        sleepFor(0.01);
    }
    if (recording.size() == 0) {
        std::fprintf(stderr, "tone bench: the monitor gave no samples\n");
        return 1;
    }

    SoundCore core;
    core.apply(SoundSettings(600, 1, false));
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
    const auto rest = engine.outputRest();
    sleepFor(1.0);

    const std::string loadBefore = load();
    std::optional<SpinningProcesses> spinners;
    if (options.spin) {
        spinners.emplace();
        sleepFor(2.0);
    }

    // Keyed.
    const std::size_t keyedFrom = recording.size();
    const auto underflowsBefore = backend.health().underflows;
    std::vector<double> keyedAt;
    std::vector<double> toFirstSample;
    int fromRest = 0;
    bool keyRealTime = false;
    std::thread keyer([&] {
        keyRealTime = makeRealTime(0);
        std::mt19937 random(75);
        std::uniform_real_distribution<double> hold(0.04, 0.15);
        std::uniform_real_distribution<double> gap(0.12, 0.45);
        for (int press = 0; press < options.presses; ++press) {
            const bool rested = press % 15 == 14;
            sleepFor(rested ? 4.5 : gap(random));
            fromRest += rested && rest->resting() ? 1 : 0;
            const double down = monotonicSeconds();
            core.keyDown();
            rest->soundNow();
            sleepFor(hold(random));
            const auto [rendered, host] = core.lastPressRendered();
            if (rendered == core.presses() && host != 0) {
                toFirstSample.push_back(static_cast<double>(host) / 1e9 - down);
            }
            core.keyUp();
            keyedAt.push_back(down);
        }
    });
    keyer.join();
    sleepFor(0.5);
    const std::size_t keyedTo = recording.size();
    const auto underflowsKeyed = backend.health().underflows - underflowsBefore;

    // Sent.
    const MorseTimeline timeline = Encoder::timeline(u"cq de ab1cd", MorseTiming(20));
    const auto underflowsBeforeSends = backend.health().underflows;
    int sendsFromRest = 0;
    for (int send = 0; send < options.sends; ++send) {
        sleepFor(send == 0 ? 4.5 : 1.0);
        sendsFromRest += send == 0 && rest->resting() ? 1 : 0;
        rest->wake();
        const auto at = static_cast<std::uint64_t>(monotonicNanoseconds() + 60'000'000);
        while (!core.play(timeline, at)) {
            sleepFor(0.001);
        }
        sleepFor(timeline.duration + 0.1);
    }
    sleepFor(0.5);
    const auto underflowsSent = backend.health().underflows - underflowsBeforeSends;
    const std::string loadAfter = load();
    const PulseBackend::Health health = backend.health();
    const double latency = engine.cachedOutputLatency();
    const std::size_t spinning = spinners ? spinners->count() : 0;
    spinners.reset();
    recording.stop();

    std::vector<double> toMonitor;
    for (const double down : keyedAt) {
        if (const auto onset = onsetAfter(recording, down)) {
            toMonitor.push_back(*onset - down);
        }
    }
    const Dropouts keyedDropouts = dropouts(recording.samples(), keyedFrom, keyedTo);
    const Dropouts sentDropouts =
        dropouts(recording.samples(), keyedTo, recording.samples().size());

    std::printf("tone under load: %zu spinners; load %s -> %s; server %s; render thread %s, key "
                "thread %s\n",
                spinning, loadBefore.c_str(), loadAfter.c_str(),
                options.plainServer ? "without real-time" : "real-time where allowed",
                renderRealTime ? "SCHED_FIFO 1" : "ordinary",
                keyRealTime ? "SCHED_FIFO 1" : "ordinary");
    std::printf(
        "keyed %d presses (%d from rest): underflows %llu; dropouts inside tones %d (longest "
        "%.1f ms, %.1f ms in all)\n",
        options.presses, fromRest, static_cast<unsigned long long>(underflowsKeyed),
        keyedDropouts.count, keyedDropouts.longestMs, keyedDropouts.totalMs);
    std::printf("  key to first sample: %s\n", figures(toFirstSample).c_str());
    std::printf("  key to monitor:      %s\n", figures(toMonitor).c_str());
    std::printf("sent \"cq de ab1cd\" %d times (%d from rest): underflows %llu; dropouts inside "
                "tones %d (longest %.1f ms, %.1f ms in all)\n",
                options.sends, sendsFromRest, static_cast<unsigned long long>(underflowsSent),
                sentDropouts.count, sentDropouts.longestMs, sentDropouts.totalMs);
    std::printf("stream target %u frames (%.1f ms); engine's latency %.1f ms; underflows in all "
                "%llu\n",
                health.targetFrames, health.targetFrames / rate * 1e3, latency * 1e3,
                static_cast<unsigned long long>(health.underflows));
    return 0;
}
