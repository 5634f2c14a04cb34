#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Shell/ControllerWriteInstrument.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Write/WriteController.h"
#include "MorseApp/Write/WritePanel.h"

#include "PlaceStores.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrune;

namespace {

// The Write place as the application builds it, on the off-screen platform: the main-thread
// work of one edit is the field's edit, the controller's report, the panel's update and the
// repaint that follows.
struct WritePlace : bench::PlaceStores {
    WritePlace() {
        seam = std::make_unique<ControllerWriteInstrument>(*instrument);
        navigation = std::make_unique<ControllerNavigation>(*instrument);
        navigator = std::make_unique<AppNavigator>(*navigation, Place::makeWrite());
        write =
            std::make_unique<WriteController>(*seam, *settings, library.get(), *navigator,
                                              WriteController::Now(), Scheduler(), drafts.get());
        navigator->go(Place::makeWrite());
        panel = std::make_unique<WritePanel>(*write, *settings);
        panel->resize(700, 360);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~WritePlace() {
        panel.reset();
        write.reset();
    }

    ComposeTextView& field() { return *panel->field(); }

    void fill(qsizetype length) {
        QString text;
        while (text.size() < length) {
            text += QStringLiteral("THE QUICK BROWN FOX 73 ");
        }
        text.truncate(length);
        field().replace(TextRange{0, field().text().size()}, text);
        QTextCursor middle = field().textCursor();
        middle.setPosition(static_cast<int>(length / 2));
        field().setTextCursor(middle);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ControllerWriteInstrument> seam;
    std::unique_ptr<ControllerNavigation> navigation;
    std::unique_ptr<AppNavigator> navigator;
    std::unique_ptr<WriteController> write;
    std::unique_ptr<WritePanel> panel;
};

// One typed letter in the middle of a 20,000-character message, and its repaint; the letter is
// taken back outside the timing.
void BM_TypeLetterIn20000Characters(benchmark::State& state) {
    WritePlace place;
    place.write->setMode(WriteMode::type);
    place.fill(20000);
    for (auto _ : state) {
        place.field().textCursor().insertText(QStringLiteral("A"));
        QCoreApplication::processEvents();
        state.PauseTiming();
        place.field().textCursor().deletePreviousChar();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(place.write->model().text.size());
}
BENCHMARK(BM_TypeLetterIn20000Characters)->Unit(benchmark::kMillisecond);

// One keyed letter, the field's own undoable edit, in the same message.
void BM_KeyLetterIn20000Characters(benchmark::State& state) {
    WritePlace place;
    place.fill(20000);
    const TextEvent letter = TextEvent::makeLetter(
        QStringLiteral("E"), MorseGlyph::character(QStringLiteral("E")), {MorseSymbol::dit});
    for (auto _ : state) {
        place.field().apply(letter);
        QCoreApplication::processEvents();
        state.PauseTiming();
        place.field().textCursor().deletePreviousChar();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(place.write->model().text.size());
}
BENCHMARK(BM_KeyLetterIn20000Characters)->Unit(benchmark::kMillisecond);

// A 100 kB paste into an empty message, with emoji and combining marks among the letters.
void BM_Paste100Kilobytes(benchmark::State& state) {
    WritePlace place;
    place.write->setMode(WriteMode::type);
    QString text;
    while (text.size() < 100000) {
        text += QStringLiteral("PARIS \U0001F600 e\u0301 CQ DE 73\n");
    }
    for (auto _ : state) {
        place.field().insertPlainText(text);
        QCoreApplication::processEvents();
        state.PauseTiming();
        place.field().setText(QString());
        place.write->edited(QString(), TextRange{});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(place.write->model().text.size());
}
BENCHMARK(BM_Paste100Kilobytes)->Unit(benchmark::kMillisecond);

} // namespace
