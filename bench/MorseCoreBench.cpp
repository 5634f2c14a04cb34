/*
 * Measures how encoding text, decoding key presses and parsing pasted Morse scale with input size.
 * Each benchmark builds its input before the timed loop, so only the library call or decoder run
 * is measured. The size argument is also given as N for a linear fit and as the items per
 * iteration, so input length must match it exactly.
 */
#include "MorseCore/Encoder.h"
#include "MorseCore/MorseWords.h"
#include "MorseCore/PastedMorse.h"
#include "MorseCore/StraightKeyDecoder.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kestrune;

namespace {

// Repeats the phrase past `length`, then cuts to exactly that many UTF-16 units; the cut may fall
// inside a word or `<SK>`.
QString sampleText(qsizetype length) {
    static const QString words =
        QStringLiteral("the quick brown fox jumps over the lazy dog 0123456789 <SK> ?!/, ");
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        text += words;
    }
    text.truncate(length);
    return text;
}

void encoderTimeline(benchmark::State& state) {
    const QString text = sampleText(state.range(0));
    const MorseTiming timing(20, 10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Encoder::timeline(text, timing));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(encoderTimeline)->RangeMultiplier(10)->Range(100, 100'000)->Complexity(benchmark::oN);

// A hand at about 18 wpm with 10 % jitter, ticking at 30 Hz between presses.
void decoderPresses(benchmark::State& state) {
    const auto presses = static_cast<std::size_t>(state.range(0));
    // The fixed seed gives every run the same presses.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<std::pair<double, double>> edges;
    edges.reserve(presses);
    double t = 0;
    for (std::size_t i = 0; i < presses; ++i) {
        const int k = kind(random);
        const double unit = 0.066 * jitter(random);
        // Kinds 0 to 2 press for one unit, 3 to 5 for three; only 5 also leaves a three-unit gap.
        // Without jitter, kind 5 is 0.198 s down and 0.198 s up.
        const double down = (k < 3 ? 1 : 3) * unit;
        const double gap = (k == 5 ? 3 : 1) * unit;
        edges.emplace_back(t, t + down);
        t += down + gap;
    }
    for (auto _ : state) {
        // A fresh decoder per iteration, since the edge times start again from 0.
        StraightKeyDecoder decoder(0.066);
        std::size_t events = 0;
        double nextTick = 0;
        for (const auto& [down, up] : edges) {
            while (nextTick < down) {
                events += decoder.tick(nextTick).size();
                nextTick += 1.0 / 30;
            }
            events += decoder.press(down).size();
            events += decoder.release(up).size();
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(decoderPresses)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oN);

// Dots and dashes as the Transcribe place receives them, with a stray Unicode dash and emoji.
void pastedMorse(benchmark::State& state) {
    const QString sample =
        MorseWords::ofText(sampleText(2'000)) + QStringLiteral("  \u2013\u00B7 \U0001F600 |\r\n");
    QString paste;
    paste.reserve(state.range(0));
    while (paste.size() < state.range(0)) {
        paste += sample;
    }
    // The emoji takes two UTF-16 units, so this cut can split it.
    paste.truncate(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PastedMorse::parse(paste));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(pastedMorse)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oN);

} // namespace
