#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kestrune::bench {

// The application the places' benchmarks draw in, on the off-screen platform, made once.
inline void offscreenApplication() {
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kestrune_bench";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
}

// What Write and Transcribe run on as the application builds them: the stores in a folder of
// their own and an instrument at 20 WPM on the straight key, which sounds and draws nothing.
struct PlaceStores {
    PlaceStores() {
        offscreenApplication();
        settings = std::make_unique<SettingsStore>(folder.path());
        library = std::make_unique<LibraryStore>(
            folder.path(), LibraryStore::trash(QDir(folder.path()).filePath(QStringLiteral("T"))));
        drafts = std::make_unique<DraftStore>(folder.path(), false);
        instrument = std::make_unique<InstrumentController>(
            InstrumentModel(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight())),
            std::make_shared<RecordingSound>(), std::make_shared<RecordingMachine>(),
            monotonicClock());
    }

    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<LibraryStore> library;
    std::unique_ptr<DraftStore> drafts;
    std::unique_ptr<InstrumentController> instrument;
};

} // namespace kestrune::bench
