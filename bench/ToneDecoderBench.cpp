/*
 * Times ToneDecoder over one synthesised minute of Morse, fed in blocks of 4096 or 48000 samples.
 * The audio is rendered before the timed loop, and each iteration streams it through a fresh
 * decoder, then calls finish().
 */
#include "MorseAudio/ToneDecoder.h"

#include "../tests/MorseAudio/ToneSynthesiser.h"

#include "MorseCore/Encoder.h"

#include <benchmark/benchmark.h>

using namespace kestrune;

namespace {

constexpr double audioSeconds = 60;
constexpr double sampleRate = 48000;

// A minute of text at 20 wpm over light noise, cut to exactly 60 s.
std::vector<float> minuteOfMorse() {
    QString text;
    while (Encoder::timeline(text, MorseTiming(20)).duration < audioSeconds) {
        text += QStringLiteral("THE QUICK BROWN FOX 1234567890 JUMPS OK? ");
    }
    testing::ToneRendering how;
    how.sampleRate = sampleRate;
    how.snrDb = 10;
    auto samples = testing::renderTone(Encoder::timeline(text, MorseTiming(20)), how);
    // The text runs to 60 s or just over, and this fixes the length at 60 * 48000 = 2,880,000
    // samples.
    samples.resize(static_cast<std::size_t>(audioSeconds * sampleRate));
    return samples;
}

// Reports "timesRealTime": seconds of audio decoded per second of one core.
void toneDecoderMinute(benchmark::State& state) {
    const auto samples = minuteOfMorse();
    const auto block = static_cast<std::size_t>(state.range(0));
    std::size_t events = 0;
    for (auto _ : state) {
        ToneDecoder decoder(sampleRate);
        for (std::size_t at = 0; at < samples.size(); at += block) {
            // The last block may be short: at 4096, 703 full blocks leave 512 samples.
            const auto span = std::span(samples).subspan(at, std::min(block, samples.size() - at));
            events += decoder.process(span).size();
        }
        events += decoder.finish().size();
        benchmark::DoNotOptimize(events);
    }
    // kIsRate divides by the elapsed CPU time, so 10 iterations in 2 s give 600 / 2 = 300.
    state.counters["timesRealTime"] = benchmark::Counter(
        audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(toneDecoderMinute)->Arg(4096)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace
