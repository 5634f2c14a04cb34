#include "MorseCore/StraightKeyDecoder.h"

#include "../tests/Support/HandKeyedCorpus.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

// How well the straight-key decoder reads seeded hand-keyed messages (8 to 32 wpm, jitter 5 to
// 30 %, dahs of 2.6 to 3.6 units, drift of -20 to +25 % over a message), by jitter and by speed
// band. "CER%" is the edit distance over characters, spaces counted, per hundred characters sent.
// Each band is read twice: by a decoder started as a new learner (`learnerUnit`) and by one seeded
// at the sender's speed at the start of the message.

using Message = test::HandKeyedMessage;

const std::vector<Message>& corpus() {
    static const std::vector<Message> messages = test::handKeyedCorpus(1, 4000);
    return messages;
}

void characterErrors(benchmark::State& state, bool asLearner,
                     const std::function<bool(const Message&)>& inBand) {
    std::vector<const Message*> messages;
    for (const Message& message : corpus()) {
        if (inBand(message)) {
            messages.push_back(&message);
        }
    }
    qsizetype errors = 0;
    qsizetype length = 0;
    for (auto _ : state) {
        errors = 0;
        length = 0;
        for (const Message* message : messages) {
            const double seed = asLearner ? StraightKeyDecoder::learnerUnit : message->startUnit();
            const TranscriptAccuracy::Score score = test::handKeyedErrors(*message, seed);
            errors += score.errors;
            length += score.length;
        }
    }
    state.counters["CER%"] =
        length > 0 ? 100.0 * static_cast<double>(errors) / static_cast<double>(length) : 0.0;
    state.counters["chars"] = static_cast<double>(length);
    state.counters["messages"] = static_cast<double>(messages.size());
}

struct Band {
    std::string name;
    std::function<bool(const Message&)> holds;
};

[[maybe_unused]] const bool registered = [] {
    const std::vector<Band> bands = {
        {"all", [](const Message&) { return true; }},
        {"jitter:05-12", [](const Message& m) { return m.jitter <= 0.12; }},
        {"jitter:12-20", [](const Message& m) { return m.jitter > 0.12 && m.jitter <= 0.20; }},
        {"jitter:20-30", [](const Message& m) { return m.jitter > 0.20; }},
        {"wpm:08-14", [](const Message& m) { return m.wpm < 14; }},
        {"wpm:14-20", [](const Message& m) { return m.wpm >= 14 && m.wpm < 20; }},
        {"wpm:20-25", [](const Message& m) { return m.wpm >= 20 && m.wpm < 25; }},
        {"wpm:25-32", [](const Message& m) { return m.wpm >= 25; }},
    };
    for (const bool asLearner : {true, false}) {
        for (const Band& band : bands) {
            const std::string name = std::string("handKeyedErrors/") +
                                     (asLearner ? "learnerUnit/" : "trueSpeed/") + band.name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [asLearner, holds = band.holds](benchmark::State& state) {
                                             characterErrors(state, asLearner, holds);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
