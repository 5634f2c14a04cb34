#include "MorseApp/Instrument/Linux/RealtimePriority.h"
#include "MorseApp/Instrument/PaddleKeyer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace kestrune;

// Raises the keyer's thread as the application does: the scheduler where the user may, else
// RealtimeKit on the system bus (bench/paddle-figures runs this as an ordinary user beside a
// RealtimeKit of its own). Waits for the answer.
static ThreadPriority raiseAsTheApplicationDoes(pid_t thread) {
    static int argc = 1;
    static char name[] = "kestrune_bench";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        application.emplace(argc, argv);
    }
    RealtimePriority priority(QDBusConnection::systemBus());
    std::optional<ThreadPriority> got;
    QEventLoop loop;
    priority.raise(thread, {PaddleKeyer::realTimePriority, PaddleKeyer::raisedNice},
                   [&](const ThreadPriority& answer) {
                       got = answer;
                       loop.quit();
                   });
    if (!got) {
        loop.exec();
    }
    return got.value_or(ThreadPriority{});
}

// Both paddles held at 20 wpm for the given seconds while every core is kept busy by spinning
// threads. Reports how late each edge was handed on, against its ideal time, in milliseconds:
// the median, the 99th percentile and the worst.
static void paddleKeyerEdgeLatenessUnderLoad(benchmark::State& state) {
    const auto seconds = static_cast<int>(state.range(0));
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(seconds) * 100);
    for (auto _ : state) {
        std::atomic<bool> loaded{true};
        std::vector<std::thread> load;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned k = 0; k < cores; ++k) {
            load.emplace_back([&loaded] {
                double x = 1.0;
                while (loaded.load(std::memory_order_relaxed)) {
                    x = std::sqrt(x + 1.0);
                    benchmark::DoNotOptimize(x);
                }
            });
        }

        PaddleKeyer keyer(std::make_shared<InertSound>(), monotonicClock(), IambicMode::b,
                          MorseTiming(20));
        state.SetLabel(raiseAsTheApplicationDoes(keyer.threadId()).describe().toStdString());
        // Written on the keyer's thread only; read after reset(), which waits for that thread.
        keyer.setDeliver([&lateness](const PaddleKeyer::Transition& transition) {
            lateness.push_back((monotonicSeconds() - transition.at) * 1000.0);
        });
        const double start = monotonicSeconds();
        keyer.leverDit(true, start);
        keyer.leverDah(true, start);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        keyer.reset();

        loaded = false;
        for (auto& thread : load) {
            thread.join();
        }
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double share) {
        if (lateness.empty()) {
            return 0.0;
        }
        const auto index = static_cast<std::size_t>(share * static_cast<double>(lateness.size()));
        return lateness[std::min(index, lateness.size() - 1)];
    };
    state.counters["edges"] = static_cast<double>(lateness.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["worst_ms"] = lateness.empty() ? 0.0 : lateness.back();
}
BENCHMARK(paddleKeyerEdgeLatenessUnderLoad)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
