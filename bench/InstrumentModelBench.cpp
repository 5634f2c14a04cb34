/*
 * Measures what the instrument model costs per input, in three benchmarks that drive it with
 * made-up time stamps, so no real time has to pass. Two of them replay a generated hand-keyed
 * session, whose presses become a time-ordered list of key edges, with or without ticks between
 * them. That list is built before the timed loop, and each iteration feeds it to a fresh model.
 * The third keeps one model that has gone quiet and also counts allocations, through the counting
 * operator new.
 */
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/MorseTable.h"

#include "AllocationCount.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

using namespace kestrune;

namespace {

constexpr double tickInterval = 1.0 / 30;

// A hand at about 18 wpm with 10 % jitter keying random words of letters and figures.
std::vector<TimedMark> handPresses(double seconds) {
    // The fixed seed gives the same presses on every run, so figures can be compared between runs.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    // Both bounds are inclusive: 0 to 35 picks among the first 36 entries of the table's
    // characters.
    std::uniform_int_distribution<std::size_t> character(0, 35);
    std::uniform_int_distribution<int> wordLength(2, 6);
    // One unit is 1.2 / 18 = 0.067 s, so a dah is 0.2 s, or 0.18 to 0.22 s with the jitter.
    const double unit = 1.2 / 18;
    std::vector<TimedMark> presses;
    double t = 0;
    // Checked only between words, so the last word may run past `seconds`.
    while (t < seconds) {
        const int letters = wordLength(random);
        for (int i = 0; i < letters; ++i) {
            const MorseCode code = *MorseTable::code(MorseTable::characters()[character(random)]);
            for (const MorseSymbol symbol : code) {
                const double down = (symbol == MorseSymbol::dah ? 3 : 1) * unit * jitter(random);
                presses.push_back({t, down});
                t += down + unit * jitter(random);
            }
            // Each symbol already left one unit of silence behind it: two more make the letter gap
            // of three, and the four after the word make seven.
            t += 2 * unit * jitter(random);
        }
        t += 4 * unit * jitter(random);
    }
    return presses;
}

// The key edges of the presses, with ticks at 30 Hz in between when asked.
std::vector<InstrumentInput> sessionInputs(double seconds, bool ticks) {
    std::vector<InstrumentInput> inputs;
    double nextTick = 0;
    const auto tickUpTo = [&](double t) {
        // Strictly before `t`: a tick due at the very moment of an edge follows that edge. A first
        // press at 0 is queued ahead of the tick at 0.
        while (ticks && nextTick < t) {
            inputs.push_back(InstrumentInput::makeTick(nextTick));
            nextTick += tickInterval;
        }
    };
    for (const TimedMark& press : handPresses(seconds)) {
        tickUpTo(press.start);
        inputs.push_back(InstrumentInput::makeKeyDown(press.start));
        tickUpTo(press.end());
        inputs.push_back(InstrumentInput::makeKeyUp(press.end()));
    }
    return inputs;
}

InstrumentSettings straightAt18() {
    return InstrumentSettings(MorseTiming(18), KeyingMode::makeStraight());
}

// A keyed session of the given length in seconds, ticked at 30 Hz throughout.
void instrumentSession(benchmark::State& state) {
    const std::vector<InstrumentInput> inputs =
        sessionInputs(static_cast<double>(state.range(0)), true);
    std::size_t glyphs = 0;
    for (auto _ : state) {
        // A new model each time, since the inputs start again at time 0; its construction is part
        // of the measured time.
        InstrumentModel model(straightAt18());
        std::size_t outputs = 0;
        for (const InstrumentInput& input : inputs) {
            outputs += model.handle(input).size();
        }
        glyphs = model.session().letters.size();
        benchmark::DoNotOptimize(outputs);
    }
    // The complexity fit is over the number of inputs, not the seconds in the argument.
    state.SetComplexityN(static_cast<std::int64_t>(inputs.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    state.counters["inputs"] = static_cast<double>(inputs.size());
    state.counters["letters"] = static_cast<double>(glyphs);
}
BENCHMARK(instrumentSession)
    ->Arg(75)
    ->Arg(150)
    ->Arg(300)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Key edges alone: every item is one press or release.
void instrumentKeyEdges(benchmark::State& state) {
    const std::vector<InstrumentInput> inputs = sessionInputs(600, false);
    for (auto _ : state) {
        InstrumentModel model(straightAt18());
        std::size_t outputs = 0;
        for (const InstrumentInput& input : inputs) {
            outputs += model.handle(input).size();
        }
        benchmark::DoNotOptimize(outputs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    // Rate and invert together give elapsed time divided by edges, that is, seconds per edge.
    state.counters["nsPerEdge"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(inputs.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(instrumentKeyEdges)->Unit(benchmark::kMillisecond);

// Ticks with nothing to report but the feed: after a letter, its word gap and the motor's stop.
void instrumentIdleTick(benchmark::State& state) {
    constexpr int batch = 1000;
    InstrumentModel model(straightAt18());
    model.handle(InstrumentInput::makeKeyDown(0));
    model.handle(InstrumentInput::makeKeyUp(0.07));
    double t = 0;
    while (t < 5) {
        t += tickInterval;
        model.handle(InstrumentInput::makeTick(t));
    }
    // The increment inside the call moves the clock on too, so the timed ticks continue from here.
    if (model.handle(InstrumentInput::makeTick(t += tickInterval)).size() != 1) {
        state.SkipWithError("an idle tick reported more than the feed");
        return;
    }
    // The controller keeps one output list for every step.
    std::vector<InstrumentOutput> outputs;
    // Reserved ahead of the loop, so this allocation is not in the count.
    outputs.reserve(InstrumentModel::typicalOutputs);
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Taking the difference around the batch leaves out what the thread allocated elsewhere.
        const std::size_t before = bench::allocations();
        for (int i = 0; i < batch; ++i) {
            // Time runs on across batches and never steps back for the model.
            t += tickInterval;
            model.handle(InstrumentInput::makeTick(t), outputs);
            benchmark::DoNotOptimize(outputs.data());
        }
        allocations += bench::allocations() - before;
    }
    const double ticks = static_cast<double>(state.iterations()) * batch;
    state.SetItemsProcessed(static_cast<std::int64_t>(ticks));
    state.counters["allocationsPerTick"] = static_cast<double>(allocations) / ticks;
    state.counters["nsPerTick"] =
        benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(instrumentIdleTick);

} // namespace
