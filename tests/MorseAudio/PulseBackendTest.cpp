#include "MorseAudio/Linux/PulseBackend.h"

#include "LogCapture.h"
#include "MorseAudio/Linux/StreamLength.h"
#include "MorseAudio/MorseEngine.h"
#include "HeardTones.h"
#include "MorseAudio/ChangeSignal.h"
#include "MorseAudio/SoundCore.h"
#include "MorseCore/Clock.h"
#include "PulseServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

constexpr double rate = 48000;
constexpr double pitch = 700;
// A server starved of time on a loaded machine drops a few samples now and then, which moves the
// zero crossings a little; a wrong rate or pitch is off by tens of hertz.
constexpr double pitchTolerance = 3;
constexpr float loud = 0.25f; // the tone at full volume peaks at 0.5

// Waits for `done`, checking every few milliseconds, at most `seconds`.
template <typename Done>
bool waitUntil(Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The loud stretch of a recording: first and last index of a sample above `loud`.
struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0;
    double seconds() const { return static_cast<double>(last - first) / rate; }
};

std::optional<Stretch> loudStretch(const std::vector<float>& samples) {
    const auto isLoud = [](float x) { return std::abs(x) > loud; };
    const auto first = std::find_if(samples.begin(), samples.end(), isLoud);
    if (first == samples.end()) {
        return std::nullopt;
    }
    const auto last = std::find_if(samples.rbegin(), samples.rend(), isLoud);
    return Stretch{static_cast<std::size_t>(first - samples.begin()),
                   static_cast<std::size_t>(samples.rend() - last - 1)};
}

// The frequency of the stretch.
double frequency(const std::vector<float>& samples, Stretch stretch) {
    return medianPitch(samples, stretch.first, stretch.last, rate);
}

// Records until the tone has sounded for `seconds` after the `from`th sample, at most
// `timeout`; the loud stretch found.
// How long a test waits for the server before it gives up: only a failing run waits this long,
// and a machine busy with other tests may be slow to start, move or record a stream.
constexpr double patience = 10.0;
// How long a notice already on its way takes to come: a server's answer on a busy machine. A
// test that a notice does not come waits this out.
constexpr double noticeBound = 2.0;

std::optional<Stretch> recordTone(const MonitorRecording& recording, std::size_t from,
                                  double seconds, double timeout, std::vector<float>& samples) {
    std::optional<Stretch> stretch;
    waitUntil(
        [&] {
            samples = recording.samples(from);
            stretch = loudStretch(samples);
            return stretch && stretch->seconds() >= seconds;
        },
        timeout);
    return stretch && stretch->seconds() >= seconds ? stretch : std::nullopt;
}

// The steady part of a tone: without its first 20 ms, where the press click sounds.
Stretch steady(Stretch stretch) {
    stretch.first += static_cast<std::size_t>(0.02 * rate);
    return stretch;
}

// The sample below which a `share` of the stretch lies: a stray sample or two where a starved
// server moved the stream does not count, as the tone's true peak does.
double nearPeak(std::vector<float>::const_iterator begin, std::vector<float>::const_iterator end,
                double share) {
    std::vector<float> sorted(begin, end);
    const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(at), sorted.end());
    return sorted[at];
}

// The gaps in a stretch, where the output ran dry for two samples or more, and its longest part
// without one.
struct Gaps {
    int count = 0;
    Stretch longest;
};

Gaps gaps(const std::vector<float>& samples, Stretch stretch) {
    Gaps found;
    std::size_t partStart = stretch.first;
    const auto endPart = [&](std::size_t end) {
        if (end > partStart && end - partStart > found.longest.last - found.longest.first) {
            found.longest = {partStart, end - 1};
        }
    };
    for (std::size_t i = stretch.first; i + 1 <= stretch.last; ++i) {
        if (samples[i] == 0 && samples[i + 1] == 0) {
            ++found.count;
            endPart(i);
            while (i + 1 <= stretch.last && samples[i + 1] == 0) {
                ++i;
            }
            partStart = i + 1;
        }
    }
    endPart(stretch.last + 1);
    return found;
}

// The core as a graph's feed, with a look at each buffer it renders (on the render thread).
class ProbedFeed final : public OutputFeed {
public:
    using Probe = std::function<void(const float* out, int frames, std::uint64_t hostTime)>;

    ProbedFeed(SoundCore& core, Probe probe)
        : m_core(core)
        , m_probe(std::move(probe)) {}

