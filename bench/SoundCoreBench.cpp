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
