#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/ControllerTranscribeInstrument.h"
#include "MorseApp/Shell/ControllerWriteInstrument.h"
#include "MorseApp/Shell/MainMenu.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscribePanel.h"
#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Write/WriteController.h"
#include "MorseApp/Write/WritePanel.h"

#include "PlaceStores.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

#include <malloc.h>
#include <memory>

using namespace kestrune;

// A paste of 1 MB and of 10 MB into Write's message and into Transcribe's Morse field, as a user
// makes it with Ctrl+V on the off-screen platform: the paste (the field's insert, the
// controller's report, the panel's update and the repaint), the Edit menu's validation as it
// opens (what the place offers, the share site's tape, the focused field's edits and the
// clipboard), in Transcribe a swap of direction there and back, and the resident memory the
// paste added. The text is one paragraph, without a line break: a text view lays out a whole
// paragraph at once. One iteration each: the figures are seconds, not microseconds.
namespace {

// Bytes the heap has handed out and not taken back, in MB: unlike the resident size, it shrinks
// when memory is freed and grows only by what the work holds.
double heapMB() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Resident memory of the process in MB.
double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The menu's target as the application delegate answers it, for one place's text and, in Write,
// the share site's tape.
struct PlaceTarget final : MenuTarget {
    PlaceText* text = nullptr;
    std::function<bool()> canShare;

    MenuState menuState() const override {
        MenuState state;
        if (text) {
            state.placeText =
                MenuState::Text{text->offersText(), text->offersMorse(), text->canClear()};
        }
        if (canShare) {
            state.share = MenuState::Share{MenuState::Share::Site::write, canShare(), false};
        }
        return state;
    }
    void perform(MenuCommand, int) override {}
};

double editMenuSeconds(MainMenu& menu) {
    auto* edit = qobject_cast<QMenu*>(menu.action(MenuCommand::paste)->parent());
    const double seconds = secondsOf([&] { emit edit->aboutToShow(); });
    emit edit->aboutToHide();
    return seconds;
}

QString textOf(qsizetype length, const QString& unit) {
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length) {
        text += unit;
    }
    text.truncate(length);
    return text;
}

struct Memory {
    double heap = heapMB();
    double resident = residentMB();
};

void report(benchmark::State& state, double paste, double menu, const Memory& before,
            const Memory& after, double kept) {
    state.counters["paste_s"] = paste;
    state.counters["edit_menu_s"] = menu;
    state.counters["heap_added_MB"] = after.heap - before.heap;
    state.counters["resident_MB"] = after.resident;
    state.counters["kept_chars"] = kept;
}

void BM_WritePaste(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    for (auto _ : state) {
        bench::PlaceStores stores;
        ControllerWriteInstrument seam(*stores.instrument);
        ControllerNavigation navigation(*stores.instrument);
        AppNavigator navigator(navigation, Place::makeWrite());
        WriteController write(seam, *stores.settings, stores.library.get(), navigator,
                              WriteController::Now(), Scheduler(), stores.drafts.get());
        navigator.go(Place::makeWrite());
        WritePanel panel(write, *stores.settings);
        panel.resize(900, 560);
        panel.show();
        write.setMode(WriteMode::type);
        panel.field()->setFocus();
        QCoreApplication::processEvents();
        PlaceTarget target;
        target.text = &write;
        target.canShare = [&write] {
            const std::optional<ShareSubject> subject = write.shareSubject();
            return subject && !subject->tape.isEmpty();
        };
        MainMenu menu(target);
        QGuiApplication::clipboard()->setText(
            textOf(bytes, QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 73 ")));
        const Memory before;
        const double paste = secondsOf([&] {
            panel.field()->paste();
            QCoreApplication::processEvents();
        });
        const Memory after;
        const double shown = editMenuSeconds(menu);
        report(state, paste, shown, before, after, static_cast<double>(write.model().text.size()));
        QGuiApplication::clipboard()->clear();
    }
}
BENCHMARK(BM_WritePaste)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TranscribePaste(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    for (auto _ : state) {
        bench::PlaceStores stores;
        ControllerTranscribeInstrument seam(*stores.instrument);
        TranscribeController transcribe(seam, *stores.settings, stores.library.get(),
                                        TranscribeController::Now(), Scheduler(),
                                        stores.drafts.get());
        TranscribePanel panel(transcribe);
        panel.resize(900, 560);
        panel.show();
        panel.inputSheet()->field()->setFocus();
        QCoreApplication::processEvents();
        PlaceTarget target;
        target.text = &transcribe;
        MainMenu menu(target);
        QGuiApplication::clipboard()->setText(textOf(
            bytes, QStringLiteral(".... . .-.. .-.. --- / .-- --- .-. .-.. -.. / -.-. --.- / ")));
        const Memory before;
        const double paste = secondsOf([&] {
            panel.inputSheet()->field()->paste();
            QCoreApplication::processEvents();
        });
        const Memory after;
        const double shown = editMenuSeconds(menu);
        const double swap = secondsOf([&] {
            transcribe.setDirection(TranscribeDirection::textToMorse);
            QCoreApplication::processEvents();
            transcribe.setDirection(TranscribeDirection::morseToText);
            QCoreApplication::processEvents();
        });
        report(state, paste, shown, before, after,
               static_cast<double>(transcribe.model().morse.size()));
        state.counters["swap_there_and_back_s"] = swap;
        QGuiApplication::clipboard()->clear();
    }
}
BENCHMARK(BM_TranscribePaste)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