    void render(float* out, int frames, double sampleRate, std::uint64_t hostTime) override {
        m_core.render(out, frames, sampleRate, hostTime);
        m_probe(out, frames, hostTime);
    }
    void keep(std::size_t slot) override { m_core.keep(slot); }
    void restore(std::size_t slot) override { m_core.restore(slot); }
    std::size_t keptStates() const override { return m_core.keptStates(); }
    ChangeSignal& changes() override { return m_core.changes(); }

private:
    SoundCore& m_core;
    Probe m_probe;
};

// One press of the key, on the monotonic clock.
struct Keyed {
    double down = 0;
    double up = 0;
    double asked = 0;
    double held() const { return up - down; }
    // How much longer than asked the key's own thread held it: how late it woke.
    double late() const { return held() - asked; }
};

// Whether a release is judged: only where the key's own thread woke on time (`late` seconds past
// what it asked), since on a starved machine the render thread wakes late too, and a release
// heard late, or cut where the queue ran dry, says nothing of the output. Says so where not.
bool releaseJudged(const std::string& what, double late) {
    if (late < 0.002) {
        return true;
    }
    std::printf("%s: the key's thread woke %.1f ms late: its release is not judged\n", what.c_str(),
                late * 1e3);
    return false;
}

// Holds the key for real time, as a hand does.
void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// One press held for `held` seconds, timed at its edges.
Keyed pressFor(SoundCore& core, double held) {
    Keyed keyed;
    keyed.asked = held;
    keyed.down = monotonicSeconds();
    core.keyDown();
    pause(held);
    keyed.up = monotonicSeconds();
    core.keyUp();
    return keyed;
}

// A sanitizer slows the render thread several times over: what it writes as the server or the
// output comes back lands later than in a plain build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool slowedRender = true;
#else
constexpr bool slowedRender = false;
#endif

// How far a tone's heard length may differ from the key's held length: a change starts on the
// edge of a piece (64 frames, 1.3 ms), each edge rounded its own way, and the render thread takes
// a change a moment after the key; far more where that thread is slowed.
constexpr double lengthTolerance = slowedRender ? 0.015 : 0.005;
// A slowed render thread can be preempted between reading where the sink plays and writing, past
// any margin: there a ramp is not judged, and around a stopped or new server (where what is heard
// depends on when that thread hears it) the threads run for the sanitizer alone. The plain build
// judges them.
constexpr bool judgesEdges = !slowedRender;

// Whether the machine has more runnable work than processors (a whole suite beside the test):
// there a change around a stopped or new server slips with the threads' turns, and the sound
// there is judged by the tone bench instead. Says so, naming what is not judged.
bool machineCrowded(const char* what) {
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(file);
    }
    // The processors this run may use (as nproc counts them): a run held to a few of the
    // machine's is crowded sooner than the machine.
    unsigned processors = std::thread::hardware_concurrency();
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof(usable), &usable) == 0) {
        processors = static_cast<unsigned>(CPU_COUNT(&usable));
    }
    const bool crowded = load > processors;
    if (crowded) {
        std::printf("load %.1f on %u processors: %s is not judged\n", load, processors, what);
    }
    return crowded;
}

// The tones heard from sample `from` on, recorded until `count` of them have ended (the last
// followed by quiet), at most `timeout`.
std::vector<HeardTone> heardTones(const MonitorRecording& recording, std::size_t from,
                                  std::size_t count, double timeout) {
    const HeardTones judge(pitch, rate);
    std::vector<HeardTone> tones;
    waitUntil(
        [&] {
            tones = judge.find(recording.samples(from));
            return tones.size() >= count;
        },
        timeout);
    return tones;
}

// Whether a tone was heard as a whole press and for how long, for a failure's message.
std::string described(const HeardTone& tone) {
    char text[160];
    std::snprintf(text, sizeof text, "heard %.1f ms, start %s (off by %.3f), end %s (off by %.3f)",
                  tone.seconds(rate) * 1e3, tone.wholeStart ? "whole" : "cut", tone.startMismatch,
                  tone.wholeEnd ? "whole" : "cut", tone.endMismatch);
    return text;
}

