#include "MorseAudio/AudioExport.h"
#include "MorseAudio/OfflineRender.h"
#include "MorseCore/Encoder.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <span>

using namespace kestrune;

namespace {

// Twenty times "PARIS" at 20 wpm: one minute of keying.
MorseTimeline minuteOfKeying() {
    QStringList words;
    words.fill(QStringLiteral("PARIS"), 20);
    return Encoder::timeline(words.join(QLatin1Char(' ')), MorseTiming(20));
}

// Reports seconds of audio made per second of work: the factor over real time.
void countRealTime(benchmark::State& state, double audioSeconds) {
    state.counters["realTimeFactor"] = benchmark::Counter(
        audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["audioSeconds"] = audioSeconds;
}

} // namespace

// The replay of a one-minute tape at 48 kHz: score, sound core stepped on exact frames, handed
// on a second at a time.
static void offlineRenderTapeMinute(benchmark::State& state) {
    const SessionTape tape(minuteOfKeying(), {});
    const double frames = static_cast<double>(OfflineRender::replayFrames(tape, 0.25, 48000));
    for (auto _ : state) {
        OfflineRender::renderChunks(tape, SoundSettings(), 48000, 0.25, 48000,
                                    [](std::span<const float> chunk) {
                                        benchmark::DoNotOptimize(chunk.data());
                                        return true;
                                    });
    }
    countRealTime(state, frames / 48000);
}
BENCHMARK(offlineRenderTapeMinute)->Unit(benchmark::kMillisecond);

// The marks of the same minute as one timeline render into one array.
static void offlineRenderTimelineMinute(benchmark::State& state) {
    const MorseTimeline timeline = minuteOfKeying();
    double seconds = 0;
    for (auto _ : state) {
        const std::vector<float> samples = OfflineRender::render(timeline, SoundSettings(), 48000);
        benchmark::DoNotOptimize(samples.data());
        seconds = static_cast<double>(samples.size()) / 48000;
    }
    countRealTime(state, seconds);
}
BENCHMARK(offlineRenderTimelineMinute)->Unit(benchmark::kMillisecond);

// The same tape written as an M4A file: render, AAC encoding and the file.
static void audioExportTapeMinute(benchmark::State& state) {
    const SessionTape tape(minuteOfKeying(), {});
    const double frames = static_cast<double>(OfflineRender::replayFrames(tape, 0.25, 48000));
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("minute.m4a"));
    for (auto _ : state) {
        if (!AudioExport::writeM4A(tape, SoundSettings(), target)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    countRealTime(state, frames / 48000);
}
BENCHMARK(audioExportTapeMinute)->Unit(benchmark::kMillisecond);
