/*
 * Exercises loading drafts from draft.json and saving them back, against a real file in a
 * temporary folder. The fixture builds a store on a fake clock and scheduler, with a writer that
 * can be told to fail. A save asks the subscribed providers for their drafts on the main thread,
 * then the store's own thread writes the file. Tests advance the fake time to fire a scheduled
 * save, or call flush, which returns once the write is done, and then compare the file, the log or
 * the recorded save times.
 */
#include "MorseApp/Stores/DraftStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"
#include "Support/SessionTapePrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::LogCapture;
using test::readBytes;
using test::writeBytes;

// One mark of 0.1 and its letter, so that a round trip through the file has a tape with content to
// compare.
SessionTape someTape() {
    SessionTape tape;
    tape.markDown(0.0, false);
    tape.markUp(0.1);
    tape.letter(QStringLiteral("E"), false);
    return tape;
}

class DraftStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A folder inside the temporary one that does not exist at first, so a test can tell whether
    // the store made it.
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    QString file() const { return data() + "/draft.json"; }
    QString backup() const { return data() + "/draft.json.bak"; }

    // The writer lambda runs on the store's thread and the provider on the main one. The provider
    // reads m_transcribe at each save, so a test changes what is saved by assigning it; while it
    // is empty, the entry is left out of the file.
    std::unique_ptr<DraftStore> makeStore(bool inert = false) {
        FileWriter writer = [this](const QByteArray& bytes, const QString& path) {
            // Sixteen bytes is Linux's limit for a thread name with its terminator;
            // "kestrune.drafts" takes 15 and the terminator the last.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            m_writerThread = name;
            if (m_failing) {
                // Spelled out in full because both returns of the lambda must have the same type
                // as AtomicFile::write's result.
                return std::expected<void, FileError>(
                    std::unexpected(FileError{FileErrorKind::system, ENOSPC}));
            }
            return AtomicFile::write(bytes, path);
        };
        auto store =
            std::make_unique<DraftStore>(data(), m_scheduler.scheduler(), inert, std::move(writer));
        // The providers run on the main thread at each save: their calls time the saves.
        m_providing = store->provideTranscribe([this]() -> std::optional<TranscribeDraft> {
            m_saves.push_back(m_clock.now());
            return m_transcribe;
        });
        return store;
    }

    // Parsing with exceptions off gives a discarded value for text that is not JSON, so a file not
    // yet written compares unequal instead of throwing.
    nlohmann::json stored() const {
        return nlohmann::json::parse(readBytes(file()).toStdString(), nullptr, false);
    }

    QTemporaryDir m_dir;
    // Declared before the scheduler, which is constructed from it.
    test::FakeClock m_clock;
    test::FakeScheduler m_scheduler{m_clock};
    std::vector<double> m_saves;
    std::optional<TranscribeDraft> m_transcribe;
    // Atomic because the test sets it on the main thread while the writer reads it on the store's.
    std::atomic<bool> m_failing = false;
    // A plain string written by the store's thread: read it after that store is destroyed.
    std::string m_writerThread;
    Subscription m_providing;
};

// The folder must be missing after loading too, so the first save has to make it. With no draft to
// store, the file still gets its version.
TEST_F(DraftStoreTest, NoFileMeansEmptyDraftsAndNothingWrittenUntilASave) {
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->loaded(), Drafts());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(data()));
    store->flush();
    EXPECT_EQ(stored(), nlohmann::json({{"version", 1}}));
}

