#include "MorseAudio/SoundCore.h"

#include "MorseCore/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <poll.h>

using namespace kestrune;

namespace {

constexpr double rate = 48000;
constexpr std::uint64_t second = 1'000'000'000; // host ticks
constexpr double pi = std::numbers::pi;

// Clicks that add a known constant for a few frames, so that a frame's sum shows which clicks
// sound; the tone is the only other source.
constexpr float pressLevel = 0.25f;
constexpr float releaseLevel = 0.125f;
constexpr float tickLevel = 0.0625f;

SoundAssets flatClicks() {
    SoundAssets assets;
    assets.pressClick = {pressLevel, pressLevel, pressLevel, 0};
    assets.releaseClick = {releaseLevel, releaseLevel, releaseLevel, 0};
    assets.printerTick = {tickLevel, tickLevel, tickLevel, 0};
    assets.motorLoop = {0, 0};
    return assets;
}

SoundAssets silentClicks() {
    SoundAssets assets;
    assets.pressClick = {};
    assets.releaseClick = {0};
    assets.printerTick = {0, 0};
    assets.motorLoop = {};
    return assets;
}

std::vector<float> render(SoundCore& core, int frames, double sampleRate = rate,
                          std::uint64_t host = 0) {
    std::vector<float> out(static_cast<std::size_t>(frames), 99.0f);
    core.render(out.data(), frames, sampleRate, host);
    return out;
}

// Renders in buffers of `size` frames with host times advancing from `host` as a device would.
std::vector<float> renderBuffers(SoundCore& core, int frames, int size, std::uint64_t host) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += size) {
        const std::vector<float> buffer = render(core, size, rate, host + done * second / 48000);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// The first frame whose sample is not 0, or -1.
long firstSound(const std::vector<float>& out) {
    const auto it = std::find_if(out.begin(), out.end(), [](float s) { return s != 0; });
    return it == out.end() ? -1 : it - out.begin();
}

bool silentFrom(const std::vector<float>& out, std::size_t from) {
    return std::all_of(out.begin() + static_cast<long>(from), out.end(),
                       [](float s) { return s == 0; });
}

float peak(const std::vector<float>& out, std::size_t from = 0) {
    float largest = 0;
    for (std::size_t k = from; k < out.size(); ++k) {
        largest = std::max(largest, std::abs(out[k]));
    }
    return largest;
}

// Upward zero crossings: the tone's cycles.
int cycles(const std::vector<float>& out, std::size_t from) {
    int count = 0;
    for (std::size_t k = from + 1; k < out.size(); ++k) {
        count += out[k - 1] < 0 && out[k] >= 0 ? 1 : 0;
    }
    return count;
}

double raisedCosine(double ramp) {
    ramp = std::clamp(ramp, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(pi * ramp);
}

MorseTimeline timeline(std::vector<TimedMark> marks) {
    MorseTimeline result;
    result.marks = std::move(marks);
    result.duration = result.marks.empty() ? 0 : result.marks.back().end();
    return result;
}

SoundSettings loud(double pitch = 600) {
    return SoundSettings(pitch, 1.0, false);
}

} // namespace

TEST(SoundCore, SettingsSetPitchAndGain) {
    struct Case {
        SoundSettings settings;
        double wantHz;
        float wantPeak; // tone level × volume²
    };
    const Case cases[] = {
        {SoundSettings(600, 1.0, false), 600, 0.5f},
        {SoundSettings(800, 0.5, false), 800, 0.125f},
        {SoundSettings(300, 1.0, false), 400, 0.5f},
        {SoundSettings(2000, 1.0, false), 1000, 0.5f},
        {SoundSettings(std::numeric_limits<double>::quiet_NaN(), 1.0, false), 600, 0.5f},
        {SoundSettings(600, 1.0, true), 0, 0.0f},
    };
    for (const Case& c : cases) {
        SoundCore core(silentClicks());
        core.apply(c.settings);
        core.keyDown();
        const std::vector<float> out = render(core, 48000 + 1000);
        EXPECT_NEAR(peak(out, 1000), c.wantPeak, 1e-4) << c.settings.pitch();
        EXPECT_NEAR(cycles(out, 1000), c.wantHz, 1) << c.settings.pitch();
    }
    // A new core plays at the defaults: 600 Hz at volume 0.5.
    SoundCore fresh(silentClicks());
    fresh.keyDown();
    const std::vector<float> out = render(fresh, 49000);
    EXPECT_NEAR(peak(out, 1000), 0.125f, 1e-4);
    EXPECT_NEAR(cycles(out, 1000), 600, 1);
}

TEST(SoundCore, TheToneRisesAndFallsAlongARaisedCosineOverFiveMilliseconds) {
    SoundCore core(silentClicks());
    core.apply(loud());
    core.keyDown();
    const std::vector<float> rise = render(core, 480);
    for (int k = 0; k < 480; ++k) {
        const double want = std::sin(2 * pi * 600 * k / rate) * raisedCosine(k / 240.0) * 0.5;
        ASSERT_NEAR(rise[k], want, 2e-6) << k;
    }
    core.keyUp();
    const std::vector<float> fall = render(core, 480);
    for (int k = 0; k < 480; ++k) {
        const double want =
            std::sin(2 * pi * 600 * (k + 480) / rate) * raisedCosine(1 - k / 240.0) * 0.5;
        ASSERT_NEAR(fall[k], want, 2e-6) << k;
    }
    EXPECT_TRUE(silentFrom(fall, 240));
}

TEST(SoundCore, AKeyTappedBetweenBuffersStillSoundsForABuffer) {
    SoundCore core(flatClicks());
    core.apply(loud());
    core.keyDown();
    core.keyUp();
    const std::vector<float> first = render(core, 128);
    EXPECT_FLOAT_EQ(first[0], pressLevel + releaseLevel); // both clicks, tone still at 0
    EXPECT_GT(peak(first, 3), 0.15f);                     // the envelope rose
    const std::vector<float> second = render(core, 128);
    EXPECT_GT(peak(second), 0.0f);
    EXPECT_LT(peak(second, 100), 0.02f); // and fell again
    EXPECT_TRUE(silentFrom(render(core, 128), 0));
}

TEST(SoundCore, RepeatedDownsAndUpsAreIgnored) {
    // A second down while down (or up while up) must sound exactly as if it had not been made.
    const auto session = [](bool repeat) {
        SoundCore core;
        core.apply(loud());
        std::vector<float> out;
        const auto add = [&](const std::vector<float>& buffer) {
            out.insert(out.end(), buffer.begin(), buffer.end());
        };
        core.keyDown();
        add(render(core, 256));
        if (repeat) {
            core.keyDown();
        }
        add(render(core, 2048));
        core.keyUp();
        add(render(core, 256));
        if (repeat) {
            core.keyUp();
        }
        add(render(core, 2048));
        return out;
    };
    EXPECT_EQ(session(true), session(false));
}

TEST(SoundCore, ClicksPlayTheirAssetsAtTheirLevels) {
    const SoundAssets& assets = SoundAssets::standard();
    SoundCore core;
    core.apply(loud());
    core.printerTick();
    const std::vector<float> at48k = render(core, 1024);
    for (std::size_t k = 0; k + 1 < assets.printerTick.size(); ++k) {
        ASSERT_EQ(at48k[k], assets.printerTick[k]) << k;
    }
    EXPECT_TRUE(silentFrom(at48k, assets.printerTick.size() - 1));
    EXPECT_EQ(peak(at48k), 0.12f);

    // At 96 kHz every other frame lies halfway between two asset samples.
    SoundCore fast;
    fast.apply(loud());
    fast.printerTick();
    const std::vector<float> at96k = render(fast, 2048, 96000);
    for (std::size_t k = 0; k + 1 < assets.printerTick.size(); ++k) {
        ASSERT_EQ(at96k[2 * k], assets.printerTick[k]) << k;
        ASSERT_NEAR(at96k[2 * k + 1], (assets.printerTick[k] + assets.printerTick[k + 1]) / 2, 1e-7)
            << k;
    }

    // A long loud click under a full tone: sums up to 1.3 are held under the ceiling, sums
    // within the knee pass unchanged.
    SoundAssets loudClick = silentClicks();
    loudClick.pressClick.assign(4800, 0.8f);
    SoundCore pressed(loudClick);
    pressed.apply(loud());
    pressed.keyDown();
    const std::vector<float> press = render(pressed, 2400);
    EXPECT_LE(peak(press), SoundCore::ceiling);
    EXPECT_GT(peak(press), 0.88f);
    for (int k = 240; k < 2400; ++k) {
        const auto sum = static_cast<float>(std::sin(2 * pi * 600 * k / rate) * 0.5) + 0.8f;
        if (sum < SoundCore::knee) {
            ASSERT_NEAR(press[k], sum, 1e-6) << k;
        } else {
            ASSERT_LT(press[k], sum) << k;
        }
    }
}

TEST(SoundCore, TheLimiterPassesModerateSumsAndCapsLargeOnes) {
    struct Case {
        float in;
        float low, high; // the output lies in [low, high]
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},        {0.6f, 0.6f, 0.6f},
        {-0.6f, -0.6f, -0.6f},     {0.7f, 0.7f, 0.7f},
        {0.75f, 0.74f, 0.75f},     {1.2f, 0.85f, 0.8909f},
        {-1.2f, -0.8909f, -0.85f}, {100.0f, 0.88f, 0.891f},
        {-1e30f, -0.891f, -0.88f}, {std::numeric_limits<float>::infinity(), 0.891f, 0.891f},
    };
    for (const Case& c : cases) {
        const float out = SoundCore::softLimit(c.in);
        EXPECT_GE(out, c.low) << c.in;
        EXPECT_LE(out, c.high) << c.in;
    }
    EXPECT_LT(SoundCore::softLimit(1.2f), 0.891f);
    EXPECT_EQ(SoundCore::softLimit(0.6f), 0.6f);
    // Continuous at the knee and never decreasing.
    float previous = SoundCore::softLimit(0.0f);
    for (float y = 0.001f; y < 3.0f; y += 0.001f) {
        const float out = SoundCore::softLimit(y);
        ASSERT_GE(out, previous) << y;
        ASSERT_LT(out - previous, 0.0011f) << y;
        previous = out;
    }
}

