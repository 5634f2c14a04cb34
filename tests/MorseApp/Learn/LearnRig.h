#pragma once

#include "LearnModelJson.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Shell/ControllerLearnInstrument.h"
#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Support/ControllerTesting.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/SplitMix64.h"
#include "Support/FakeTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::test {

struct LearnRigOptions {
    std::uint64_t seed = 7;
    const Course* course = &Course::standard();
    // Bytes placed in "progress.json" before the store reads it.
    std::optional<QByteArray> progressFile;
    // Stands between the controller and the shared virtual scheduler or clock when set.
    std::function<Scheduler(Scheduler, FakeClock)> learnSchedule;
    std::function<Clock(Clock)> learnClock;
    KeyingMode keying = KeyingMode::makeStraight();
};

// A record in which the glyphs were met (introduced) on 2026-03-07 and the given chapters' lessons
// completed that day.
inline LearnProgress metRecord(std::initializer_list<const char*> keys,
                               std::initializer_list<int> completed = {}) {
    const Day day = Day::fromDate(2026, 3, 7);
    LearnProgress record;
    for (const char* key : keys) {
        record.introduce(*MorseGlyph::fromKey(QString::fromUtf8(key)), day);
    }
    for (const int chapter : completed) {
        for (const LessonStep step : lessonOrder) {
            record.complete(step, chapter, day);
        }
    }
    return record;
}

// The whole Learn road without a screen: the real instrument controller on virtual time with
// recording sound and page, the real navigator, real settings and progress stores in a temporary
// folder, and a Learn controller seeded with a known generator. Keys letters by hand, as a
// learner with a steady 0.15 s dit would.
struct LearnRig {
    using Options = LearnRigOptions;

    static constexpr double dit = 0.15;
    static constexpr double elementGap = 0.16;