TEST_F(DraftStoreTest, WritesBothDraftsOnItsOwnThreadAndReadsThemBack) {
    {
        auto store = makeStore();
        // The text and flags are handed over at once, but the tape comes from a callback, which
        // the store must run on its own thread.
        const Subscription writing = store->provideWrite([] {
            return std::optional<WriteDraftSource>(
                WriteDraftSource{"HELLO", "key", true, false, [] {
                                     char name[16] = {};
                                     pthread_getname_np(pthread_self(), name, sizeof name);
                                     EXPECT_STREQ(name, "kestrune.drafts");
                                     return std::optional<SessionTape>(someTape());
                                 }});
        });
        m_transcribe = TranscribeDraft{".- -...", std::nullopt};
        store->settle();
    }
    EXPECT_EQ(m_writerThread, "kestrune.drafts");
    const QByteArray text = readBytes(file());
    // Key order is checked on the raw bytes, since parsing sorts the keys and would hide the order
    // they were written in.
    EXPECT_LT(text.indexOf("\"transcribe\""), text.indexOf("\"version\""));
    EXPECT_LT(text.indexOf("\"version\""), text.indexOf("\"write\""));
    EXPECT_LT(text.indexOf("\"keyed\""), text.indexOf("\"mode\""));
    auto again = makeStore();
    Drafts expected;
    expected.write = WriteDraft{"HELLO", "key", true, false, someTape()};
    expected.transcribe = TranscribeDraft{".- -...", std::nullopt};
    EXPECT_EQ(again->loaded(), expected);
}

// A draft lacking a required field is dropped without touching the other: with "typed" erased,
// write is empty while transcribe still reads as "..." and "S". Unknown keys are ignored, and none
// of this counts as an unreadable file, so nothing is logged or set aside.
TEST_F(DraftStoreTest, EachEntryReadsOnItsOwn) {
    struct Row {
        const char* what;
        nlohmann::json file;
        Drafts expected;
    };
    const nlohmann::json write = {
        {"text", "HI"}, {"mode", "type"}, {"keyed", false}, {"typed", true}};
    nlohmann::json lacksTyped = write;
    lacksTyped.erase("typed");
    // An absent tape is fine, as in the first row, but one that does not read costs the whole
    // write draft, its good text included.
    nlohmann::json badTape = write;
    badTape["tape"] = 3;
    const nlohmann::json transcribe = {{"morse", "..."}, {"text", "S"}};
    const std::vector<Row> rows = {
        {"both",
         {{"version", 1}, {"write", write}, {"transcribe", transcribe}},
         Drafts{WriteDraft{"HI", "type", false, true, std::nullopt}, TranscribeDraft{"...", "S"}}},
        {"write lacks typed",
         {{"version", 1}, {"write", lacksTyped}, {"transcribe", transcribe}},
         Drafts{std::nullopt, TranscribeDraft{"...", "S"}}},
        {"a tape that does not read",
         {{"version", 1}, {"write", badTape}},
         Drafts{std::nullopt, std::nullopt}},
        {"transcribe without text",
         {{"version", 1}, {"transcribe", {{"morse", "-"}}}},
         Drafts{std::nullopt, TranscribeDraft{"-", std::nullopt}}},
        {"transcribe not an object", {{"version", 1}, {"transcribe", "-"}, {"extra", 1}}, Drafts{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeBytes(file(), QByteArray::fromStdString(row.file.dump())));
        LogCapture log;
        auto store = makeStore();
        EXPECT_EQ(store->loaded(), row.expected);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(backup()));
    }
}

// The version must be the integer 1: 2, a missing one, "1" and 1.0 are all refused, as are a
// non-object and cut-off JSON. The bytes move unchanged to the backup.
TEST_F(DraftStoreTest, AFileThatDoesNotReadIsSetAsideReplacingAnOlderBackup) {
    const std::vector<QByteArray> files = {
        "{\"version\": 2, \"transcribe\": {\"morse\": \"...\"}}",
        "{\"transcribe\": {\"morse\": \"...\"}}",
        "{\"version\": \"1\"}",
        "{\"version\": 1.0}",
        "[1]",
        "{\"version\": 1, \"write\": ",
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(writeBytes(backup(), "an older backup"));
        ASSERT_TRUE(writeBytes(file(), bytes));
        LogCapture log;
        auto store = makeStore();
        EXPECT_EQ(store->loaded(), Drafts());
        EXPECT_EQ(readBytes(backup()), bytes);
        EXPECT_FALSE(QFileInfo::exists(file()));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("draft unreadable, set aside: "));
        // Once the old file is set aside, saving works again and must leave the backup alone.
        store->flush();
        EXPECT_EQ(stored(), nlohmann::json({{"version", 1}}));
        EXPECT_EQ(readBytes(backup()), bytes);
    }
}