TEST(SoundCore, ARequestTooLargeOrTooSoonIsRefusedAndChangesNothing) {
    SoundCore core(flatClicks());
    std::vector<TimedMark> marks(4097);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i] = {0.01 * static_cast<double>(i), 0.005};
    }
    EXPECT_FALSE(core.play(timeline(marks), 0));
    EXPECT_FALSE(core.isPlaying());
    EXPECT_TRUE(silentFrom(render(core, 512), 0)); // nothing was scheduled

    marks.pop_back();
    EXPECT_TRUE(core.play(timeline(marks), 0)); // 4096 marks fill the slot exactly
    EXPECT_TRUE(core.isPlaying());
    EXPECT_FALSE(core.play(timeline({{0, 1}}), 0)); // not yet taken up by the renderer
    render(core, 128);
    EXPECT_TRUE(core.play(timeline({{0, 0.001}}), 0)); // taken up: the next one is accepted
    render(core, 4800);
    EXPECT_FALSE(core.isPlaying());
}

TEST(SoundCore, APlaybackStartsAtItsHostTimeAndNoMoreThanASecondAhead) {
    struct Case {
        double ahead; // seconds from the first buffer's host time to the timeline's time 0
        long wantFrame;
    };
    const Case cases[] = {{0.2, 9600}, {3.0, 48000}, {0.0, 0}, {-2.0, 0}, {0.5, 24000}};
    const std::uint64_t host = 1000 * second;
    for (const Case& c : cases) {
        for (const int size : {128, 60000}) {
            SoundCore core(flatClicks());
            core.apply(loud());
            const auto start = static_cast<std::uint64_t>(static_cast<double>(host) +
                                                          c.ahead * static_cast<double>(second));
            ASSERT_TRUE(core.play(timeline({{0, 0.1}}), start));
            const std::vector<float> out = renderBuffers(core, 60032, size, host);
            EXPECT_EQ(firstSound(out), c.wantFrame) << c.ahead << " s, buffers of " << size;
            EXPECT_FLOAT_EQ(out[c.wantFrame], pressLevel); // the press click; the tone is at 0
        }
    }
    // Offline renders have no host time: the playback starts at once.
    SoundCore offline(flatClicks());
    offline.apply(loud());
    ASSERT_TRUE(offline.play(timeline({{0.5, 0.1}}), 5 * second));
    EXPECT_EQ(firstSound(render(offline, 48000)), 24000);
}

