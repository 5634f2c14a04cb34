/*
 * Drives a ProgressStore through loading, debounced saving, setting damaged files aside and
 * failing writes, and compares its state, its log lines and the bytes left on disk. The fixture
 * pairs a real temporary folder with virtual time, and hands the store two writers, one for the
 * progress file and one for backups, that a test can make fail separately. Tests typically prepare
 * the folder, make the store, which reads the file as it is built, then change the record and
 * advance the scheduler or flush. Clock, failure switches and lists of completed writes are
 * fixture state, so the table-driven tests reset what their next row depends on.
 */
#include "MorseApp/Stores/ProgressStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"
#include "Support/ProgressPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

using test::LogCapture;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// The same date as the fixture's start time, and the one day in partlyReadable() that reads.
const Day someDay = Day::fromDate(2024, 6, 1);

// A record that differs from the empty one by `count` keyed attempts of E.
LearnProgress practised(int count) {
    // The attempts are identical, so two results are equal exactly when their counts match. Tests
    // rely on this to tell a repeated record from a changed one.
    LearnProgress progress;
    for (int i = 0; i < count; ++i) {
        progress.record(*MorseGlyph::fromKey(u"E"), AttemptKind::send, true, std::nullopt, 12.0,
                        someDay);
    }
    return progress;
}

QByteArray encoded(const LearnProgress& progress) {
    // The result is dereferenced unchecked, so the record must hold finite numbers; encode() gives
    // no value for one that does not.
    return *ProgressStore::encode(progress);
}

QByteArray documentBytes(const nlohmann::json& json) {
    // Bypasses the store's encoder, so that a document it would not produce, such as one with an
    // impossible date, can be put on disk.
    return QByteArray::fromStdString(json.dump(2));
}

// A version-1 document whose first day does not read: one dropped piece.
nlohmann::json partlyReadable() {
    nlohmann::json document = practised(2).toJson();
    // There is no 30 February, so entry 0 is dropped and reported as days.0, while entry 1 loads
    // as someDay.
    document["days"] = {"2024-02-30", "2024-06-01"};
    return document;
}

// A store over a real temporary folder, on virtual time. Writes go through the real atomic
// writer unless a test makes some of them fail.
class ProgressStoreTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Not made until a test or the store makes it.
    QString data() const { return m_dir.filePath(QStringLiteral("Kestrune")); }
    QString file() const { return data() + QStringLiteral("/progress.json"); }
    QString inData(const QString& name) const { return data() + '/' + name; }

    std::unique_ptr<ProgressStore> makeStore() {
        // Wraps the real writer with a switch and a list. The switch is captured by reference to
        // the fixture member, so a test can set or clear it after the store is made; the list is a
        // copied pointer, because the parameter itself ends with this call.
        const auto failing = [](const std::function<bool(const QString&)>& fails,
                                std::vector<QString>* written) {
            return [&fails, written](const QByteArray& bytes, const QString& path) {
                // An empty switch means that no write is made to fail.
                if (fails && fails(path)) {
                    // ENOSPC is what puts "No space left on device" into the log lines expected
                    // further down.
                    return std::expected<void, FileError>(
                        std::unexpected(FileError{FileErrorKind::system, ENOSPC}));
                }
                auto done = AtomicFile::write(bytes, path);
                // Failed writes are left out, so an empty list means that nothing was written
                // through this writer.
                if (done) {
                    written->push_back(QFileInfo(path).fileName());
                }
                return done;
            };
        };
        // Wall time is m_start plus the virtual seconds, so backup stamps follow the fake clock:
        // at 1 s the stamp 20240601-120000 becomes 20240601-120001.
        return std::make_unique<ProgressStore>(
            data(), m_scheduler.scheduler(), failing(m_failWrite, &m_written),
            failing(m_failBackup, &m_backedUp),
            [this] { return m_start.addMSecs(qint64(m_clock.now() * 1000)); });
    }

    // ASSERT leaves just this helper on failure; the calling test is marked failed but goes on.
    void writeFile(const QByteArray& bytes) { ASSERT_TRUE(writeBytes(file(), bytes)); }

    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    // Must stay declared after m_clock, which its initializer uses.
    test::FakeScheduler m_scheduler{m_clock};
    // Noon UTC on someDay, the source of the 20240601-120000 in the expected backup names. A test
    // may change it before making a store.
    QDateTime m_start = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
    // Asked with the target path before a write of the progress file; true makes that write fail.
    std::function<bool(const QString&)> m_failWrite;
    // The same for the writer of backups, so a copy can fail while the progress file could still
    // be written, and the reverse.
    std::function<bool(const QString&)> m_failBackup;
    std::vector<QString> m_written;  // file names, in order
    std::vector<QString> m_backedUp; // file names, in order
};