// A server of the test's own with a recording of its null sink running.
class PulseEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        startServer();
        core.apply(SoundSettings(pitch, 1, false));
    }

    void startServer() {
        recording.reset();
        const auto problem = server.start();
        ASSERT_FALSE(problem) << "the test's own PulseAudio server did not start: " << *problem;
        recording = std::make_unique<MonitorRecording>(server, "take" + std::to_string(++takes));
        ASSERT_TRUE(recording->started()) << "parec did not start";
        ASSERT_TRUE(recording->waitUntilFlowing(patience))
            << "the null sink's monitor gave no samples: "
            << readText(server.folder() + "/server.log");
    }

    // A backend for the test's server whose render thread runs at the real-time priority the
    // application asks for it, where this process may set it; elsewhere at an ordinary one,
    // where a busy machine can preempt it between reading where the sink plays and writing.
    std::unique_ptr<PulseBackend> raisedBackend() {
        auto backend = std::make_unique<PulseBackend>(server.address());
        raise(*backend);
        return backend;
    }
    static void raise(PulseBackend& backend) {
        backend.onRenderThread([](pid_t thread) {
            sched_param param{};
            param.sched_priority = 1;
            sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
        });
    }

    // The server's side of a refusal: whether it runs, and what it logged.
    std::string serverSays() {
        return server.state() + "; its log:\n" + readText(server.folder() + "/server.log");
    }

    QTemporaryDir folder;
    PulseServer server{folder};
    std::unique_ptr<MonitorRecording> recording;
    int takes = 0;
    SoundCore core;
};

TEST_F(PulseEndToEndTest, TheEnginePlaysTheKeyedToneAtItsPitch) {
    MorseEngine engine(core, raisedBackend());
    const auto started = engine.start();
    ASSERT_TRUE(started.has_value()) << started.error().message;
    // The server's first timing report may come a moment after the stream starts; the engine
    // takes the latency from it then.
    EXPECT_TRUE(waitUntil([&] { return engine.cachedOutputLatency() > 0; }, patience));
    EXPECT_LT(engine.cachedOutputLatency(), 0.5);

    const std::size_t from = recording->samples().size();
    core.keyDown();
    std::vector<float> samples;
    const auto stretch = recordTone(*recording, from, 0.6, patience, samples);
    core.keyUp();
    ASSERT_TRUE(stretch) << "no tone in " << samples.size() << " recorded samples";
    // A busy machine may run the smallest buffer dry a few times before it grows: a longer
    // recording leaves an unbroken stretch to measure.
    const Gaps found = gaps(samples, steady(*stretch));
    std::printf("%d gaps in the tone; latency %.2f ms\n", found.count,
                engine.cachedOutputLatency() * 1e3);
    ASSERT_GE(found.longest.seconds(), 0.1);
    EXPECT_NEAR(frequency(samples, found.longest), pitch, pitchTolerance);
    const auto begin = samples.begin() + static_cast<long>(found.longest.first);
    const auto end = samples.begin() + static_cast<long>(found.longest.last) + 1;
    EXPECT_NEAR(nearPeak(begin, end, 0.995), SoundCore::toneLevel, 0.01);
    EXPECT_NEAR(nearPeak(begin, end, 0.005), -SoundCore::toneLevel, 0.01);
    engine.stop();
}

// A press after any rest is heard from its first sample, its press click under a rising ramp,
// for as long as the key was held, and ends along its ramp under its release click. The recorder
// asks for a long latency, so that the sink runs on what the stream asks for, as a desktop's
// device does: a resting stream's sink holds a longer buffer, and what it has read cannot be
// written over. Resting, the output asks for data seldom.
TEST_F(PulseEndToEndTest, EveryPressIsHeardWholeAfterAnyRest) {
    recording = std::make_unique<MonitorRecording>(server, "desktop", PulseServer::sinkName,
                                                   MonitorRecording::desktopLatencyMs);
    ASSERT_TRUE(recording->waitUntilFlowing(patience + 2.0));
    struct Probe {
        std::atomic<std::int64_t> lastCall{0};
        std::atomic<int> requests{0};
    } probe;
    ProbedFeed feed(core, [&probe](const float*, int, std::uint64_t) {
        // A request is rendered in pieces, one call right after another: it counts once.
        const std::int64_t now = monotonicNanoseconds();
        if (now - probe.lastCall.exchange(now) > 1'000'000) {
            probe.requests.fetch_add(1);
        }
    });
    PulseBackend backend(server.address());
    raise(backend);
    auto graph = backend.makeGraph(
        rate, feed, [] {}, [] {});
    ASSERT_TRUE(graph.has_value()) << graph.error().message << " (" << serverSays() << ")";
    core.engineStarting(static_cast<std::uint64_t>(monotonicNanoseconds()));
    ASSERT_TRUE((*graph)->start().has_value());
    const std::size_t from = recording->samples().size();

    std::vector<Keyed> keyed;
    for (const double rest : {0.2, 3.0, 6.0, 10.0}) {
        SCOPED_TRACE(rest);
        const auto restsBefore = backend.health().rests;
        if (rest < 6) {
            pause(rest);
        } else {
            pause(rest - 1);
            const int before = probe.requests.load();
            pause(1);
            // Awake the server asks every 256 frames, resting every 1024.
            EXPECT_LT(probe.requests.load() - before, 2.0 * rate / PulseBackend::restSinkFrames);
            EXPECT_GT(backend.health().rests, restsBefore) << "the silent output never rested";
        }
        keyed.push_back(pressFor(core, 0.12));
    }
    // The recorder hands its samples on in long chunks.
    const auto tones = heardTones(*recording, from, keyed.size(),
                                  MonitorRecording::desktopLatencyMs / 1e3 + patience);
    ASSERT_EQ(tones.size(), keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        SCOPED_TRACE(i);
        std::printf("press %zu: held %.1f ms, %s\n", i, keyed[i].held() * 1e3,
                    described(tones[i]).c_str());
        EXPECT_TRUE(!judgesEdges || tones[i].wholeStart) << described(tones[i]);
        // Nothing of the press is lost, whatever the machine is doing.
        EXPECT_GT(tones[i].seconds(rate), keyed[i].held() - lengthTolerance);
        if (releaseJudged("press " + std::to_string(i), keyed[i].late())) {
            EXPECT_TRUE(!judgesEdges || tones[i].wholeEnd) << described(tones[i]);
            EXPECT_NEAR(tones[i].seconds(rate), keyed[i].held(), lengthTolerance);
        }
    }
    (*graph)->stop();
}