TEST(SoundCore, APlaybackSoundsEachMarkAndThenFinishes) {
    SoundCore core(silentClicks());
    core.apply(loud());
    ASSERT_TRUE(core.play(timeline({{0, 0.06}, {0.12, 0.06}}), 0));
    std::vector<float> out;
    bool playingAfterFirstMark = false;
    for (int k = 0; k < 100; ++k) {
        const std::vector<float> buffer = render(core, 128);
        out.insert(out.end(), buffer.begin(), buffer.end());
        if (out.size() == 128 * 30) {
            playingAfterFirstMark = core.isPlaying();
        }
    }
    EXPECT_TRUE(playingAfterFirstMark);
    EXPECT_FALSE(core.isPlaying());
    // Each mark's tone: rising from its start, falling over 5 ms after its end, silent between.
    EXPECT_GT(peak({out.begin() + 240, out.begin() + 2880}), 0.49f);
    EXPECT_TRUE(silentFrom({out.begin(), out.begin() + 5760}, 2880 + 241));
    EXPECT_GT(peak({out.begin() + 5760, out.begin() + 8640}), 0.49f);
    EXPECT_TRUE(silentFrom(out, 8640 + 241));
}

TEST(SoundCore, AnEmptyTimelineIsTakenUpAndFinishedInTheNextBuffer) {
    SoundCore core(flatClicks());
    ASSERT_TRUE(core.play(MorseTimeline{}, 0));
    EXPECT_TRUE(core.isPlaying());
    EXPECT_TRUE(silentFrom(render(core, 64), 0));
    EXPECT_FALSE(core.isPlaying());
    EXPECT_TRUE(core.play(MorseTimeline{}, 0));
}