TEST_F(ProgressStoreTest, StartsEmptyWithoutAFolderAndMakesItOnTheFirstChange) {
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->progress(), LearnProgress());
    EXPECT_FALSE(store->savingFails());
    // A missing file is the normal first start, not something to report.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(data()));
    EXPECT_EQ(store->filePath(), file());

    store->setProgress(practised(3));
    // Stops just short of the 0.3 s delay; the next 0.01 s reaches it.
    m_scheduler.advance(0.29);
    EXPECT_FALSE(QFileInfo::exists(file()));
    m_scheduler.advance(0.01);
    EXPECT_EQ(readBytes(file()), encoded(practised(3)));
    EXPECT_EQ(store->writes(), 1);
    // The whole folder is listed, so a temporary file left by the atomic writer would show up here
    // too.
    EXPECT_EQ(namesIn(data()), QStringList{"progress.json"});

    // The file as written reads back whole.
    store.reset();
    auto reread = makeStore();
    EXPECT_EQ(reread->progress(), practised(3));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(ProgressStoreTest, DebouncesABurstIntoOneWrite) {
    auto store = makeStore();
    std::vector<double> writtenAt;
    // Due at 0.3 s. The second change comes at 0.2 s and restarts the delay, so the single write
    // falls at 0.2 + 0.3 = 0.5 s.
    store->setProgress(practised(1));
    m_scheduler.advance(0.2);
    store->setProgress(practised(2));
    // Steps from one due time to the next and notes the clock at each, so a leftover first timer
    // would show as an extra entry at 0.3 s.
    while (m_scheduler.pending() > 0) {
        m_scheduler.advanceTo(m_scheduler.nextDue());
        writtenAt.push_back(m_clock.now());
    }
    EXPECT_EQ(writtenAt.size(), 1U);
    EXPECT_NEAR(writtenAt.front(), 0.5, 1e-9);
    EXPECT_EQ(m_written, std::vector<QString>{"progress.json"});
    EXPECT_EQ(readBytes(file()), encoded(practised(2)));
    // Both changes asked for a delay; the first request is still listed although it was replaced.
    EXPECT_EQ(m_scheduler.requestedDelays(), (std::vector<double>{0.3, 0.3}));
}

TEST_F(ProgressStoreTest, AnEqualRecordIsNeitherPublishedNorWritten) {
    auto store = makeStore();
    std::vector<LearnProgress> published;
    const Subscription following =
        store->subscribe([&](const LearnProgress& progress) { published.push_back(progress); });
    // A new subscriber is called straight away with the current record. That call is cleared so
    // that the checks below see just later changes.
    EXPECT_EQ(published, std::vector<LearnProgress>{LearnProgress()}) << "heard at once";
    published.clear();
    store->setProgress(LearnProgress());
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(m_scheduler.pending(), 0U);
    // Neither a flush nor the passing of time may write, since nothing was changed.
    store->flush();
    m_scheduler.advance(1);
    EXPECT_TRUE(m_written.empty());

    store->setProgress(practised(1));
    // The first change is still unsaved here, so the comparison is with the record in memory and
    // not with the file.
    store->setProgress(practised(1));
    EXPECT_EQ(published, std::vector<LearnProgress>{practised(1)});
    // The repeated record did not ask for a second delay, so it does not push the pending write
    // back either.
    EXPECT_EQ(m_scheduler.requestedDelays().size(), 1U);
}

TEST_F(ProgressStoreTest, FlushWritesAtOnceOnlyWhatIsUnsaved) {
    auto store = makeStore();
    store->flush();
    EXPECT_TRUE(m_written.empty());

    store->setProgress(practised(1));
    // Writes at time 0 without waiting for the 0.3 s, and takes the scheduled write with it.
    store->flush();
    EXPECT_EQ(m_written, std::vector<QString>{"progress.json"});
    EXPECT_EQ(m_scheduler.pending(), 0U) << "the pending write is cancelled";
    // Goes past the original due time and flushes again: once saved, the record counts as
    // unchanged and is not written twice.
    m_scheduler.advance(1);
    store->flush();
    EXPECT_EQ(m_written.size(), 1U);
    EXPECT_EQ(store->writes(), 1);
}