// A server stalled (its main thread starved on a busy machine; here the whole server stopped,
// after which its sink plays what it missed) still finds sound queued: a tone held through the
// stall never breaks. A key that goes down or up while the server stalls waits for it, and is then
// written where its sink plays: later, but whole. A release inside the stall lets the tone sound
// on at most until the stall ends; a press inside it keeps its length.
TEST_F(PulseEndToEndTest, EveryPressAroundAStalledServerIsHeardWhole) {
    MorseEngine engine(core, raisedBackend());
    ASSERT_TRUE(engine.start().has_value());
    constexpr double stall = 0.15;
    // Past the first 40 ms of a stall a server that owes requests is known to stall.
    constexpr double into = 0.04;
    // How long past the stall's end a release inside it may still sound: the server's first word
    // after it, then the render thread's write. Far below the queue (half a second and more),
    // which a release not written over it would let play on.
    constexpr double resumeSlack = 0.04;
    // Around a stopped server what is heard depends on when the render thread hears it come back
    // and on the stop's own timing; on a machine with more runnable work than processors (a
    // whole suite beside it) both slip, so there the threads run and the sound is judged by the
    // tone bench's --stall runs instead.
    const bool crowded = machineCrowded("the stalls' sound");
    enum class Kind { heldThrough, releasedInside, pressedInside };
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case& c : {Case{"held through a stall", Kind::heldThrough},
                          Case{"released inside a stall", Kind::releasedInside},
                          Case{"pressed inside a stall", Kind::pressedInside}}) {
        SCOPED_TRACE(c.name);
        pause(0.3);
        const std::size_t from = recording->samples().size();
        Keyed press;
        // Where the stall ended, from the press, for a release inside it; as asked, and as
        // timed (a late-woken test thread lengthens the stall).
        double stallEndAsked = 0;
        double stallEnd = 0;
        switch (c.kind) {
        case Kind::heldThrough:
            press.asked = 0.05 + stall + 0.1;
            press.down = monotonicSeconds();
            core.keyDown();
            pause(0.05);
            server.hold(true);
            pause(stall);
            server.hold(false);
            pause(0.1);
            press.up = monotonicSeconds();
            core.keyUp();
            break;
        case Kind::releasedInside:
            press.asked = 0.1 + into;
            stallEndAsked = 0.1 + stall;
            press.down = monotonicSeconds();
            core.keyDown();
            pause(0.1);
            server.hold(true);
            pause(into);
            press.up = monotonicSeconds();
            core.keyUp();
            pause(stall - into);
            server.hold(false);
            stallEnd = monotonicSeconds() - press.down;
            break;
        case Kind::pressedInside:
            press.asked = stall - into + 0.15;
            server.hold(true);
            pause(into);
            press.down = monotonicSeconds();
            core.keyDown();
            pause(stall - into);
            server.hold(false);
            pause(0.15);
            press.up = monotonicSeconds();
            core.keyUp();
            break;
        }
        const auto tones = heardTones(*recording, from, 1, patience);
        if (!judgesEdges || crowded) {
            continue;
        }
        ASSERT_EQ(tones.size(), 1u) << "the press was heard as " << tones.size() << " tones";
        const HeardTone& tone = tones.front();
        std::printf("%s: held %.1f ms, %s\n", c.name, press.held() * 1e3, described(tone).c_str());
        EXPECT_TRUE(tone.wholeStart) << described(tone);
        // Nothing of the press is lost, whatever the machine is doing.
        EXPECT_GT(tone.seconds(rate), press.held() - lengthTolerance);
        if (releaseJudged(c.name, std::max(press.late(), stallEnd - stallEndAsked))) {
            EXPECT_TRUE(tone.wholeEnd) << described(tone);
            if (c.kind == Kind::releasedInside) {
                std::printf("%s: the stall ended %.1f ms after the press\n", c.name,
                            stallEnd * 1e3);
                EXPECT_LE(tone.seconds(rate), stallEnd + resumeSlack);
            } else {
                EXPECT_NEAR(tone.seconds(rate), press.held(), lengthTolerance);
            }
        }
        const auto samples = recording->samples(from);
        EXPECT_EQ(gaps(samples, {tone.start, tone.end}).count, 0) << "the tone broke";
    }
    engine.stop();
}