// The file cannot be set aside: the backup's place holds a folder with something in it. With
// no copy made, the only copy of the drafts is the file itself: it stays, and saves leave it be.
TEST_F(DraftStoreTest, AnUnreadableFileThatCannotBeSetAsideIsNeverLost) {
    ASSERT_TRUE(writeBytes(backup() + "/inside", "x"));
    const QByteArray bytes = "{\"version\": 7, \"write\": {\"text\": \"precious\"}}";
    ASSERT_TRUE(writeBytes(file(), bytes));
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->loaded(), Drafts());
    EXPECT_EQ(readBytes(file()), bytes);
    m_transcribe = TranscribeDraft{"...", std::nullopt};
    // Tries both ways to save, the timer's and flush's; neither may write over the file.
    store->changed(false);
    m_scheduler.advance(1);
    store->flush();
    EXPECT_EQ(readBytes(file()), bytes);
    EXPECT_TRUE(log.lines().contains("draft not saved: draft.json could not be set aside"));
}

// A file that is there but cannot be read is not "no file": it is never written over.
TEST_F(DraftStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    // A process with file capabilities, such as root's, could read the file whatever its mode, and
    // the test would prove nothing.
    test::OrdinaryPermissions ordinary;
    if (!ordinary.active()) {
        GTEST_SKIP() << "cannot give up file capabilities";
    }
    const QByteArray bytes = "{\"version\": 1, \"transcribe\": {\"morse\": \"--\"}}";
    ASSERT_TRUE(writeBytes(file(), bytes));
    {
        // Write-only for its owner. The scope ends before the last read below, which needs the
        // permission back.
        test::ChmodScope locked(file(), QFile::WriteOwner);
        LogCapture log;
        auto store = makeStore();
        EXPECT_EQ(store->loaded(), Drafts());
        EXPECT_FALSE(QFileInfo::exists(backup()));
        store->flush();
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_TRUE(log.lines()[0].startsWith("draft unreadable, left in place: "));
    }
    EXPECT_EQ(readBytes(file()), bytes);
}

TEST_F(DraftStoreTest, AFailedWriteKeepsTheOldFile) {
    auto store = makeStore();
    m_transcribe = TranscribeDraft{"old", std::nullopt};
    store->flush();
    const QByteArray before = readBytes(file());
    m_failing = true;
    m_transcribe = TranscribeDraft{"new", std::nullopt};
    LogCapture log;
    store->flush();
    EXPECT_EQ(log.lines(), QStringList{"draft not saved: No space left on device"});
    EXPECT_EQ(readBytes(file()), before);
    m_failing = false;
    // No change is reported in between: flush asks the provider again, so the draft that failed to
    // save is written now.
    store->flush();
    EXPECT_EQ(stored()["transcribe"]["morse"], "new");
}

TEST_F(DraftStoreTest, AProviderIsAskedOnlyWhileItsSubscriptionLives) {
    auto store = makeStore();
    m_transcribe = TranscribeDraft{"..", std::nullopt};
    Subscription later = store->provideTranscribe([] {
        return std::optional<TranscribeDraft>(TranscribeDraft{"-.-", std::nullopt});
    });
    m_providing.reset(); // the earlier one's end leaves the later one in place
    store->flush();
    EXPECT_EQ(stored()["transcribe"]["morse"], "-.-");
    EXPECT_TRUE(m_saves.empty());
    later.reset();
    // With the later provider gone, the store does not fall back to the earlier one, and the entry
    // disappears from the file.
    store->flush();
    EXPECT_EQ(stored(), nlohmann::json({{"version", 1}}));
}

