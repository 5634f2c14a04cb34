/*
 * Drives a WriteController from simulated key presses: keyAt moves virtual time and keys the
 * instrument, the controller works on that instrument through the seam, and the models it delivers
 * are collected in `seen`. The instrument, stores and controller share one fake scheduler, so
 * timed work advances with the test's calls. Draft writes are the exception, and draftAfter waits
 * for them in real time. A test normally calls enterWrite before keying.
 */
#pragma once

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/ControllerWriteInstrument.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Write/WriteController.h"
#include "Support/FakeTime.h"
#include "MorseApp/Support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kestrune::test {

// The Write controller on a real instrument with recording sound and page, on virtual time, with
// the real navigator and real settings, Library and drafts stores in a temporary folder. Counts
// the drafts store's writes, which happen on its own thread.
struct WriteRig {
    // Seconds per dit at the instrument's 12 words a minute: 1.2 / 12 = 0.1. Change both together.
    static constexpr double dit = 0.1;

    explicit WriteRig(std::optional<QByteArray> draftFile = std::nullopt) {
        if (draftFile) {
            // The file must be complete before the drafts store is built. Leaving this block
            // closes it, which flushes the bytes.
            QFile file(QDir(folder.path()).filePath(QStringLiteral("draft.json")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*draftFile);
        }
        settings = std::make_unique<SettingsStore>(folder.path(), scheduler.scheduler(),
                                                   &AtomicFile::write);
        library = std::make_unique<LibraryStore>(
            folder.path(), LibraryStore::trash(QDir(folder.path()).filePath(QStringLiteral("T"))),
            scheduler.scheduler(), &AtomicFile::write, [this] { return date; });
        // Counted after the write returns, so a count of n means n writes have ended. Failed
        // writes count too.
        const FileWriter counting = [this](const QByteArray& bytes, const QString& path) {
            auto written = AtomicFile::write(bytes, path);
            ++draftWrites;
            return written;
        };
        drafts =
            std::make_unique<DraftStore>(folder.path(), scheduler.scheduler(), false, counting);
        write = std::make_unique<WriteController>(
            seam, *settings, library.get(), navigator, [this] { return date; },
            scheduler.scheduler(), drafts.get());
        models = write->subscribe([this](const WriteModel& model) { seen.push_back(model); });
    }

    ~WriteRig() {
        // The subscription ends while the controller still exists, and the controller goes before
        // the stores and navigator it was handed.
        models = {};
        write.reset();
    }

    void enterWrite() { navigator.go(Place::makeWrite()); }

    void keyAt(bool down, double t) {
        scheduler.advanceTo(t);
        instrument.key(RoutedKey::makeStraight(down), t);
    }
    // One letter of presses (dits of `dit`, dahs of three) from `start`, let close.
    void letter(double start, std::initializer_list<double> units) {
        // With start 101 and units {1, 3} the key is down 101.0 to 101.1 and 101.2 to 101.5. Time
        // then runs to 102.1, six dits after the last release: past the three-dit letter gap,
        // short of the seven-dit word gap.
        double t = start;
        for (const double length : units) {
            keyAt(true, t);
            keyAt(false, t + length * dit);
            t += length * dit + dit;
        }
        scheduler.advanceTo(t + 5 * dit);
    }

    // The drafts file as written once `writes` writes happened.
    QByteArray draftAfter(int writes) {
        // A later write may already have replaced the file, since the wait is for at least this
        // many. An unreadable file gives empty bytes.
        EXPECT_TRUE(waitUntil([&] { return draftWrites.load() >= writes; }));
        QFile file(drafts->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first so that it is removed last, after the stores that use it.
    QTemporaryDir folder;
    FakeClock time{100};
    FakeScheduler scheduler{time};
    // Read anew at each call by the library and the controller, so a test can change the day
    // midway.
    QDateTime date = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController instrument{
        InstrumentModel(InstrumentSettings(MorseTiming(12), KeyingMode::makeStraight())), sound,
        machine, time.clock(), scheduler.scheduler()};
    ControllerWriteInstrument seam{instrument};
    ControllerNavigation navigation{instrument};
    AppNavigator navigator{navigation, Place::makeHome()};
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<LibraryStore> library;
    // Declared before the drafts store so that it outlives the writer that increments it.
    std::atomic<int> draftWrites = 0;
    std::unique_ptr<DraftStore> drafts;
    std::unique_ptr<WriteController> write;
    std::vector<WriteModel> seen;
    Subscription models;
};

} // namespace kestrune::test