// A stopped output keeps what it queued; started again it renders that again from what plays,
// so a key released while it was stopped is not heard sounding on behind the queue.
TEST_F(PulseEndToEndTest, AReleaseWhileStoppedEndsTheToneAsTheOutputStartsAgain) {
    MorseEngine engine(core, raisedBackend());
    ASSERT_TRUE(engine.start().has_value());
    const std::size_t keyed = recording->samples().size();
    core.keyDown();
    std::vector<float> samples;
    ASSERT_TRUE(recordTone(*recording, keyed, 0.05, patience, samples)) << "no tone";
    engine.stop();
    core.keyUp();
    const std::size_t from = recording->samples().size();
    ASSERT_TRUE(engine.start().has_value());
    ASSERT_TRUE(
        waitUntil([&] { return recording->samples().size() >= from + 0.3 * rate; }, patience));
    samples = recording->samples(from);
    const auto stretch = loudStretch(samples);
    // At most the few milliseconds ahead of what played that are not written over (more where
    // the render thread is slowed, still far below the queue).
    constexpr double soundedOn = slowedRender ? 0.1 : 0.03;
    EXPECT_TRUE(!stretch || stretch->last < static_cast<std::size_t>(soundedOn * rate))
        << "the tone sounded on for " << (stretch ? stretch->last / rate * 1e3 : 0) << " ms";
    engine.stop();
}

TEST_F(PulseEndToEndTest, TheEngineReportsALostServerAndPlaysAgainWhenItReturns) {
    LogCapture log("com.vantorel.kestrune.engine");
    MorseEngine engine(core, raisedBackend());
    ASSERT_TRUE(engine.start().has_value());
    core.keyDown();
    std::vector<float> samples;
    ASSERT_TRUE(recordTone(*recording, 0, 0.1, patience, samples));

    server.kill();
    EXPECT_TRUE(log.waitFor("critical engine start failed: no sound server: ", 5.0))
        << "the lost server was not reported";

    startServer();
    const double back = monotonicSeconds();
    // Within the restart schedule: a restart comes 2 s after the failure at the latest, and
    // the server's return is noticed within a second; then 0.6 s of tone, and some slack for a
    // machine busy with other tests.
    const auto stretch =
        recordTone(*recording, 0, 0.6, MorseEngine::retryInterval + 1 + 0.6 + 2, samples);
    ASSERT_TRUE(stretch) << "no tone after the server came back";
    const double recovered = monotonicSeconds() - back - 0.6;
    const Gaps found = gaps(samples, steady(*stretch));
    ASSERT_GE(found.longest.seconds(), 0.05);
    EXPECT_NEAR(frequency(samples, found.longest), pitch, pitchTolerance);
    std::printf("sound returned %.3f s after the server's sink ran\n", recovered);
    core.keyUp();

    // The first press on the new server is heard, and whole.
    pause(0.3);
    const bool crowded = machineCrowded("the first press's length and ramps");
    const std::size_t from = recording->samples().size();
    const Keyed first = pressFor(core, 0.12);
    const auto tones = heardTones(*recording, from, 1, patience);
    ASSERT_EQ(tones.size(), 1u);
    std::printf("first press: held %.1f ms, %s\n", first.held() * 1e3,
                described(tones.front()).c_str());
    if (judgesEdges && !crowded) {
        EXPECT_TRUE(tones.front().wholeStart) << described(tones.front());
        EXPECT_GT(tones.front().seconds(rate), first.held() - lengthTolerance);
        if (releaseJudged("first press", first.late())) {
            EXPECT_TRUE(tones.front().wholeEnd) << described(tones.front());
            EXPECT_NEAR(tones.front().seconds(rate), first.held(), lengthTolerance);
        }
    }
}

