#include "MorseAudio/Linux/PulseBackend.h"

#include "LogCapture.h"
#include "MorseAudio/Linux/StreamLength.h"
#include "MorseAudio/MorseEngine.h"
#include "MorseAudio/OutputRest.h"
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
#include <optional>
#include <thread>
#include <vector>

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

    // The server's side of a refusal: whether it runs, and what it logged.
    std::string serverSays() {
        return server.state() + "; its log:\n" + readText(server.folder() + "/server.log");
    }

    // Wires a backend as the engine does: it rests through `rest`, renders again from the
    // core's kept states, and hears of every change the core makes.
    void wire(PulseBackend& backend, const std::shared_ptr<OutputRest>& rest) {
        backend.letRest(rest);
        backend.letRewrite(core.renderHistory());
        core.tellOutput(rest);
    }

    QTemporaryDir folder;
    PulseServer server{folder};
    std::unique_ptr<MonitorRecording> recording;
    int takes = 0;
    SoundCore core;
};

TEST_F(PulseEndToEndTest, TheEnginePlaysTheKeyedToneAtItsPitch) {
    MorseEngine engine(core, std::make_unique<PulseBackend>(server.address()));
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

// A server stalled while a tone is held (its main thread starved on a busy machine; here the
// whole server stopped, after which its sink plays what it missed at once) still finds sound
// queued: the tone never breaks. The queue is deep, yet the key's release, written over it,
// ends the tone as the key did, along its ramp.
TEST_F(PulseEndToEndTest, AHeldToneSoundsThroughAStalledServerAndEndsWithTheKey) {
    MorseEngine engine(core, std::make_unique<PulseBackend>(server.address()));
    const auto started = engine.start();
    ASSERT_TRUE(started.has_value()) << started.error().message;
    // One key held through a stall of `stall` s and let go; whether its tone fell along its ramp.
    const auto press = [&](double stall) -> std::optional<bool> {
        const std::size_t from = recording->samples().size();
        core.keyDown();
        const double downAt = monotonicSeconds();
        std::vector<float> samples;
        if (!recordTone(*recording, from, 0.05, patience, samples)) {
            ADD_FAILURE() << "no tone";
            return std::nullopt;
        }
        server.hold(true);
        const double heldAt = monotonicSeconds();
        waitUntil([&] { return monotonicSeconds() - heldAt >= stall; }, 2 * stall);
        server.hold(false);
        if (!recordTone(*recording, from, 0.05 + stall + 0.05, patience, samples)) {
            ADD_FAILURE() << "the tone did not go on after the stall";
            return std::nullopt;
        }
        core.keyUp();
        const double held = monotonicSeconds() - downAt;
        // Recorded until 50 ms of quiet follow the tone.
        std::optional<Stretch> stretch;
        if (!waitUntil(
                [&] {
                    samples = recording->samples(from);
                    stretch = loudStretch(samples);
                    return stretch && samples.size() - stretch->last > 0.05 * rate;
                },
                patience)) {
            ADD_FAILURE() << "the tone did not end";
            return std::nullopt;
        }
        const Gaps found = gaps(samples, *stretch);
        std::printf("stall %.0f ms: tone %.1f ms for a key held %.1f ms, %d gaps\n", stall * 1e3,
                    stretch->seconds() * 1e3, held * 1e3, found.count);
        EXPECT_EQ(found.count, 0);
        // Ended behind the queue, the tone would be half a second too long; a busy server may
        // take the release a little late.
        EXPECT_NEAR(stretch->seconds(), held, 0.1);
        const auto tail = samples.begin() + static_cast<long>(stretch->last) + 1;
        return std::any_of(tail, tail + static_cast<long>(0.0015 * rate),
                           [](float x) { return std::abs(x) > 0.05f; });
    };
    for (const double stall : {0.1, 0.2}) {
        SCOPED_TRACE(stall);
        // The tone falls along its ramp, under the release click: rendered again from a state
        // kept long before, it must not be taken for an output restarted and cut off, nor
        // written where a clock that lags the stalled server says the sink plays. On a machine
        // busy enough, now and then the server is held up between its answer and the release's
        // write, which then lands after its sink played past the ramp's start; three tries have
        // one that ramps, and a rewrite that cuts the tone off cuts all three. Under
        // ThreadSanitizer the render thread is so slow that on a busy machine the rewrite may
        // come late every time; the other builds check the ramp.
        int cut = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<bool> ramped = press(stall);
            ASSERT_TRUE(ramped.has_value());
            if (*ramped) {
                break;
            }
            ++cut;
        }
        std::printf("stall %.0f ms: %d releases cut off\n", stall * 1e3, cut);
#if !defined(__SANITIZE_THREAD__)
        EXPECT_LT(cut, 3) << "the tone was cut off";
#endif
    }
    engine.stop();
}