TEST(SoundCore, StoppingEndsTheMarkWithAReleaseClickAndTheRamp) {
    SoundCore core(flatClicks());
    core.apply(loud());
    ASSERT_TRUE(core.play(timeline({{0, 10}}), 0));
    render(core, 4800); // 60 whole cycles of 600 Hz: the phase is back at 0
    EXPECT_TRUE(core.isPlaying());
    core.stopPlayback();
    EXPECT_FALSE(core.isPlaying());
    const std::vector<float> out = render(core, 480);
    for (int k = 0; k < 3; ++k) {
        const double tone = std::sin(2 * pi * 600 * k / rate) * raisedCosine(1 - k / 240.0) * 0.5;
        EXPECT_NEAR(out[k] - tone, releaseLevel, 1e-4) << k;
    }
    EXPECT_GT(peak({out.begin() + 3, out.begin() + 200}), 0.1f);
    EXPECT_TRUE(silentFrom(out, 240));
    EXPECT_TRUE(core.play(timeline({{0, 0.01}}), 0));
}

TEST(SoundCore, AStopBeforeTheRendererTookTheRequestUpEndsItUnheard) {
    SoundCore core(flatClicks());
    ASSERT_TRUE(core.play(timeline({{0, 0.5}}), 0));
    core.stopPlayback();
    EXPECT_FALSE(core.isPlaying());
    EXPECT_TRUE(silentFrom(render(core, 4800), 0));
    EXPECT_TRUE(core.play(timeline({{0, 0.01}}), 0));
    EXPECT_TRUE(core.isPlaying());
}