// Of the five flushes, the first succeeds and is no news, the second fails and is heard as true,
// the third is silent, the fourth is heard as false and the fifth is silent.
TEST_F(DraftStoreTest, SavingFailsIsAnnouncedOnlyWhenItChanges) {
    auto store = makeStore();
    std::vector<bool> heard;
    const Subscription following =
        store->followSavingFails([&heard](bool fails) { heard.push_back(fails); });
    EXPECT_EQ(heard, std::vector<bool>{false}) << "heard at once";
    heard.clear();
    m_transcribe = TranscribeDraft{"-- ---", std::nullopt};
    store->flush();
    m_failing = true;
    store->flush();
    store->flush();
    m_failing = false;
    store->flush();
    store->flush();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(DraftStoreTest, TypedChangesDebounceAndKeyedChangesThrottle) {
    struct Change {
        double at;
        bool keyed;
    };
    struct Row {
        const char* what;
        std::vector<Change> changes;
        std::vector<double> saves;
    };
    // A typed change saves 0.3 s after the last one: 0.6 + 0.3 = 0.9. A keyed change saves 1 s
    // after the first one pending: those from 0.2 to 0.8 join the save at 1.0, and the one at 1.2
    // starts another for 2.2. In the mixed rows, typed at 0.5 moves the save from 1.0 to 0.8,
    // while keyed at 0.1 leaves 0.3 as it is.
    const std::vector<Row> rows = {
        {"five keyed changes, then a sixth",
         {{0.0, true}, {0.2, true}, {0.4, true}, {0.6, true}, {0.8, true}, {1.2, true}},
         {1.0, 2.2}},
        {"typed changes every 0.2 s",
         {{0.0, false}, {0.2, false}, {0.4, false}, {0.6, false}},
         {0.9}},
        {"a typed change replaces a pending keyed save", {{0.0, true}, {0.5, false}}, {0.8}},
        {"a keyed change leaves a pending typed save", {{0.0, false}, {0.1, true}}, {0.3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row left the clock past its last save, and the times here count from zero.
        m_clock.set(0);
        m_saves.clear();
        auto store = makeStore();
        for (const Change& change : row.changes) {
            // The first row's save at 1.0 has to fire on the way to 1.2, or the sixth change would
            // join it.
            m_scheduler.advanceTo(change.at);
            store->changed(change.keyed);
        }
        // Longer than either delay, so a surplus save would show in the count.
        m_scheduler.advance(5);
        ASSERT_EQ(m_saves.size(), row.saves.size());
        for (std::size_t i = 0; i < row.saves.size(); ++i) {
            EXPECT_NEAR(m_saves[i], row.saves[i], 1e-9);
        }
        store->flush(); // lets the queued writes finish before the folder is reused
    }
}

TEST_F(DraftStoreTest, AScheduledSaveIsWrittenOnTheWorkerWithoutBlocking) {
    auto store = makeStore();
    m_transcribe = TranscribeDraft{"-.-", std::nullopt};
    store->changed(false);
    m_scheduler.advance(0.3);
    // The write finishes on another thread in real time, which the fake clock does not drive, so
    // the test has to wait for it.
    EXPECT_TRUE(test::waitUntil([&] { return stored().is_object(); }));
    EXPECT_EQ(stored()["transcribe"]["morse"], "-.-");
}

TEST_F(DraftStoreTest, FlushWithNothingPendingStillWritesAndCancelsATimer) {
    auto store = makeStore();
    m_transcribe = TranscribeDraft{"..", std::nullopt};
    store->changed(false);
    store->flush();
    EXPECT_EQ(stored()["transcribe"]["morse"], ".."); // written before flush returned
    EXPECT_EQ(m_scheduler.pending(), 0u);
    m_scheduler.advance(2);
    // The cancelled timer adds no second save.
    EXPECT_EQ(m_saves.size(), 1u);
    m_transcribe.reset();
    const Subscription writing = store->provideWrite([] { return std::nullopt; });
    store->flush();
    EXPECT_EQ(stored(), nlohmann::json({{"version", 1}}));
}

// A live store would set this version 9 file aside. An inert one leaves it in place and does not
// even ask its provider, whether by timer, flush or settle.
TEST_F(DraftStoreTest, AnInertStoreNeitherReadsNorWrites) {
    const QByteArray bytes = "{\"version\": 9}";
    ASSERT_TRUE(writeBytes(file(), bytes));
    auto store = makeStore(true);
    EXPECT_EQ(store->loaded(), Drafts());
    store->changed(false);
    store->changed(true);
    store->flush();
    store->settle();
    m_scheduler.advance(5);
    EXPECT_TRUE(m_saves.empty());
    EXPECT_EQ(readBytes(file()), bytes);
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

} // namespace
} // namespace kestrune