TEST_F(PulseEndToEndTest, ANewDefaultSinkTakesOverTheSound) {
    LogCapture log("com.vantorel.kestrune.engine");
    MorseEngine engine(core, raisedBackend());
    ASSERT_TRUE(engine.start().has_value());
    ASSERT_TRUE(server.control({"load-module", "module-null-sink", "sink_name=kestrune_other",
                                "rate=48000", "channels=1", "format=float32le"}));
    MonitorRecording other(server, "other", "kestrune_other");
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.waitUntilFlowing(patience));

    ASSERT_TRUE(server.control({"set-default-sink", "kestrune_other"}));
    core.keyDown();
    // The engine rebuilds its output on the new sink. A server too busy to answer within the
    // backend's bound fails that start, and the engine starts again after each retry interval
    // as often as it may: the tone may take all of that to sound.
    const double rebuilt =
        MorseEngine::rebuildDelay +
        MorseEngine::maxRetries * (MorseEngine::retryInterval + 2 * PulseBackend::answerTimeout);
    std::vector<float> samples;
    auto stretch = recordTone(other, 0, 0.6, rebuilt + 0.6 + patience, samples);
    std::string logged;
    for (const std::string& line : log.messages()) {
        logged += "\n  " + line;
    }
    ASSERT_TRUE(stretch) << "no tone on the new default sink (" << server.state()
                         << "); the engine logged:" << logged;
    // A busy machine may run the new stream's small buffer dry a few times before it grows: the
    // tone is recorded on until an unbroken stretch of it can be measured.
    Gaps found;
    waitUntil(
        [&] {
            samples = other.samples();
            stretch = loudStretch(samples);
            found = stretch ? gaps(samples, steady(*stretch)) : Gaps{};
            return found.longest.seconds() >= 0.05;
        },
        patience);
    core.keyUp();
    ASSERT_GE(found.longest.seconds(), 0.05) << found.count << " gaps in the tone";
    EXPECT_NEAR(frequency(samples, found.longest), pitch, pitchTolerance);
}

