#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseAudio/SoundCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <stop_token>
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

    std::atomic<long> buffers{0};
    // Joined threads, stopped on every way out of the test: an assertion that ends it early
    // leaves no thread running.
    std::jthread renderer([&](const std::stop_token& stop) {
        std::vector<float> buffer(128);
        while (!stop.stop_requested()) {
            core->render(buffer.data(), 128, 48000);
            buffers.fetch_add(1);
        }
    });

    // 60 wpm: 20 ms elements, so the paddles key many edges in a short real time.
    PaddleKeyer paddles(core, monotonicClock(), IambicMode::b, MorseTiming(60));
    test::Inbox<PaddleKeyer::Transition> keyed;
    paddles.setDeliver([&](const PaddleKeyer::Transition& t) { keyed.add(t); });
    TapKeyer tap(core);

    std::jthread tapThread([&](const std::stop_token& tapping) {
        for (int k = 0; !tapping.stop_requested(); ++k) {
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
        ASSERT_TRUE(keyed.waitFor(static_cast<std::size_t>(2 * round + 2)))
            << "the paddles keyed " << keyed.size() << " edges, not " << 2 * round + 2;
    }
    paddles.leverDit(false, monotonicSeconds());
    paddles.leverDah(false, monotonicSeconds());
    tapThread.request_stop();
    tapThread.join();
    ASSERT_TRUE(test::waitUntil([&] { return !paddles.isRunning(); }))
        << "the paddles still ran after both levers were let go";

    const long seen = buffers.load();
    ASSERT_TRUE(test::waitUntil([&] { return buffers.load() > seen + 50; }))
        << "50 more buffers were not rendered";
    renderer.request_stop();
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
