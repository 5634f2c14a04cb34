#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseAudio/SoundCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

// Two instruments share one sound: the paddles keying on their own thread, a tap key keying on
// another, and the main thread keying and resetting, all while the renderer runs. Once every
// writer has let go, the tone must be gone.
TEST(SharedSound, WritersOnSeveralThreadsNeverLeaveTheToneOn) {
    auto core = std::make_shared<SoundCore>();
    core->apply(SoundSettings(700, 1.0, false));

    std::atomic<bool> stopRendering{false};
    std::atomic<long> buffers{0};
    std::thread renderer([&] {
        std::vector<float> buffer(128);
        while (!stopRendering.load()) {
            core->render(buffer.data(), 128, 48000);
            buffers.fetch_add(1);
        }
    });

    // 60 wpm: 20 ms elements, so the paddles key many edges in a short real time.
    PaddleKeyer paddles(core, monotonicClock(), IambicMode::b, MorseTiming(60));
    test::Inbox<PaddleKeyer::Transition> keyed;
    paddles.setDeliver([&](const PaddleKeyer::Transition& t) { keyed.add(t); });
    TapKeyer tap(core);

    std::atomic<bool> tapping{true};
    std::thread tapThread([&] {
        for (int k = 0; tapping.load(); ++k) {
            tap.key(k % 2 == 0, monotonicSeconds());
            std::this_thread::yield();
        }
        tap.key(false, monotonicSeconds());
    });

    paddles.leverDit(true, monotonicSeconds());
    paddles.leverDah(true, monotonicSeconds());
    for (int round = 0; round < 20; ++round) {
        // The main thread keys too, as a straight key on the shared sound would.
        core->keyDown();
        tap.reset();
        core->keyUp();
        ASSERT_TRUE(keyed.waitFor(static_cast<std::size_t>(2 * round + 2)));
    }
    paddles.leverDit(false, monotonicSeconds());
    paddles.leverDah(false, monotonicSeconds());
    tapping = false;
    tapThread.join();
    ASSERT_TRUE(test::waitUntil([&] { return !paddles.isRunning(); }));

    const long seen = buffers.load();
    ASSERT_TRUE(test::waitUntil([&] { return buffers.load() > seen + 50; }));
    stopRendering = true;
    renderer.join();

    // Past the release ramp and clicks, the output is silent.
    std::vector<float> tail(4800, 1.0f);
    core->render(tail.data(), 4800, 48000);
    core->render(tail.data(), 4800, 48000);
    for (const float sample : tail) {
        ASSERT_EQ(sample, 0.0f);
    }
}

} // namespace
} // namespace kestrune