TEST_F(ProgressStoreTest, AStoreThatIsGoneWritesNothing) {
    auto store = makeStore();
    store->setProgress(practised(1));
    // Destruction drops the pending change and does not save it. An owner that wants the last
    // change on disk has to flush first.
    store.reset();
    // Passes the due time, to show that the scheduled write does not outlive the store.
    m_scheduler.advance(1);
    EXPECT_TRUE(m_written.empty());
}

// Each kind of damaged file, on its own data folder: what the store starts with, which files
// are there after reading and after the next two saves, and where the user's bytes went.
TEST_F(ProgressStoreTest, EachKindOfDamagedFileTakesItsPathAndLosesNoByte) {
    // Valid for a backup made within the first second of virtual time, because stamps have whole
    // seconds.
    const QString stamped = QStringLiteral("progress.json.20240601-120000.bak");
    const QString unreadable = QStringLiteral("progress unreadable, starting fresh: ");
    LearnProgress partial = practised(2);
    // The expected load of partlyReadable(): both attempts survive and just the unreadable day is
    // missing.
    partial.days = {someDay};
    // The rows follow three paths, told apart by afterLoad. A file that cannot be used is moved to
    // a stamped name while loading. One from a newer version is copied to a versioned name at once
    // and stays in place until the first save. One that reads in part stays alone until the next
    // save, which makes the stamped copy first.
    const struct {
        const char* what;
        QByteArray bytes;
        QString logged; // the start of the one line logged while reading
        LearnProgress loaded;
        QStringList afterLoad;
        QStringList afterSaves;
        QString keptIn; // the file that holds the bytes once the first save is done
    } rows[] = {
        {"not JSON", "{oops", unreadable, {}, {stamped}, {"progress.json", stamped}, stamped},
        {"empty", "", unreadable, {}, {stamped}, {"progress.json", stamped}, stamped},
        {"cut short",
         encoded(practised(1)).left(60),
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"not UTF-8",
         "{\"version\": 1, \"x\": \"\xff\"}",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"an array",
         "[{\"version\": 1}]",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"a string",
         "\"progress\"",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"no version",
         "{\"characters\": {}}",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version true",
         "{\"version\": true}",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version text",
         "{\"version\": \"1\"}",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version 1.5",
         "{\"version\": 1.5}",
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version 0",
         "{\"version\": 0}",
         unreadable + "unknown version 0",
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version -3",
         "{\"version\": -3}",
         unreadable + "unknown version -3",
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"version 2",
         "{\"version\": 2, \"characters\": []}",
         "progress.json is from version 2: kept aside, starting fresh",
         {},
         {"progress.json", "progress.json.v2.bak"},
         {"progress.json", "progress.json.v2.bak"},
         "progress.json.v2.bak"},
        {"nested far deeper than any record",
         test::nestedFar("characters"),
         unreadable,
         {},
         {stamped},
         {"progress.json", stamped},
         stamped},
        {"damaged entries",
         documentBytes(partlyReadable()),
         "progress.json: 1 pieces did not read (days.0); the file is kept aside before the next "
         "save",
         partial,
         {"progress.json"},
         {"progress.json", stamped},
         stamped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A backup left by the row before would push this row's backup to a numbered name.
        QDir(data()).removeRecursively();
        m_written.clear();
        m_backedUp.clear();
        // The row before ended at 2 s; without the reset the stamp would read 120002.
        m_clock.set(0);
        writeFile(row.bytes);

        LogCapture log;
        auto store = makeStore();
        // Fatal, because the next check takes the first line.
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines().front().startsWith(row.logged))
            << log.lines().front().toStdString();
        EXPECT_EQ(store->progress(), row.loaded);
        EXPECT_FALSE(store->savingFails());
        EXPECT_EQ(namesIn(data()), row.afterLoad);
        if (row.afterLoad.contains("progress.json")) {
            EXPECT_EQ(readBytes(file()), row.bytes) << "untouched until the first save";
        }

        LearnProgress changed = row.loaded;
        // The record must differ from the loaded one, or setProgress() would ignore it and nothing
        // would be saved.
        changed.onboardingDone = true;
        store->setProgress(changed);
        // The save runs at 0.3 s, so a copy made by it still carries the stamp 120000. A needless
        // second copy at the next save, at 1.3 s, would be named 120001 and show in afterSaves.
        m_scheduler.advance(1);
        changed.setHandUnit(0.1);
        store->setProgress(changed);
        m_scheduler.advance(1);
        EXPECT_EQ(namesIn(data()), row.afterSaves);
        // Two saves later the user's original bytes are still there, unchanged, in the file named
        // by the row.
        EXPECT_EQ(readBytes(inData(row.keptIn)), row.bytes);
        EXPECT_EQ(readBytes(file()), encoded(changed));
        EXPECT_EQ(store->writes(), 2);
        EXPECT_FALSE(store->savingFails());
        EXPECT_EQ(log.lines().size(), 1) << "nothing further to report";
    }
}

