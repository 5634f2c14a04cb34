/*
 * Assembles a Transcribe controller over real stores in a temporary folder, so a test can type
 * Morse, move virtual time and check both the models sent out and the files on disk. Starting
 * files go in first, then the stores are built, then the controller with a subscription that
 * gathers its models. The controller works on the instrument and stores held here, so the order of
 * the members is also the order of their lifetimes.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/ControllerTranscribeInstrument.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "Support/FakeTime.h"
#include "MorseApp/Support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrune::test {

// The Transcribe controller on a real instrument with recording sound and page, on virtual time,
// with real settings, Library and drafts stores in a temporary folder. Counts the drafts store's
// writes, which happen on its own thread.
struct TranscribeRig {
    explicit TranscribeRig(std::optional<QByteArray> draftFile = std::nullopt,
                           std::optional<QByteArray> settingsFile = std::nullopt) {
        // Written before a store exists, so the file is there whenever a store reads it; with no
        // argument, none is made.
        if (draftFile) {
            put(QStringLiteral("draft.json"), *draftFile);
        }
        if (settingsFile) {
            put(QStringLiteral("settings.json"), *settingsFile);
        }
        settings = std::make_unique<SettingsStore>(folder.path(), scheduler.scheduler(),
                                                   &AtomicFile::write);
        library = std::make_unique<LibraryStore>(
            folder.path(), LibraryStore::trash(QDir(folder.path()).filePath(QStringLiteral("T"))),
            scheduler.scheduler(), &AtomicFile::write, [this] { return date; });
        // Counts after the write has returned, so a count of 2 means two writes are finished,
        // failed ones included.
        const FileWriter counting = [this](const QByteArray& bytes, const QString& path) {
            auto written = AtomicFile::write(bytes, path);
            ++draftWrites;
            return written;
        };
        drafts =
            std::make_unique<DraftStore>(folder.path(), scheduler.scheduler(), false, counting);
        make();
    }

    ~TranscribeRig() {
        models = {};
        transcribe.reset();
    }

    // Can be called again for a fresh controller on the same stores; `seen` then holds only what
    // the new one sends.
    void make() {
        models = {};
        transcribe = std::make_unique<TranscribeController>(
            seam, *settings, library.get(), [this] { return date; }, scheduler.scheduler(),
            drafts.get());
        seen.clear();
        models =
            transcribe->subscribe([this](const TranscribeModel& model) { seen.push_back(model); });
    }

    void put(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read(const QString& name) const {
        QFile file(QDir(folder.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The drafts file as written once `writes` writes happened.
    QByteArray draftAfter(int writes) {
        // The count runs from the rig's creation, not from the last call: after two writes,
        // `draftAfter(1)` returns at once with whatever the file holds by then.
        EXPECT_TRUE(waitUntil([&] { return draftWrites.load() >= writes; }));
        return read(QStringLiteral("draft.json"));
    }

    // Replaces the whole text and puts both positions at its end, so ".-" gives {2, 2}.
    void type(const QString& morse) { transcribe->edited(morse, {morse.size(), morse.size()}); }

    // Declared first and so destroyed last, after the stores that write into it.
    QTemporaryDir folder;
    FakeClock time{100};
    FakeScheduler scheduler{time};
    QDateTime date = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController instrument{
        InstrumentModel(InstrumentSettings(MorseTiming(12), KeyingMode::makeStraight())), sound,
        machine, time.clock(), scheduler.scheduler()};
    ControllerTranscribeInstrument seam{instrument};
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<LibraryStore> library;
    // Atomic because the store's thread raises it while the test reads it; declared before
    // `drafts`, so it outlives that store.
    std::atomic<int> draftWrites = 0;
    std::unique_ptr<DraftStore> drafts;
    std::unique_ptr<TranscribeController> transcribe;
    std::vector<TranscribeModel> seen;
    Subscription models;
};

} // namespace kestrune::test
