#include "AllocationCount.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Library/LibraryModule.h"
#include "MorseApp/Library/LibraryPanel.h"
#include "MorseApp/Shell/ControllerLibraryInstrument.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/MachineDriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>

using namespace kestrune;

namespace {

// The widgets need an application; the benchmarks draw off screen.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "kestrune_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Processor time of the calling thread, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The work of the thread that runs the benchmark, which is the main thread in the application:
// its processor time and allocations from construction to `report`, per iteration. The worker
// threads the store starts are not in them; the wall time (the benchmark's Time) is what the
// main thread is held.
class MainThreadWork {
public:
    void report(benchmark::State& state, int items, const char* rate) const {
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["main_cpu_ms"] = (threadSeconds() - m_seconds) * 1000.0 / iterations;
        state.counters["main_allocs_per_item"] =
            static_cast<double>(bench::allocations() - m_allocations) / (iterations * items);
        state.counters[rate] = benchmark::Counter(items * iterations, benchmark::Counter::kIsRate);
    }

private:
    double m_seconds = threadSeconds();
    std::size_t m_allocations = bench::allocations();
};

// A tape of exactly `marks` machine marks, keyed text of figures and letters at 20 WPM.
SessionTape tapeOf(int marks) {
    QString text;
    SessionTape tape;
    while (static_cast<int>(tape.marks.size()) < marks) {
        text += QStringLiteral("CQ DE 73 ");
        tape = SessionTape(Encoder::timeline(text, MorseTiming(20)), {});
    }
    return tape.prefix(marks);
}

// A data folder whose Library holds `count` items of 500-mark tapes; made once per count.
const QString& libraryOf(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    if (const auto found = paths.find(count); found != paths.end()) {
        return found->second;
    }
    auto dir = std::make_unique<QTemporaryDir>();
    const QString library = dir->filePath(QStringLiteral("Library"));
    QDir().mkpath(library);
    const SessionTape tape = tapeOf(500);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int k = 0; k < count; ++k) {
        const LibraryItem item(QUuid::createUuid(), LibraryKind::message, LibrarySource::keyed,
                               QStringLiteral("Message %1").arg(k), QStringLiteral("CQ DE 73"),
                               start.addSecs(k), std::nullopt, tape, MorseTiming(20));
        QFile file(library + '/' + item.id.toString(QUuid::WithoutBraces).toUpper() +
                   QStringLiteral(".json"));
        file.open(QIODevice::WriteOnly);
        file.write(LibraryStore::encode(item));
    }
    paths[count] = dir->path();
    folders[count] = std::move(dir);
    return paths[count];
}

std::unique_ptr<LibraryStore> storeOn(const QString& folder) {
    return std::make_unique<LibraryStore>(
        folder, LibraryStore::trash(folder + QStringLiteral("/Trash")),
        [](double, std::function<void()>) { return Cancel([] {}); }, AtomicFile::write,
        [] { return QDateTime::currentDateTimeUtc(); });
}

// The store reading the Library folder, as at launch.
void libraryLoad(benchmark::State& state) {
    const QString& folder = libraryOf(static_cast<int>(state.range(0)));
    const MainThreadWork work;
    for (auto _ : state) {
        const std::unique_ptr<LibraryStore> store = storeOn(folder);
        benchmark::DoNotOptimize(store->items().size());
    }
    work.report(state, static_cast<int>(state.range(0)), "files/s");
}

// Opening the Library place on a loaded store: the controller builds its rows, the navigator
// enters the place (which selects the newest item and builds its detail), and the panel is
// made, laid out and painted once.
void libraryOpen(benchmark::State& state) {
    ensureApplication();
    const QString& folder = libraryOf(static_cast<int>(state.range(0)));
    const std::unique_ptr<LibraryStore> store = storeOn(folder);
    InstrumentController instrument(
        InstrumentModel(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight())),
        std::make_shared<InertSound>(), std::make_shared<InertMachine>(), monotonicClock(),
        [](double, std::function<void()>) { return Cancel([] {}); });
    ControllerNavigation navigation(instrument);
    const MainThreadWork work;
    for (auto _ : state) {
        AppNavigator navigator(navigation, Place::makeHome());
        ControllerLibraryInstrument seam(instrument);
        LibraryController controller(*store, seam, navigator);
        navigator.go(Place::makeLibrary());
        std::unique_ptr<LibraryPanel> panel(LibraryModule::makePanel(controller));
        // The panel's size under the stage of a main window at its default size.
        panel->resize(610, 245);
        benchmark::DoNotOptimize(panel->grab().width());
    }
    work.report(state, static_cast<int>(state.range(0)), "items/s");
}

// The controller alone on a loaded store: its rows, and entering the place with its detail.
void libraryRows(benchmark::State& state) {
    const QString& folder = libraryOf(static_cast<int>(state.range(0)));
    const std::unique_ptr<LibraryStore> store = storeOn(folder);
    InstrumentController instrument(
        InstrumentModel(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight())),
        std::make_shared<InertSound>(), std::make_shared<InertMachine>(), monotonicClock(),
        [](double, std::function<void()>) { return Cancel([] {}); });
    ControllerNavigation navigation(instrument);
    const MainThreadWork work;
    for (auto _ : state) {
        AppNavigator navigator(navigation, Place::makeHome());
        ControllerLibraryInstrument seam(instrument);
        LibraryController controller(*store, seam, navigator);
        navigator.go(Place::makeLibrary());
        benchmark::DoNotOptimize(controller.model().value().rows.size());
    }
    work.report(state, static_cast<int>(state.range(0)), "items/s");
}

} // namespace

// Time is the wall clock, and rates are per second of it.
BENCHMARK(libraryRows)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraryLoad)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraryOpen)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