TEST_F(ProgressStoreTest, ABackupTakesTheNextFreeName) {
    writeFile("not json");
    ASSERT_TRUE(writeBytes(inData("progress.json.20240601-120000.bak"), "earlier"));
    // A folder takes up a name just as a file does. With the plain name and -2 both in use, the
    // count goes on to -3.
    ASSERT_TRUE(QDir().mkpath(inData("progress.json.20240601-120000-2.bak")));
    auto store = makeStore();
    EXPECT_EQ(namesIn(data()), (QStringList{"progress.json.20240601-120000-2.bak",
                                            "progress.json.20240601-120000-3.bak",
                                            "progress.json.20240601-120000.bak"}));
    EXPECT_EQ(readBytes(inData("progress.json.20240601-120000-3.bak")), "not json");
    EXPECT_EQ(readBytes(inData("progress.json.20240601-120000.bak")), "earlier");
}

TEST_F(ProgressStoreTest, PrunesToTheNewestFiveButNeverTheBackupJustMade) {
    // Seven backups plus the new one make eight, of which five stay. They are ordered by time and
    // then by number, so -10 is newer than -2, although plain text order would put it first. The
    // two oldest times go, the second with its -2 copy: 20240101-235959, 20240102-000000 and
    // 20240102-000000-2.
    const QStringList earlier = {
        "progress.json.20240101-235959.bak",   "progress.json.20240102-000000.bak",
        "progress.json.20240102-000000-2.bak", "progress.json.20240102-000000-10.bak",
        "progress.json.20240103-000000.bak",   "progress.json.20240104-000000-3.bak",
        "progress.json.20240105-000000.bak",
    };
    // None of these is a time-stamped backup: never pruned.
    const QStringList others = {"progress.json.v2.bak", "progress.json.2024-bak",
                                "progress.json.20240101-000000-x.bak",
                                "other.json.20240101-000000.bak"};
    const struct {
        const char* what;
        QDateTime now;
        QString made;
    } rows[] = {
        {"made now", m_start, "progress.json.20240601-120000.bak"},
        // The clock was set back: the new backup sorts oldest.
        {"made in the past", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
         "progress.json.20200101-000000.bak"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(data()).removeRecursively();
        for (const QString& name : earlier + others) {
            // Each file holds its own name.
            ASSERT_TRUE(writeBytes(inData(name), name.toUtf8()));
        }
        // Valid JSON but not a record, so loading sets it aside and thereby triggers the pruning.
        writeFile("[]");
        // Must come before makeStore(), since the backup is stamped while the store loads.
        m_start = row.now;
        auto store = makeStore();
        QStringList expected = others;
        // The new backup and the four newest earlier ones. In the second row the new one is
        // stamped 2020 and is the oldest of all, yet it takes one of the five places.
        expected << row.made << "progress.json.20240102-000000-10.bak"
                 << "progress.json.20240103-000000.bak"
                 << "progress.json.20240104-000000-3.bak"
                 << "progress.json.20240105-000000.bak";
        expected.sort();
        EXPECT_EQ(namesIn(data()), expected);
        EXPECT_EQ(readBytes(inData(row.made)), "[]");
    }
}

TEST(ProgressStoreStamp, StampsInUniversalTime) {
    // The date is turned into UTC first: 01:30 on 31 March at +2 h is 23:30 on 30 March, and
    // 23:59:59.999 on 31 December at -5 h is 04:59:59 in the new year. Milliseconds are cut off,
    // not rounded, and the year is padded to four digits.
    const struct {
        QDateTime date;
        const char* stamp;
    } rows[] = {
        {QDateTime(QDate(2024, 6, 1), QTime(12, 0, 5), Qt::UTC), "20240601-120005"},
        {QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::OffsetFromUTC, 2 * 3600),
         "20240330-233000"},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -5 * 3600),
         "20240101-045959"},
        {QDateTime(QDate(999, 1, 2), QTime(3, 4, 5), Qt::UTC), "09990102-030405"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ProgressStore::stamp(row.date), QString::fromLatin1(row.stamp));
    }
}