TEST(SoundCore, ANewRequestReplacesARunningPlaybackAndEndsItsMark) {
    SoundCore core(flatClicks());
    core.apply(loud());
    ASSERT_TRUE(core.play(timeline({{0, 10}}), 0));
    render(core, 4800);
    ASSERT_TRUE(core.play(timeline({{0.1, 0.05}}), 0));
    const std::vector<float> out = render(core, 9600);
    EXPECT_NEAR(out[0], releaseLevel, 1e-4);                         // the cut mark's release click
    EXPECT_TRUE(silentFrom({out.begin(), out.begin() + 4800}, 240)); // its tone ramps out
    EXPECT_FLOAT_EQ(out[4800], pressLevel);                          // the new mark starts 0.1 s in
    EXPECT_GT(peak({out.begin() + 4800 + 240, out.begin() + 7200}), 0.49f);
    EXPECT_TRUE(silentFrom(out, 7200 + 241)); // and ends 0.05 s later
    EXPECT_FALSE(core.isPlaying());
}

TEST(SoundCore, ASampleRateChangeKeepsThePlaybackOnTime) {
    SoundCore core(flatClicks());
    ASSERT_TRUE(core.play(timeline({{0.5, 0.1}}), 0));
    EXPECT_TRUE(silentFrom(render(core, 12000, 48000), 0)); // 0.25 s
    const std::vector<float> out = render(core, 48000, 96000);
    EXPECT_EQ(firstSound(out), 24000); // the remaining 0.25 s at 96 kHz
}

TEST(SoundCore, AfterAPauseOnlyAPressAndARecentTickAreHeard) {
    const std::uint64_t base = 500 * second;
    struct Case {
        std::uint64_t resumeAfter; // host ticks between the two buffers
        float wantFirst;           // the second buffer's first frame: clicks only
    };
    // Press and release both made between the buffers.
    const Case cases[] = {
        {second / 10, pressLevel + releaseLevel}, // no pause: both clicks
        {second / 2, pressLevel + releaseLevel},  // exactly 0.5 s is not yet a pause
        {second, pressLevel},                     // a pause: the release is not heard
    };
    for (const Case& c : cases) {
        SoundCore core(flatClicks());
        core.apply(loud());
        render(core, 128, rate, base);
        core.keyDown();
        core.keyUp();
        const std::vector<float> out = render(core, 128, rate, base + c.resumeAfter);
        EXPECT_FLOAT_EQ(out[0], c.wantFirst) << c.resumeAfter;
    }

    struct TickCase {
        double startAfterTick; // seconds from the tick to the output's restart
        bool heard;
    };
    const TickCase ticks[] = {{0.2, true}, {0.4, false}, {-0.1, true}};
    for (const TickCase& c : ticks) {
        SoundCore core(flatClicks());
        core.apply(loud());
        const auto now = static_cast<std::uint64_t>(monotonicNanoseconds());
        render(core, 128, rate, now - 2 * second);
        core.printerTick();
        const auto restart =
            static_cast<std::uint64_t>(static_cast<double>(now) + c.startAfterTick * 1e9);
        core.engineStarting(restart);
        const std::vector<float> out = render(core, 128, rate, restart + second / 100);
        EXPECT_FLOAT_EQ(out[0], c.heard ? tickLevel : 0.0f) << c.startAfterTick;
    }
    // A tick after a pause in which the output was not restarted is not heard.
    SoundCore core(flatClicks());
    core.apply(loud());
    const auto now = static_cast<std::uint64_t>(monotonicNanoseconds());
    core.engineStarting(now - 3 * second);
    render(core, 128, rate, now - 2 * second);
    core.printerTick();
    EXPECT_FLOAT_EQ(render(core, 128, rate, now)[0], 0.0f);
}

