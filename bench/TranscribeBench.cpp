#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/ControllerTranscribeInstrument.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscribePanel.h"

#include "PlaceStores.h"

#include <QApplication>
#include <QDir>
#include <QClipboard>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrune;

namespace {

// The Transcribe place as the application builds it, on the off-screen platform: the main-thread
// work of one edit is the field's edit, the controller's parse, the panel's update, the
// transcript's rewrite and the repaint that follows.
struct TranscribePlace : bench::PlaceStores {
    TranscribePlace() {
        seam = std::make_unique<ControllerTranscribeInstrument>(*instrument);
        transcribe = std::make_unique<TranscribeController>(*seam, *settings, library.get(),
                                                            TranscribeController::Now(),
                                                            Scheduler(), drafts.get());
        panel = std::make_unique<TranscribePanel>(*transcribe);
        panel->resize(760, 360);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~TranscribePlace() {
        panel.reset();
        transcribe.reset();
    }

    MorseInputView& field() { return *panel->inputSheet()->field(); }

    // Dots and dashes of `length` characters, words of a few letters.
    static QString morse(qsizetype length) {
        QString text;
        while (text.size() < length) {
            text += QStringLiteral("- .... .   --.- ..- .. -.-. -.-   -... .-. --- .-- -.   ");
        }
        text.truncate(length);
        return text;
    }

    std::unique_ptr<ControllerTranscribeInstrument> seam;
    std::unique_ptr<TranscribeController> transcribe;
    std::unique_ptr<TranscribePanel> panel;
};

// One routed key at the end of a 20,000-character Morse input, and its repaint; the key is taken
// back outside the timing.
void BM_KeyAtTheEndOf20000Characters(benchmark::State& state) {
    TranscribePlace place;
    place.field().setText(TranscribePlace::morse(20000));
    QCoreApplication::processEvents();
    KeyEvent dit;
    dit.characters = QStringLiteral(".");
    KeyEvent erase;
    erase.keyCode = KeyEvent::deleteKey;
    for (auto _ : state) {
        place.transcribe->typeKey(dit);
        QCoreApplication::processEvents();
        state.PauseTiming();
        place.transcribe->typeKey(erase);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(place.transcribe->model().transcript.size());
}
BENCHMARK(BM_KeyAtTheEndOf20000Characters)->Unit(benchmark::kMillisecond);

// A 100 kB paste with tabs, runs of spaces and stray characters into an empty Morse field.
void BM_PasteMorse100Kilobytes(benchmark::State& state) {
    TranscribePlace place;
    QString text;
    while (text.size() < 100000) {
        text += QStringLiteral("... --- ...\t\t-.-. --.-  x  <SK> ...-.-   .-.-.-\n");
    }
    QGuiApplication::clipboard()->setText(text);
    for (auto _ : state) {
        place.field().paste();
        QCoreApplication::processEvents();
        state.PauseTiming();
        place.transcribe->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(place.transcribe->model().transcript.size());
}
BENCHMARK(BM_PasteMorse100Kilobytes)->Unit(benchmark::kMillisecond);

// The Morse of a 50,000-character message, as the controller works it out on each edit of the
// message field.
void BM_MessageMorseOf50000Characters(benchmark::State& state) {
    QString text;
    while (text.size() < 50000) {
        text += QStringLiteral("The quick brown fox jumps over the lazy dog, 1234567890? ");
    }
    text.truncate(50000);
    for (auto _ : state) {
        const MessageMorse message = MessageMorse::of(text);
        benchmark::DoNotOptimize(message.pieces.size());
    }
}
BENCHMARK(BM_MessageMorseOf50000Characters)->Unit(benchmark::kMillisecond);

} // namespace
