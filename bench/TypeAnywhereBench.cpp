#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/GatedSound.h"
#include "MorseApp/TypeAnywhere/TapHandler.h"

#include "AllocationCount.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace kestrune;

namespace {

constexpr std::uint64_t rightOption = 0x40;

// The sound core's place: notes when each key sound call arrives, and the allocation count then.
// Fixed arrays: noting allocates nothing.
class StampingSound final : public SoundDriving {
public:
    static constexpr std::size_t capacity = 4096;

    void keyDown() override { stamp(); }
    void keyUp() override { stamp(); }
    void setMotor(bool) override {}
    void printerTick() override {}
    bool play(const MorseTimeline&, std::uint64_t) override { return true; }
    void stopPlayback() override {}

    std::size_t count() const { return m_count.load(std::memory_order_acquire); }
    long long at(std::size_t i) const { return m_at[i]; }
    std::size_t allocationsAt(std::size_t i) const { return m_allocations[i]; }

private:
    void stamp() {
        const std::size_t i = m_count.load(std::memory_order_relaxed);
        if (i < capacity) {
            m_at[i] = monotonicNanoseconds();
            m_allocations[i] = bench::allocations();
            m_count.store(i + 1, std::memory_order_release);
        }
    }

    std::array<long long, capacity> m_at{};
    std::array<std::size_t, capacity> m_allocations{};
    std::atomic<std::size_t> m_count{0};
};

TapEvent straightKey(bool down, double at) {
    TapEvent event;
    event.type = TapEvent::flagsChanged;
    event.keyCode = 61;
    event.flags = down ? rightOption : 0;
    event.timestamp = static_cast<std::uint64_t>(at * 1e9);
    return event;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size()));
    return values[std::min(index, values.size() - 1)];
}

// A tap that the benchmark feeds on a thread of its own, with the real handler and gate.
class BenchTap final : public TapInstalling {
public:
    TapStatus install(const TapGate::Config& config, DecisionAction onDecision,
                      std::function<void()> onReenabled) override {
        handler.setConfig(config, !m_installed);
        handler.setRoute(std::make_shared<const TapHandler::Route>(
            TapHandler::Route{std::move(onDecision), std::move(onReenabled)}));
        m_installed = true;
        return TapStatus::started;
    }
    void update(const TapGate::Config& config) override { handler.setConfig(config, false); }
    void uninstall() override {
        handler.setRoute(nullptr);
        m_installed = false;
    }
    bool isInstalled() const override { return m_installed; }
    bool ownAppActive() const override { return handler.ownAppActive(); }
    void setOwnAppActive(bool active) override { handler.setOwnAppActive(active); }

    TapHandler handler{std::make_shared<PostLedger>(), monotonicClock()};

private:
    bool m_installed = false;
};

} // namespace

// 1,000 straight-key edges through the tap's handler: the post ledger, the gate's decision and
// the tap keyer's sound call through the gated sound. Reports, per edge, the time from the
// event's arrival to the sound call in microseconds (p50, p99, worst) and the allocations made
// on that way.
static void tapGateDecisionToKeySound(benchmark::State& state) {
    constexpr int edges = 1000;
    std::vector<double> micros;
    micros.reserve(edges);
    std::size_t allocations = 0;
    for (auto _ : state) {
        auto sound = std::make_shared<StampingSound>();
        auto gated = std::make_shared<GatedSound>(sound);
        gated->setEnabled(true);
        TapKeyer keyer(gated);
        // The hand-off to the main thread comes after the sound; a counter stands in for it.
        std::atomic<int> handed{0};
        keyer.setDeliver([&handed](const TapKeyer::Transition&) { ++handed; });
        TapHandler handler(std::make_shared<PostLedger>(), monotonicClock());
        TapGate::Config config;
        config.enabled = true;
        handler.setConfig(config, true);
        handler.setRoute(std::make_shared<const TapHandler::Route>(
            TapHandler::Route{[&keyer](const TapGate::Decision& decision, double at) {
                                  if (decision.kind == TapGate::Decision::Kind::straight) {
                                      keyer.key(decision.down, at);
                                  }
                              },
                              {}}));
        for (int i = 0; i < edges; ++i) {
            const std::size_t heard = sound->count();
            const std::size_t before = bench::allocations();
            const long long start = monotonicNanoseconds();
            handler.handle(straightKey(i % 2 == 0, monotonicSeconds()));
            if (sound->count() == heard + 1) {
                micros.push_back(static_cast<double>(sound->at(heard) - start) / 1000.0);
                allocations += sound->allocationsAt(heard) - before;
            }
        }
        benchmark::DoNotOptimize(handed.load());
    }
    state.counters["edges"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["worst_us"] = percentile(micros, 1.0);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(tapGateDecisionToKeySound)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole Type Anywhere controller with its own instrument: a tap thread keys 20 presses while
// the main thread is blocked for 200 ms. Reports, in milliseconds, the time from each raw
// key-down to the gated sound's key-down (p50 and worst), and how many sounded before the main
// thread ran again.
static void rawKeyDownToSoundWithMainThreadBlocked(benchmark::State& state) {
    int argc = 1;
    char name[] = "kestrune_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<double> millis;
    std::size_t soundedWhileBlocked = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        SettingsStore store(folder.path());
        store.modify([](AppSettings& settings) {
            settings.anywhere.enabled = true;
            settings.anywhere.sound = true;
        });
        auto sound = std::make_shared<StampingSound>();
        auto tap = std::make_shared<BenchTap>();
        AnywhereController::Services services;
        services.settings = &store;
        services.sound = sound;
        services.tap = tap;
        services.trust = [] { return true; };
        services.clock = monotonicClock();
        services.schedule = liveScheduler(&app);
        services.makeInstrument = &ControllerAnywhereInstrument::make;
        AnywhereController controller(std::move(services));

        constexpr int presses = 20;
        std::array<long long, presses> downs{};
        std::atomic<bool> blocked{true};
        std::thread tapThread([&] {
            for (int i = 0; i < presses; ++i) {
                downs[i] = monotonicNanoseconds();
                tap->handler.handle(straightKey(true, monotonicSeconds()));
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                tap->handler.handle(straightKey(false, monotonicSeconds()));
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
        // The main thread is busy elsewhere: nothing runs on it for 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        blocked = false;
        soundedWhileBlocked = sound->count();
        tapThread.join();
        app.processEvents();
        for (int i = 0; i < presses && static_cast<std::size_t>(2 * i) < sound->count(); ++i) {
            millis.push_back(static_cast<double>(sound->at(2 * i) - downs[i]) / 1e6);
        }
        controller.shutdown();
    }
    state.counters["presses"] = static_cast<double>(millis.size());
    state.counters["p50_ms"] = percentile(millis, 0.5);
    state.counters["worst_ms"] = percentile(millis, 1.0);
    state.counters["sounded_while_blocked"] = static_cast<double>(soundedWhileBlocked);
}
BENCHMARK(rawKeyDownToSoundWithMainThreadBlocked)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