// The device watch connects on its own and may first look at the default sink only after an
// output opened and the default moved (a busy machine): that move is still told.
TEST_F(PulseEndToEndTest, ADefaultMovedBeforeTheWatchFirstLooksIsStillTold) {
    ASSERT_TRUE(server.control({"load-module", "module-null-sink", "sink_name=kestrune_other",
                                "rate=48000", "channels=1", "format=float32le"}));
    struct Case {
        const char* name;
        bool moved;
    };
    for (const Case& c : {Case{"moved after the output opened", true}, Case{"not moved", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.control({"set-default-sink", PulseServer::sinkName}));
        PulseBackend backend(server.address());
        auto graph = backend.makeGraph(
            rate, core, [] {}, [] {});
        ASSERT_TRUE(graph.has_value()) << graph.error().message << " (" << serverSays() << ")";
        ASSERT_TRUE((*graph)->start().has_value());
        if (c.moved) {
            ASSERT_TRUE(server.control({"set-default-sink", "kestrune_other"}));
        }
        std::atomic<int> told{0};
        // A watch that has connected and read the server's default: a change of the server's
        // facilities is told to it, and it reads the default again.
        const auto watch = backend.listenDefaultDevice([&told] { told.fetch_add(1); });
        ASSERT_TRUE(watch);
        if (c.moved) {
            EXPECT_TRUE(waitUntil([&] { return told.load() >= 1; }, patience))
                << "the move was not told";
        } else {
            // Its first look is done once a later move is told.
            ASSERT_TRUE(server.control({"set-default-sink", "kestrune_other"}));
            ASSERT_TRUE(waitUntil([&] { return told.load() >= 1; }, patience));
        }
        // A wrong notice of the first look comes before the move's on the watch's one
        // connection, so the right one may still be on its way when the first is counted: it
        // comes within a server's answer, which is waited out.
        EXPECT_FALSE(waitUntil([&] { return told.load() > 1; }, noticeBound))
            << (c.moved ? "the move was told twice" : "a default that did not move was told");
        (*graph)->stop();
    }
}

// Measures the time from a key-down call to the first loud sample leaving the sound core, and
// the latency the server reports for the stream.
TEST_F(PulseEndToEndTest, AKeyDownSoundsWithinAFewMilliseconds) {
    struct Probe {
        std::atomic<std::uint64_t> keyedAt{0};
        std::atomic<std::uint64_t> heardAt{0};
        std::atomic<int> buffers{0};
        std::atomic<int> silentBuffers{0};
        std::atomic<int> latencyTold{0};
    } probe;
    PulseBackend backend(server.address());
    raise(backend);
    ProbedFeed feed(core, [&probe](const float* out, int frames, std::uint64_t hostTime) {
        probe.buffers.fetch_add(1);
        if (std::all_of(out, out + frames, [](float x) { return x == 0; })) {
            probe.silentBuffers.fetch_add(1);
        }
        // The earliest sounding piece: a request served before the change may already render
        // the pressed key at the end of the queue, far ahead, before the change is written.
        if (probe.keyedAt.load() != 0 &&
            std::any_of(out, out + frames, [](float x) { return x != 0; })) {
            std::uint64_t heard = probe.heardAt.load();
            while ((heard == 0 || hostTime < heard) &&
                   !probe.heardAt.compare_exchange_weak(heard, hostTime)) {
            }
        }
    });
    auto graph = backend.makeGraph(
        rate, feed, [] {}, [&probe] { probe.latencyTold.fetch_add(1); });
    ASSERT_TRUE(graph.has_value()) << graph.error().message << " (" << serverSays() << ")";
    core.engineStarting(static_cast<std::uint64_t>(monotonicNanoseconds()));
    ASSERT_TRUE((*graph)->start().has_value());
    ASSERT_TRUE(waitUntil([&] { return probe.buffers.load() >= 20; }, patience))
        << "the server pulled " << probe.buffers.load() << " buffers";
    // The first timing report that shows a latency is told, whenever it comes.
    EXPECT_TRUE(waitUntil([&] { return probe.latencyTold.load() >= 1; }, patience));
    // A server starved by a busy machine may have played all it was given at one reading, which
    // then says 0: the largest of a reading per press is the stream's latency.
    double latency = (*graph)->latencyParts().total();

    std::vector<double> delays;
    for (int i = 0; i < 10; ++i) {
        latency = std::max(latency, (*graph)->latencyParts().total());
        probe.heardAt.store(0);
        const std::uint64_t changes = backend.health().changes;
        probe.keyedAt.store(static_cast<std::uint64_t>(monotonicNanoseconds()));
        core.keyDown();
        ASSERT_TRUE(waitUntil(
            [&] { return probe.heardAt.load() != 0 && backend.health().changes > changes; },
            patience));
        delays.push_back(static_cast<double>(probe.heardAt.load() - probe.keyedAt.load()) / 1e9);
        probe.keyedAt.store(0);
        const int silent = probe.silentBuffers.load();
        core.keyUp();
        // The next press starts from silence, once the tone and its release have died away.
        ASSERT_TRUE(waitUntil([&] { return probe.silentBuffers.load() > silent; }, patience));
    }
    std::sort(delays.begin(), delays.end());
    std::printf("key-down to first sample: median %.2f ms, worst %.2f ms; server latency %.2f ms\n",
                delays[delays.size() / 2] * 1e3, delays.back() * 1e3, latency * 1e3);
    // The figure is printed; the bounds only catch a key that is not heard promptly at all, so
    // a machine busy with other tests does not fail the run.
    EXPECT_LT(delays[delays.size() / 2], 0.25);
    EXPECT_GT(latency, 0);
    EXPECT_LT(latency, 0.5);
}

// A render thread held up while a tone sounds runs the stream dry: the tone breaks to silence at
// the sink. Each time it does, the output doubles its queue, up to the length keying allows, so
// that a stall of that length later plays through. The hold ends once the recording shows the
// break, so every stall is just long enough to cause one.
TEST_F(PulseEndToEndTest, AStreamRunDryInsideAToneGrowsItsQueueUpToTheCap) {
    struct Probe {
        std::atomic<bool> hold{false};
        std::atomic<int> buffers{0};
    } probe;
    PulseBackend backend(server.address());
    ProbedFeed feed(core, [&probe](const float*, int, std::uint64_t) {
        probe.buffers.fetch_add(1);
        while (probe.hold.load()) {
            std::this_thread::yield();
        }
    });
    auto graph = backend.makeGraph(
        rate, feed, [] {}, [] {});
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    EXPECT_EQ(backend.health().targetFrames, StreamLength::firstFrames);
    ASSERT_TRUE((*graph)->start().has_value());
    ASSERT_TRUE(waitUntil([&] { return probe.buffers.load() >= 20; }, patience));
    const std::size_t keyed = recording->samples().size();
    core.keyDown();
    std::vector<float> samples;
    ASSERT_TRUE(recordTone(*recording, keyed, 0.05, patience, samples)) << "no tone";

    // A run of exact zeros after the tone was loud: the sink found the queue empty.
    const auto brokeAfter = [&](std::size_t from) {
        samples = recording->samples(from);
        const auto stretch = loudStretch(samples);
        for (std::size_t i = stretch ? stretch->first : samples.size(); i + 1 < samples.size();
             ++i) {
            if (samples[i] == 0 && samples[i + 1] == 0) {
                return true;
            }
        }
        return false;
    };
    // Growing takes four doublings; a busy machine may add an underflow of its own, or one may
    // come while the stream has just started and not count.
    for (int stall = 0; stall < 8 && backend.health().targetFrames < StreamLength::maxFrames;
         ++stall) {
        SCOPED_TRACE(stall);
        const auto underflows = backend.health().underflows;
        const std::size_t from = recording->samples().size();
        probe.hold.store(true);
        const bool broke = waitUntil([&] { return brokeAfter(from); }, patience);
        probe.hold.store(false);
        ASSERT_TRUE(broke) << "the tone did not break while the render thread was held";
        ASSERT_TRUE(waitUntil([&] { return backend.health().underflows > underflows; }, patience))
            << "the output heard of no underflow";
        // The next hold starts once the tone has sounded unbroken for 20 ms again, so that it
        // does not end on this break.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::size_t size = recording->samples().size();
                const std::size_t span = static_cast<std::size_t>(0.02 * rate);
                if (size < from + span) {
                    return false;
                }
                samples = recording->samples(size - span);
                for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
                    if (samples[i] == 0 && samples[i + 1] == 0) {
                        return false;
                    }
                }
                return loudStretch(samples).has_value();
            },
            patience))
            << "the tone did not come back";
    }
    core.keyUp();
    EXPECT_EQ(backend.health().targetFrames, StreamLength::maxFrames);
    (*graph)->stop();
}