TEST(SoundCore, TheMotorFadesInAndOutOverThirtyMilliseconds) {
    SoundAssets assets = silentClicks();
    assets.motorLoop = {0.5f, 0.5f, 0.5f};
    SoundCore core(assets);
    core.apply(loud());
    core.setMotor(true);
    const std::vector<float> on = render(core, 2880);
    EXPECT_NEAR(on[0], 0.5f / 1440, 1e-6);
    EXPECT_NEAR(on[719], 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(on[1439], 0.5f);
    EXPECT_FLOAT_EQ(on[2879], 0.5f);
    core.setMotor(false);
    const std::vector<float> off = render(core, 2880);
    EXPECT_NEAR(off[719], 0.25f, 1e-4);
    EXPECT_TRUE(silentFrom(off, 1439));

    // After a pause the motor stops at once when it is off.
    core.setMotor(true);
    render(core, 2880, rate, 10 * second);
    core.setMotor(false);
    EXPECT_TRUE(silentFrom(render(core, 128, rate, 12 * second), 0));
}

TEST(SoundCore, ProbeGainZeroSilencesEverything) {
    SoundCore core;
    core.apply(loud());
    render(core, 128);
    core.setProbeGainZero(true);
    EXPECT_TRUE(core.probeGainZero());
    core.keyDown();
    core.printerTick();
    core.setMotor(true);
    ASSERT_TRUE(core.play(timeline({{0, 0.1}}), 0));
    EXPECT_TRUE(silentFrom(render(core, 9600), 0));
}

TEST(SoundCore, ABadSampleRateRendersSilenceAndLeavesTheStateAlone) {
    const auto session = [](bool bad) {
        SoundCore core;
        core.apply(loud());
        core.keyDown();
        std::vector<float> out = render(core, 300);
        if (bad) {
            for (const double sampleRate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity()}) {
                EXPECT_TRUE(silentFrom(render(core, 64, sampleRate), 0)) << sampleRate;
            }
            std::vector<float> untouched(4, 7.0f);
            core.render(untouched.data(), 0, rate);
            core.render(untouched.data(), -3, rate);
            EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
        }
        const std::vector<float> more = render(core, 300);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    EXPECT_EQ(session(true), session(false));
}

TEST(SoundCore, AVeryLowSampleRateStaysInsideItsBuffers) {
    SoundAssets assets = silentClicks();
    assets.motorLoop = {0.1f, 0.2f, 0.3f};
    SoundCore core(assets);
    core.apply(loud());
    core.setMotor(true);
    core.keyDown();
    core.printerTick();
    for (const double sampleRate : {1.0, 0.01, 1e-300}) {
        const std::vector<float> out = render(core, 256, sampleRate);
        for (const float sample : out) {
            ASSERT_TRUE(std::isfinite(sample)) << sampleRate;
            ASSERT_LE(std::abs(sample), SoundCore::ceiling) << sampleRate;
        }
    }
}

// An output that queued sound ahead and hears of a change puts back the state it kept before a
// piece and renders from there again: what it writes over the queue is exactly what rendering
// with the change in place would have given, clicks, ramp, phase and a running playback alike.
TEST(SoundCore, RenderingAgainFromAKeptStateSoundsAChangeAsIfItCameInPlace) {
    enum class Change { press, release, tick };
    struct Case {
        const char* name;
        Change change;
        int piece; // the piece the change comes before
    };
    const Case cases[] = {
        {"a press before the first piece", Change::press, 0},
        {"a press inside a playback's mark", Change::press, 3},
        {"a release early in the queue", Change::release, 2},
        {"a release late in the queue", Change::release, 11},
        {"a printer tick", Change::tick, 5},
    };
    constexpr int piece = 256;
    constexpr int pieces = 16;
    const auto prepare = [](SoundCore& core, Change change) {
        core.apply(loud());
        ASSERT_TRUE(core.play(timeline({{0.01, 0.03}, {0.06, 0.02}}), 0));
        if (change == Change::release) {
            core.keyDown();
        }
    };
    const auto makeChange = [](SoundCore& core, Change change) {
        switch (change) {
        case Change::press:
            core.keyDown();
            break;
        case Change::release:
            core.keyUp();
            break;
        case Change::tick:
            core.printerTick();
            break;
        }
    };
    const auto append = [](std::vector<float>& out, const std::vector<float>& buffer) {
        out.insert(out.end(), buffer.begin(), buffer.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCore inPlace(flatClicks());
        prepare(inPlace, c.change);
        std::vector<float> want;
        for (int k = 0; k < pieces; ++k) {
            if (k == c.piece) {
                makeChange(inPlace, c.change);
            }
            append(want, render(inPlace, piece));
        }

        // Queued ahead without the change, then rendered again from the state kept before it.
        SoundCore queued(flatClicks());
        prepare(queued, c.change);
        OutputFeed& feed = queued;
        std::vector<float> got;
        for (int k = 0; k < pieces; ++k) {
            feed.keep(static_cast<std::size_t>(k));
            append(got, render(queued, piece));
        }
        makeChange(queued, c.change);
        feed.restore(static_cast<std::size_t>(c.piece));
        got.resize(static_cast<std::size_t>(c.piece * piece));
        for (int k = c.piece; k < pieces; ++k) {
            feed.keep(static_cast<std::size_t>(k));
            append(got, render(queued, piece));
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(queued.lastPressRendered(), inPlace.lastPressRendered());
        // The renderer goes on from there as the other does.
        EXPECT_EQ(render(queued, piece), render(inPlace, piece));
    }
}

// Every change of what the core plays raises its signal at once, so that an output with sound
// queued ahead renders it again; the output hears one raise however many changes came before it
// listened.
TEST(SoundCore, EachChangeOfWhatItPlaysRaisesItsSignal) {
    struct Case {
        const char* name;
        void (*change)(SoundCore&);
    };
    const Case cases[] = {
        {"key down", [](SoundCore& core) { core.keyDown(); }},
        {"key up", [](SoundCore& core) { core.keyUp(); }},
        {"printer tick", [](SoundCore& core) { core.printerTick(); }},
        {"motor on", [](SoundCore& core) { core.setMotor(true); }},
        {"settings", [](SoundCore& core) { core.apply(loud(700)); }},
        {"playback",
         [](SoundCore& core) {
             core.play(timeline({{0, 0.1}}), 0);
         }},
        {"stop", [](SoundCore& core) { core.stopPlayback(); }},
    };
    SoundCore core(flatClicks());
    ChangeSignal& signal = core.changes();
    ASSERT_GE(signal.descriptor(), 0);
    const auto readable = [&signal] {
        pollfd wake{signal.descriptor(), POLLIN, 0};
        return poll(&wake, 1, 0) == 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readable());
        c.change(core);
        EXPECT_TRUE(readable());
        EXPECT_TRUE(signal.take());
        EXPECT_FALSE(readable());
        EXPECT_FALSE(signal.take()) << "taken once";
    }
    // Repeated edges before the output listens leave one raise.
    core.keyDown();
    core.keyUp();
    core.printerTick();
    EXPECT_TRUE(readable());
    EXPECT_TRUE(signal.take());
    EXPECT_FALSE(readable());
}