TEST_F(ProgressStoreTest, ANewerFileNeverReplacesAnEarlierSetAsideCopy) {
    // Copies of a newer file are named by its version and not by the time. If a copy with the same
    // bytes exists it is reused; if the name holds something else, the next number from 2 up is
    // tried.
    const QByteArray newer = "{\"version\": 2, \"future\": true}";
    const struct {
        const char* what;
        // Runs after the folder is emptied and the newer file written, and adds what is already in
        // the way.
        std::function<void()> before;
        QStringList names;
        QString keptIn;
        std::size_t copies; // backups written
    } rows[] = {
        {"an earlier copy of other bytes",
         [&] { ASSERT_TRUE(writeBytes(inData("progress.json.v2.bak"), "earlier")); },
         {"progress.json", "progress.json.v2-2.bak", "progress.json.v2.bak"},
         "progress.json.v2-2.bak",
         1},
        {"two earlier copies",
         [&] {
             ASSERT_TRUE(writeBytes(inData("progress.json.v2.bak"), "earlier"));
             ASSERT_TRUE(writeBytes(inData("progress.json.v2-2.bak"), "later"));
         },
         {"progress.json", "progress.json.v2-2.bak", "progress.json.v2-3.bak",
          "progress.json.v2.bak"},
         "progress.json.v2-3.bak",
         1},
        {"the same bytes kept before",
         [&] { ASSERT_TRUE(writeBytes(inData("progress.json.v2.bak"), newer)); },
         {"progress.json", "progress.json.v2.bak"},
         "progress.json.v2.bak",
         0},
        {"a folder in the way",
         [&] { ASSERT_TRUE(QDir().mkpath(inData("progress.json.v2.bak"))); },
         {"progress.json", "progress.json.v2-2.bak", "progress.json.v2.bak"},
         "progress.json.v2-2.bak",
         1},
        {"a version of another number",
         [&] { ASSERT_TRUE(writeBytes(inData("progress.json.v3.bak"), "earlier")); },
         {"progress.json", "progress.json.v2.bak", "progress.json.v3.bak"},
         "progress.json.v2.bak",
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(data()).removeRecursively();
        m_backedUp.clear();
        writeFile(newer);
        row.before();
        // Taken after before() and ahead of the store, so that a change to an earlier copy would
        // be noticed.
        const QMap<QString, QByteArray> earlierBytes = [&] {
            QMap<QString, QByteArray> bytes;
            for (const QString& name : namesIn(data())) {
                bytes[name] = readBytes(inData(name));
            }
            return bytes;
        }();
        auto store = makeStore();
        EXPECT_FALSE(store->savingFails());
        EXPECT_EQ(namesIn(data()), row.names);
        EXPECT_EQ(readBytes(inData(row.keptIn)), newer);
        for (auto it = earlierBytes.begin(); it != earlierBytes.end(); ++it) {
            if (it.key() != "progress.json") {
                EXPECT_EQ(readBytes(inData(it.key())), it.value()) << it.key().toStdString();
            }
        }
        // Zero for the row with the same bytes: the copy was recognised, not written again over
        // itself.
        EXPECT_EQ(m_backedUp.size(), row.copies);
    }
    // The folder still holds v2 and v3 copies from the last row; copies of other versions do not
    // add a number to the name for version 12.
    EXPECT_EQ(makeStore()->versionedBackupPath(12), inData("progress.json.v12.bak"));
}

// A file the store could neither read nor set aside is the only copy of what it holds: nothing
// is ever written over it.
TEST_F(ProgressStoreTest, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    // Made unreadable while the store reads, for a thread without file capabilities: nothing,
    // the file, or the data folder (which then hides the file).
    enum class Lock { none, file, folder };
    const struct {
        const char* what;
        QByteArray bytes;
        bool failBackups;
        Lock lock;
        QString logged;
    } rows[] = {
        {"unreadable, the copy fails", "{oops", true, Lock::none,
         "cannot keep progress.json.20240601-120000.bak: No space left on device"},
        {"newer, the copy fails", "{\"version\": 3}", true, Lock::none,
         "cannot keep progress.json.v3.bak: No space left on device"},
        {"no permission to read", documentBytes(practised(1).toJson()), false, Lock::file,
         "progress.json cannot be read, not saving: Permission denied"},
        {"no permission to search the folder", documentBytes(practised(1).toJson()), false,
         Lock::folder, "progress.json cannot be read, not saving: Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(data()).removeRecursively();
        m_written.clear();
        writeFile(row.bytes);
        // Even a file that is moved aside is first copied through the backup writer, so failing
        // that writer leaves progress.json where it was.
        m_failBackup = [&row](const QString&) { return row.failBackups; };
        // Declared before the lock, so that on leaving the row the permissions are restored first
        // and the thread's capabilities after them.
        std::optional<test::OrdinaryPermissions> ordinary;
        std::optional<test::ChmodScope> lockedFile;
        if (row.lock != Lock::none) {
            ordinary.emplace();
            // If the capabilities cannot be given up, permission bits would not stop the read, so
            // the row is skipped.
            if (!ordinary->active()) {
                continue;
            }
            // Empty permissions take away all access. With the folder locked the file cannot even
            // be looked up, and the store has to tell this from a file that is missing, or it
            // would start fresh and later write over it.
            lockedFile.emplace(row.lock == Lock::file ? file() : data(), QFile::Permissions());
        }
        LogCapture log;
        auto store = makeStore();
        EXPECT_TRUE(store->savingFails()) << "shown from launch";
        EXPECT_EQ(store->progress(), LearnProgress());
        const QStringList lines = log.lines();
        // Searches all the lines, so the row does not fix how many others are logged or in what
        // order.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(row.logged);
        })) << lines.join('\n').toStdString();

        // Even once the file could be read and replaced, this run never writes over it.
        lockedFile.reset();
        ordinary.reset();
        log.clear();
        // Two tries, one through the delay and one through flush(); each is refused and logs its
        // own line.
        store->setProgress(practised(4));
        m_scheduler.advance(1);
        store->setProgress(practised(5));
        store->flush();
        EXPECT_TRUE(m_written.empty());
        EXPECT_TRUE(store->savingFails());
        EXPECT_EQ(store->progress(), practised(5)) << "kept in memory for the run";
        EXPECT_EQ(log.lines(),
                  (QStringList{"progress not saved: the file there could not be set aside",
                               "progress not saved: the file there could not be set aside"}));
        EXPECT_EQ(namesIn(data()), QStringList{"progress.json"});
        EXPECT_EQ(readBytes(file()), row.bytes);
    }
    // The switch refers to a row of the table above, so it is emptied before the table goes.
    m_failBackup = nullptr;
}

