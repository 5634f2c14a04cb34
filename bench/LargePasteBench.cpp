#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseWidgets/PlainTextView.h"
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
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <functional>

#include <malloc.h>
#include <memory>
#include <time.h>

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

// Processor time of the calling thread, in seconds: unlike the wall time, what other processes
// on a busy machine take is not in it.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Spent {
    double wall = 0;
    double cpu = 0;
};

// One paste and what follows it on the same turn, wall and processor time. Kept out of line so
// that callgrind can count its instructions alone (--toggle-collect='*measuredPaste*').
[[gnu::noinline]] Spent measuredPaste(QTextEdit& field) {
    const double cpu = threadSeconds();
    const double wall = secondsOf([&] {
        field.paste();
        QCoreApplication::processEvents();
    });
    return Spent{wall, threadSeconds() - cpu};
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

// The Write place as the application builds it, in Type mode with its field focused.
struct WritePlace {
    explicit WritePlace(bench::PlaceStores& stores)
        : seam(*stores.instrument)
        , navigation(*stores.instrument)
        , navigator(navigation, Place::makeWrite())
        , write(seam, *stores.settings, stores.library.get(), navigator, WriteController::Now(),
                Scheduler(), stores.drafts.get()) {
        navigator.go(Place::makeWrite());
        panel = std::make_unique<WritePanel>(write, *stores.settings);
        panel->resize(900, 560);
        panel->show();
        write.setMode(WriteMode::type);
        panel->field()->setFocus();
        QCoreApplication::processEvents();
    }

    ControllerWriteInstrument seam;
    ControllerNavigation navigation;
    AppNavigator navigator;
    WriteController write;
    std::unique_ptr<WritePanel> panel;
};

// The Transcribe place as the application builds it, in `direction`, its field focused.
struct TranscribePlace {
    TranscribePlace(bench::PlaceStores& stores, TranscribeDirection direction)
        : seam(*stores.instrument)
        , transcribe(seam, *stores.settings, stores.library.get(), TranscribeController::Now(),
                     Scheduler(), stores.drafts.get()) {
        transcribe.setDirection(direction);
        panel = std::make_unique<TranscribePanel>(transcribe);
        panel->resize(900, 560);
        panel->show();
        field()->setFocus();
        QCoreApplication::processEvents();
    }

    MorseInputView* field() const { return panel->inputSheet()->field(); }

    ControllerTranscribeInstrument seam;
    TranscribeController transcribe;
    std::unique_ptr<TranscribePanel> panel;
};

void BM_WritePaste(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    for (auto _ : state) {
        bench::PlaceStores stores;
        WritePlace place(stores);
        WriteController& write = place.write;
        WritePanel& panel = *place.panel;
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
        TranscribePlace place(stores, TranscribeDirection::morseToText);
        TranscribeController& transcribe = place.transcribe;
        TranscribePanel& panel = *place.panel;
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

// A paste of the most a field takes, 50,000 UTF-16 units, into each field as the places build
// it: Write's message, Transcribe's Morse field and Transcribe's message field. The text is one
// paragraph, or 2,500 lines of 19 characters: a paragraph is laid out whole, lines are many
// blocks, each with its own format and layout. Wall and processor time of the paste and the
// turn it ends on; one iteration each.
enum class Field { write, transcribeMorse, transcribeMessage };
enum class Shape { paragraph, lines };

QString pastedText(Shape shape, const QString& unit) {
    constexpr qsizetype length = PlainTextView::maxLength;
    if (shape == Shape::paragraph) {
        return textOf(length, unit);
    }
    constexpr qsizetype lines = 2'500;
    constexpr qsizetype line = length / lines - 1;
    QStringList all;
    all.reserve(lines);
    for (qsizetype k = 0; k < lines; ++k) {
        // Each line starts elsewhere in the unit, as lines of a real text differ.
        all.append(textOf(line + k % unit.size(), unit).right(line));
    }
    return all.join(u'\n');
}

void reportFieldPaste(benchmark::State& state, const Spent& spent, qsizetype kept, int blocks) {
    state.counters["paste_ms"] = spent.wall * 1000.0;
    state.counters["paste_cpu_ms"] = spent.cpu * 1000.0;
    state.counters["kept_chars"] = static_cast<double>(kept);
    state.counters["blocks"] = blocks;
}

void BM_FieldPaste(benchmark::State& state) {
    const auto field = static_cast<Field>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    for (auto _ : state) {
        bench::PlaceStores stores;
        if (field == Field::write) {
            WritePlace place(stores);
            WriteController& write = place.write;
            WritePanel& panel = *place.panel;
            QGuiApplication::clipboard()->setText(pastedText(
                shape, QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 73 ")));
            const Spent spent = measuredPaste(*panel.field());
            reportFieldPaste(state, spent, write.model().text.size(),
                             panel.field()->document()->blockCount());
        } else {
            const bool morse = field == Field::transcribeMorse;
            TranscribePlace place(stores, morse ? TranscribeDirection::morseToText
                                                : TranscribeDirection::textToMorse);
            const TranscribeController& transcribe = place.transcribe;
            MorseInputView* input = place.field();
            QGuiApplication::clipboard()->setText(pastedText(
                shape,
                morse ? QStringLiteral(".... . .-.. .-.. --- / .-- --- .-. .-.. -.. / -.-. --.- / ")
                      : QStringLiteral("HELLO WORLD, THE QUICK BROWN FOX 73 ")));
            const Spent spent = measuredPaste(*input);
            reportFieldPaste(state, spent,
                             morse ? transcribe.model().morse.size()
                                   : transcribe.model().message.text.size(),
                             input->document()->blockCount());
        }
        QGuiApplication::clipboard()->clear();
    }
}
BENCHMARK(BM_FieldPaste)
    ->ArgNames({"field", "lines"})
    ->ArgsProduct({{static_cast<int>(Field::write), static_cast<int>(Field::transcribeMorse),
                    static_cast<int>(Field::transcribeMessage)},
                   {static_cast<int>(Shape::paragraph), static_cast<int>(Shape::lines)}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
