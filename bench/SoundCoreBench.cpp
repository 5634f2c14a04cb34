#include "MorseAudio/Linux/PulseBackend.h"
#include "MorseAudio/Linux/StreamLength.h"
#include "MorseAudio/SoundCore.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestrune;

// One 128-frame buffer at 48 kHz while the key is worked every few buffers: tone, clicks and
// their ramps are all live. Reports the time per buffer.
static void soundCoreRenderWhileKeying(benchmark::State& state) {
    SoundCore core;
    core.apply(SoundSettings(600, 0.8, false));
    std::vector<float> buffer(128);
    std::uint64_t host = 1'000'000'000;
    long buffers = 0;
    for (auto _ : state) {
        if (buffers % 8 == 0) {
            core.keyDown();
            core.printerTick();
        } else if (buffers % 8 == 4) {
            core.keyUp();
        }
        core.render(buffer.data(), 128, 48000, host += 2'666'667);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        ++buffers;
    }
    state.SetItemsProcessed(buffers);
}
BENCHMARK(soundCoreRenderWhileKeying);

// What a change costs the live output before its first write: the state kept before the change's
// piece put back, then the urgent part rendered in pieces, the state kept before each. The rest
// of the queue behind it is rendered again afterwards, a chunk per turn of the output's loop:
// `argument` frames in all (the queue's first length, and as it grows). Reports the time per
// change and per queue rewritten.
static void outputChange(benchmark::State& state) {
    constexpr int piece = static_cast<int>(PulseBackend::pieceFrames);
    const auto frames = static_cast<int>(state.range(0));
    SoundCore core;
    core.apply(SoundSettings(600, 0.8, false));
    OutputFeed& feed = core;
    std::vector<float> buffer(static_cast<std::size_t>(frames));
    for (int at = 0; at < frames; at += piece) {
        feed.keep(static_cast<std::size_t>(at / piece));
        feed.render(buffer.data() + at, piece, 48000, 0);
    }
    bool down = false;
    for (auto _ : state) {
        down ? core.keyUp() : core.keyDown();
        down = !down;
        feed.restore(0);
        for (int at = 0; at < frames; at += piece) {
            feed.keep(static_cast<std::size_t>(at / piece));
            feed.render(buffer.data() + at, piece, 48000, 0);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(outputChange)
    ->Arg(PulseBackend::urgentFrames)
    ->Arg(StreamLength::firstFrames)
    ->Arg(2 * StreamLength::firstFrames)
    ->Arg(StreamLength::maxFrames);