TEST_F(ProgressStoreTest, AFolderWhereTheFileShouldBeIsNeitherReadNorReplaced) {
    // Writing a file below that path makes progress.json itself a folder.
    ASSERT_TRUE(writeBytes(file() + "/inside.txt", "kept"));
    LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->savingFails());
    ASSERT_EQ(log.lines().size(), 1);
    // Just the start is compared; the reason after it is the system's wording.
    EXPECT_TRUE(log.lines().front().startsWith("progress.json cannot be read, not saving: "));
    store->setProgress(practised(1));
    store->flush();
    EXPECT_TRUE(m_written.empty());
    EXPECT_EQ(readBytes(file() + "/inside.txt"), "kept");
}

TEST_F(ProgressStoreTest, APartlyReadFileBlocksSavingUntilItsCopyIsKept) {
    const QByteArray bytes = documentBytes(partlyReadable());
    writeFile(bytes);
    m_failBackup = [](const QString&) { return true; };
    auto store = makeStore();
    // The copy is due with the next save and not while loading, so the broken backup writer has
    // not been noticed yet.
    EXPECT_FALSE(store->savingFails());

    std::vector<bool> reported;
    const Subscription following =
        store->followSavingFails([&](bool fails) { reported.push_back(fails); });
    EXPECT_EQ(reported, std::vector<bool>{false}) << "heard at once";
    reported.clear();
    LogCapture log;
    LearnProgress changed = store->progress();
    changed.onboardingDone = true;
    store->setProgress(changed);
    m_scheduler.advance(1);
    EXPECT_TRUE(store->savingFails());
    // The copy comes before the write. When it fails, the progress file is not touched and still
    // holds the pieces that did not read.
    EXPECT_TRUE(m_written.empty());
    EXPECT_EQ(readBytes(file()), bytes);
    EXPECT_EQ(log.lines(),
              (QStringList{"cannot keep progress.json.20240601-120000.bak: No space left on device",
                           "progress not saved: the file as read could not be set aside yet"}));

    m_failBackup = nullptr;
    // The refused change is still unsaved, so flush() tries the copy again and then writes. The
    // clock now stands at 1 s, hence the stamp 120001.
    store->flush();
    EXPECT_FALSE(store->savingFails());
    // Followers hear changes of state: true when the save was refused, false once it went through.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    EXPECT_EQ(namesIn(data()), (QStringList{"progress.json", "progress.json.20240601-120001.bak"}));
    EXPECT_EQ(readBytes(inData("progress.json.20240601-120001.bak")), bytes);
    EXPECT_EQ(readBytes(file()), encoded(changed));
}