    explicit LearnRig(Options options = {})
        : instrument(InstrumentModel(InstrumentSettings(MorseTiming(18, 8), options.keying)), sound,
                     machine, time.clock(), scheduler.scheduler()) {
        if (options.progressFile) {
            QFile file(progressPath());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*options.progressFile);
        }
        settings = std::make_unique<SettingsStore>(folder.path(), scheduler.scheduler(),
                                                   &AtomicFile::write);
        settings->modify([&](AppSettings& s) { s.instrument.keying = options.keying; });
        // Notes when each change and each write of the record happens, to check the debounce.
        const FileWriter writer = [this](const QByteArray& bytes, const QString& path) {
            writeTimes.push_back(time.now());
            return AtomicFile::write(bytes, path);
        };
        store = std::make_unique<ProgressStore>(
            folder.path(), scheduler.scheduler(), writer, &AtomicFile::write,
            [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC); });
        lastRecord = store->progress();
        if (lastRecord != LearnProgress{}) {
            changeTimes.push_back(time.now()); // the loaded record may be written once
        }
        recordChanges = store->subscribe([this](const LearnProgress& progress) {
            if (progress != lastRecord) {
                changeTimes.push_back(time.now());
                lastRecord = progress;
            }
        });
        harness = instrument.subscribe(Surface::harness, heard.listener());
        InstrumentListener timing;
        timing.letter = [this](const TimedLetter&) { letterTimes.push_back(time.now()); };
        timed = instrument.subscribe(Surface::harness, std::move(timing));
        Scheduler schedule = scheduler.scheduler();
        if (options.learnSchedule) {
            schedule = options.learnSchedule(schedule, time);
        }
        Clock clock = time.clock();
        if (options.learnClock) {
            clock = options.learnClock(clock);
        }
        learn = std::make_unique<LearnController>(
            seam, *store, *settings, navigator, *options.course, clock, schedule,
            AnyGenerator(SplitMix64{options.seed}), [day = today] { return *day; });
        subscriptions.push_back(learn->lesson().subscribe(
            [this](const std::optional<LessonModel>& model) { lessons.push_back(model); }));
        subscriptions.push_back(learn->practice().subscribe(
            [this](const PracticeModel& model) { practices.push_back(model); }));
        subscriptions.push_back(learn->course().subscribe(
            [this](const CourseModel& model) { courses.push_back(model); }));
    }
    ~LearnRig() {
        subscriptions.clear();
        learn.reset();
    }

    // A rig over a record already on disk.
    static std::unique_ptr<LearnRig> with(const LearnProgress& record, Options options = {}) {
        options.progressFile = *ProgressStore::encode(record);
        return std::make_unique<LearnRig>(std::move(options));
    }

    // The number of the item on screen, lesson or run; 0 without one.
    int item() const {
        if (const auto& lesson = learn->lesson().value()) {
            return lesson->item;
        }
        if (const auto& running = learn->practice().value().running) {
            return running->item;
        }
        return 0;
    }

    // The texts of the glyphs printed on the page so far, in order.
    std::vector<QString> printed() const {
        std::vector<QString> texts;
        for (const MachineCommand& command : machine->commands()) {
            if (command.kind == MachineCommand::Kind::glyph) {
                texts.push_back(command.text);
            }
        }
        return texts;
    }

    QString progressPath() const { return folder.filePath(QStringLiteral("progress.json")); }

    // The attempts of one glyph in progress.json as written, "send+" / "send-" / "listen+".
    std::vector<std::string> attemptsOnDisk(const QString& key) const {
        QFile file(progressPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        std::vector<std::string> result;
        const auto characters = json.find("characters");
        if (characters == json.end() || !characters->contains(key.toStdString())) {
            return result;
        }
        for (const auto& attempt : (*characters)[key.toStdString()]["attempts"]) {
            result.push_back(attempt["kind"].get<std::string>() +
                             (attempt["correct"].get<bool>() ? "+" : "-"));
        }
        return result;
    }

    void keyAt(bool down, double t) {
        scheduler.advanceTo(t);
        instrument.key(RoutedKey::makeStraight(down), t);
    }

    // Keys the code from a moment after now and waits until its letter closes.
    void key(const MorseCode& code) {
        const std::size_t before = heard.letters.size();
        double t = time.now() + 0.05;
        for (const MorseSymbol symbol : code) {
            const double length = symbol == MorseSymbol::dit ? dit : 3 * dit;
            keyAt(true, t);
            keyAt(false, t + length);
            t += length + elementGap;
        }
        for (int step = 0; step < 400 && heard.letters.size() == before; ++step) {
            scheduler.advance(0.01);
        }
        EXPECT_GT(heard.letters.size(), before) << "the letter did not close";
    }
    void key(const MorseGlyph& glyph) { key(*MorseTable::code(glyph)); }
    void key(const char* key) { this->key(*MorseGlyph::fromKey(QString::fromUtf8(key))); }

    void advance(double seconds) { scheduler.advance(seconds); }

    // Lets a playback run out.
    void waitPlayback() {
        for (int step = 0; step < 2000 && instrument.sender().isSending(); ++step) {
            scheduler.advance(0.05);
        }
        EXPECT_FALSE(instrument.sender().isSending());
    }

    // The text of the last timeline the instrument sounded: glyph keys, a blank between words.
    QString lastPlayed() const {
        const std::vector<SoundCall> calls = sound->calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->kind != SoundCall::Kind::play) {
                continue;
            }
            QString text;
            for (const TimedGlyph& glyph : call->timeline.glyphs) {
                if (glyph.wordStart && !text.isEmpty()) {
                    text += u' ';
                }
                text += glyph.glyph ? glyph.glyph->key() : QStringLiteral("?");
            }
            return text;
        }
        return {};
    }

    // The content on screen: the lesson's, else the run's.
    std::optional<LessonContent> shownContent() const {
        if (const auto& lesson = learn->lesson().value()) {
            return lesson->content;
        }
        if (const auto& running = learn->practice().value().running) {
            return running->content;
        }
        return std::nullopt;
    }

    // Keys the item on screen right: one letter for a single glyph, every letter of a word.
    void keyItem() {
        const auto content = shownContent();
        const bool word = content && std::holds_alternative<WordsCard>(content->value);
        do {
            const auto glyph = learn->keyedLetter();
            if (!glyph) {
                return;
            }
            key(*glyph);
        } while (word);
    }

    // Keys the item on screen right and lets time run in small steps until the controller moves
    // on by itself: the clock then reads at most a millisecond past its automatic move.
    void keyUntilItMovesOn() {
        const std::optional<double> before = learn->autoMoved();
        keyItem();
        for (int step = 0; step < 2000 && learn->autoMoved() == before; ++step) {
            scheduler.advance(0.001);
        }
        EXPECT_NE(learn->autoMoved(), before) << "no automatic move";
    }

    // Answers the item on screen: keys what it expects, or types what was played; a wrong answer
    // keys T for anything but T (E then) and types Q.
    void answerShown(bool right = true) {
        if (const auto glyph = learn->keyedLetter()) {
            const MorseGlyph wrong = *MorseGlyph::fromKey(glyph->key() == u"T" ? u"E" : u"T");
            key(right ? *glyph : wrong);
            return;
        }
        learn->answer(right ? lastPlayed() : QStringLiteral("Q"));
    }

    QTemporaryDir folder;
    FakeClock time{100};
    FakeScheduler scheduler{time};
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController instrument;
    ControllerNavigation navigation{instrument};
    AppNavigator navigator{navigation, Place::makeHome()};
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ProgressStore> store;
    ControllerLearnInstrument seam{instrument};
    std::shared_ptr<Day> today = std::make_shared<Day>(Day::fromDate(2026, 3, 7));
    Heard heard;
    ListenerToken harness;
    std::vector<double> letterTimes; // when each letter closed
    ListenerToken timed;
    std::unique_ptr<LearnController> learn;
    std::vector<std::optional<LessonModel>> lessons;
    std::vector<PracticeModel> practices;
    std::vector<CourseModel> courses;
    std::vector<Subscription> subscriptions;
    LearnProgress lastRecord;
    std::vector<double> changeTimes;
    std::vector<double> writeTimes;
    Subscription recordChanges;
};

// Every write of the record came a full debounce after the last change before it, with no change
// in between: nothing was saved more often than the store allows.
inline void expectDebouncedWrites(const LearnRig& rig) {
    for (const double write : rig.writeTimes) {
        double last = -1;
        for (const double change : rig.changeTimes) {
            if (change <= write) {
                last = change;
            }
        }
        ASSERT_GE(last, 0) << "a write without a change at " << write;
        EXPECT_GE(write - last, ProgressStore::debounce - 1e-9) << "written at " << write;
    }
}

} // namespace kestrune::test