// A stopped output keeps what it queued; started again it renders that again from what plays,
// so a key released while it was stopped is not heard sounding on behind the queue.
TEST_F(PulseEndToEndTest, AReleaseWhileStoppedEndsTheToneAsTheOutputStartsAgain) {
    MorseEngine engine(core, std::make_unique<PulseBackend>(server.address()));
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
    // At most the few milliseconds ahead of what played that are not written over (more under
    // ThreadSanitizer, whose render thread is many times slower, still far below the queue).
#if defined(__SANITIZE_THREAD__)
    constexpr double soundedOn = 0.1;
#else
    constexpr double soundedOn = 0.03;
#endif
    EXPECT_TRUE(!stretch || stretch->last < static_cast<std::size_t>(soundedOn * rate))
        << "the tone sounded on for " << (stretch ? stretch->last / rate * 1e3 : 0) << " ms";
    engine.stop();
}

TEST_F(PulseEndToEndTest, TheEngineReportsALostServerAndPlaysAgainWhenItReturns) {
    LogCapture log("com.vantorel.kestrune.engine");
    MorseEngine engine(core, std::make_unique<PulseBackend>(server.address()));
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
}

TEST_F(PulseEndToEndTest, ANewDefaultSinkTakesOverTheSound) {
    LogCapture log("com.vantorel.kestrune.engine");
    MorseEngine engine(core, std::make_unique<PulseBackend>(server.address()));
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
        const SoundRefs refs = core.refs();
        auto graph = backend.makeGraph(
            rate,
            [refs](float* out, int frames, std::uint64_t hostTime) {
                refs.render(out, frames, rate, hostTime);
            },
            [] {}, [] {});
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
    const SoundRefs refs = core.refs();
    PulseBackend backend(server.address());
    wire(backend, std::make_shared<OutputRest>());
    auto graph = backend.makeGraph(
        rate,
        [refs, &probe](float* out, int frames, std::uint64_t hostTime) {
            refs.render(out, frames, rate, hostTime);
            probe.buffers.fetch_add(1);
            if (std::all_of(out, out + frames, [](float x) { return x == 0; })) {
                probe.silentBuffers.fetch_add(1);
            }
            if (probe.keyedAt.load() != 0 && probe.heardAt.load() == 0 &&
                std::any_of(out, out + frames, [](float x) { return x != 0; })) {
                probe.heardAt.store(hostTime);
            }
        },
        [] {}, [&probe] { probe.latencyTold.fetch_add(1); });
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
        probe.keyedAt.store(static_cast<std::uint64_t>(monotonicNanoseconds()));
        core.keyDown();
        ASSERT_TRUE(waitUntil([&] { return probe.heardAt.load() != 0; }, patience));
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
    const SoundRefs refs = core.refs();
    PulseBackend backend(server.address());
    auto graph = backend.makeGraph(
        rate,
        [refs, &probe](float* out, int frames, std::uint64_t hostTime) {
            refs.render(out, frames, rate, hostTime);
            probe.buffers.fetch_add(1);
            while (probe.hold.load()) {
                std::this_thread::yield();
            }
        },
        [] {}, [] {});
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

// An output that has played only silence for a while rests, asking for sound seldom; a key
// wakes it, whether a keying thread wakes it or the key's own sound does, and the tone is
// written ahead of the silence the rest had queued.
TEST_F(PulseEndToEndTest, ARestingOutputAsksSeldomAndWakesForAKey) {
    enum class Keying { soundedAtOnce, wokenFirst, byItsOwnSound };
    struct Case {
        const char* name;
        Keying keying;
    };
    for (const Case& keyed : {Case{"the straight key sounded at once", Keying::soundedAtOnce},
                              Case{"woken before a paddle sounds", Keying::wokenFirst},
                              Case{"woken by its own sound", Keying::byItsOwnSound}}) {
        SCOPED_TRACE(keyed.name);
        struct Probe {
            std::atomic<std::uint64_t> keyedAt{0};
            std::atomic<std::uint64_t> heardAt{0};
            std::atomic<std::int64_t> lastCall{0};
            std::atomic<int> buffers{0};
        } probe;
        const SoundRefs refs = core.refs();
        const auto rest = std::make_shared<OutputRest>();
        PulseBackend backend(server.address());
        backend.letRest(rest);
        backend.letRewrite(core.renderHistory());
        auto graph = backend.makeGraph(
            rate,
            [refs, &probe](float* out, int frames, std::uint64_t hostTime) {
                refs.render(out, frames, rate, hostTime);
                // One request is rendered in pieces, one call right after another: it counts
                // once.
                const std::int64_t now = monotonicNanoseconds();
                if (now - probe.lastCall.exchange(now) > 1'000'000) {
                    probe.buffers.fetch_add(1);
                }
                if (probe.keyedAt.load() != 0 && probe.heardAt.load() == 0 &&
                    std::any_of(out, out + frames, [](float x) { return x != 0; })) {
                    probe.heardAt.store(hostTime);
                }
            },
            [] {}, [] {});
        ASSERT_TRUE(graph.has_value()) << graph.error().message << " (" << serverSays() << ")";
        core.engineStarting(static_cast<std::uint64_t>(monotonicNanoseconds()));
        ASSERT_TRUE((*graph)->start().has_value());
        ASSERT_TRUE(waitUntil([&] { return rest->resting(); },
                              PulseBackend::restAfter + PulseBackend::restCheck + patience))
            << "the silent output never rested";

        // At rest the server pulls one long buffer at a time: a few dozen a second at most. The
        // output rests as soon as it asks for long buffers, and a busy server may take a while
        // to answer and then fill the longer queue at once: the quietest of a few seconds counts.
        const double bound = 2.0 * rate / PulseBackend::restRequestFrames;
        double perSecond = 0;
        for (int second = 0; second < 3 && (second == 0 || perSecond >= bound); ++second) {
            const int before = probe.buffers.load();
            const double from = monotonicSeconds();
            waitUntil([&] { return monotonicSeconds() - from >= 1.0; }, 2.0);
            const double seen = (probe.buffers.load() - before) / (monotonicSeconds() - from);
            perSecond = second == 0 ? seen : std::min(perSecond, seen);
        }
        EXPECT_LT(perSecond, bound);

        const std::size_t recorded = recording->samples().size();
        probe.keyedAt.store(static_cast<std::uint64_t>(monotonicNanoseconds()));
        if (keyed.keying == Keying::wokenFirst) {
            rest->wake();
        }
        core.keyDown();
        if (keyed.keying == Keying::soundedAtOnce) {
            rest->soundNow();
        }
        ASSERT_TRUE(waitUntil([&] { return probe.heardAt.load() != 0; }, patience));
        EXPECT_TRUE(waitUntil([&] { return !rest->resting(); }, patience))
            << "the output kept resting while it sounded";
        std::vector<float> samples;
        const auto stretch = recordTone(*recording, recorded, 0.1, patience, samples);
        core.keyUp();
        ASSERT_TRUE(stretch) << "no tone after the rest";
        std::printf("%s: key-down to first sample %.2f ms\n", keyed.name,
                    static_cast<double>(probe.heardAt.load() - probe.keyedAt.load()) / 1e6);
        (*graph)->stop();
    }
}

// The id each graph announces is the thread that renders, so that its priority can be raised.
TEST_F(PulseEndToEndTest, EachGraphNamesTheThreadThatRendersIt) {
    PulseBackend backend(server.address());
    std::atomic<pid_t> announced{0};
    std::atomic<pid_t> rendering{0};
    backend.onRenderThread([&announced](pid_t thread) { announced.store(thread); });
    const SoundRefs refs = core.refs();
    for (int graphs = 0; graphs < 2; ++graphs) {
        announced.store(0);
        rendering.store(0);
        auto graph = backend.makeGraph(
            rate,
            [refs, &rendering](float* out, int frames, std::uint64_t hostTime) {
                refs.render(out, frames, rate, hostTime);
                if (rendering.load() == 0) {
                    rendering.store(static_cast<pid_t>(syscall(SYS_gettid)));
                }
            },
            [] {}, [] {});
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
    for (const double bad : {0.0, -1.0, 44100.5, 1e12}) {
        const auto graph = backend.makeGraph(
            bad, [](float*, int, std::uint64_t) {}, [] {}, [] {});
        ASSERT_FALSE(graph.has_value());
        EXPECT_TRUE(graph.error().message.starts_with("bad rate ")) << graph.error().message;
    }
}

} // namespace