TEST_F(ProgressStoreTest, AFailedWriteStaysUnsavedUntilALaterOneSucceeds) {
    const struct {
        const char* what;
        // Called once the store exists, so that the failure meets the save and not the loading.
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        QString logged;
    } rows[] = {
        {"the writer fails", [&] { m_failWrite = [](const QString&) { return true; }; },
         [&] { m_failWrite = nullptr; }, "progress not saved: No space left on device"},
        {"the data folder is a file", [&] { ASSERT_TRUE(writeBytes(data(), "a file")); },
         [&] { QFile::remove(data()); }, "progress not saved: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The path may hold a plain file or a folder from before; each of the two calls removes
        // one kind.
        QFile::remove(data());
        QDir(data()).removeRecursively();
        m_written.clear();
        auto store = makeStore();
        row.breakIt();
        LogCapture log;
        store->setProgress(practised(1));
        m_scheduler.advance(1);
        EXPECT_TRUE(store->savingFails());
        EXPECT_EQ(m_scheduler.pending(), 0U) << "no retry of its own";
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().startsWith(row.logged))
            << log.lines().front().toStdString();

        row.mendIt();
        // A failed write leaves the change marked as unsaved, so flush() has something to write
        // although the record did not change again.
        store->flush();
        EXPECT_FALSE(store->savingFails());
        EXPECT_EQ(readBytes(file()), encoded(practised(1)));
        // The failed attempt is not counted.
        EXPECT_EQ(store->writes(), 1);
    }
}

TEST_F(ProgressStoreTest, ANumberThatJsonCannotHoldIsNotWritten) {
    LearnProgress broken = practised(1);
    // JSON has no infinity, and nlohmann::json would put null in its place. encode() refuses the
    // whole record, so the number is not silently lost.
    broken.characters.begin()->second.attempts.front().wpm =
        std::numeric_limits<double>::infinity();
    EXPECT_FALSE(ProgressStore::encode(broken).has_value());

    auto store = makeStore();
    LogCapture log;
    store->setProgress(broken);
    store->flush();
    EXPECT_TRUE(store->savingFails());
    EXPECT_EQ(log.lines(), QStringList{"progress not saved: a stored number is not finite"});
    // The refusal comes before the disk is touched, so no partial file is left.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST(ProgressStoreLive, WritesThroughTheEventLoop) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Given just a folder, the store uses its own scheduler, writers and clock; the tests above
    // replace all of these.
    ProgressStore store(dir.path());
    store.setProgress(practised(2));
    // The bytes are read as soon as the file exists, which relies on the writer putting it in
    // place whole.
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(store.filePath()); }));
    EXPECT_EQ(readBytes(store.filePath()), encoded(practised(2)));
}

} // namespace
} // namespace kestrune