// The id each graph announces is the thread that renders, so that its priority can be raised.
TEST_F(PulseEndToEndTest, EachGraphNamesTheThreadThatRendersIt) {
    PulseBackend backend(server.address());
    std::atomic<pid_t> announced{0};
    std::atomic<pid_t> rendering{0};
    backend.onRenderThread([&announced](pid_t thread) { announced.store(thread); });
    ProbedFeed feed(core, [&rendering](const float*, int, std::uint64_t) {
        if (rendering.load() == 0) {
            rendering.store(static_cast<pid_t>(syscall(SYS_gettid)));
        }
    });
    for (int graphs = 0; graphs < 2; ++graphs) {
        announced.store(0);
        rendering.store(0);
        auto graph = backend.makeGraph(
            rate, feed, [] {}, [] {});
        ASSERT_TRUE(graph.has_value()) << graph.error().message << " (" << serverSays() << ")";
        ASSERT_TRUE((*graph)->start().has_value());
        ASSERT_TRUE(
            waitUntil([&] { return announced.load() != 0 && rendering.load() != 0; }, patience));
        EXPECT_EQ(announced.load(), rendering.load());
        EXPECT_NE(announced.load(), static_cast<pid_t>(syscall(SYS_gettid)));
        (*graph)->stop();
    }
}

TEST(PulseBackendTest, NoServerFailsAtOnceWithAClearError) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LogCapture log("com.vantorel.kestrune.engine");
    SoundCore core;
    MorseEngine engine(
        core, std::make_unique<PulseBackend>("unix:" + folder.path().toStdString() + "/native"));
    const double before = monotonicSeconds();
    const auto started = engine.start();
    EXPECT_LT(monotonicSeconds() - before, 0.5);
    ASSERT_FALSE(started.has_value());
    EXPECT_TRUE(started.error().message.starts_with("no sound server: "))
        << started.error().message;
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"critical engine start failed: " +
                                                        started.error().message}));
    EXPECT_EQ(engine.cachedOutputLatency(), 0);
}

TEST(PulseBackendTest, ARateTheServerCannotTakeIsRefused) {
    PulseBackend backend("unix:/nonexistent/native");
    SoundCore core;
    for (const double bad : {0.0, -1.0, 44100.5, 1e12}) {
        const auto graph = backend.makeGraph(
            bad, core, [] {}, [] {});
        ASSERT_FALSE(graph.has_value());
        EXPECT_TRUE(graph.error().message.starts_with("bad rate ")) << graph.error().message;
    }
}

} // namespace
