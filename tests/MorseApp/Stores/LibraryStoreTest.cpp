/*
 * Runs a library store that keeps one JSON file per item against a real temporary folder, with
 * time supplied by a fake clock. A typical test puts files in place, builds the store so that it
 * loads them, changes it through save, rename, deleteItem or undoDelete, and then compares the
 * listed items, the log and the bytes on disk. A change waits in memory until the scheduler is
 * advanced past a short quiet period or flush is called, so checks of written bytes follow one of
 * the two. Deleting and undoing move files at once. The fixture's clock drives both the write
 * delay and the times the store stamps, which lets tests state exact times and file names.
 */
#include "MorseApp/Stores/LibraryStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"
#include "Support/LibraryItemPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::LogCapture;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// The first letters fix the text order A, B, C, which the tests rely on when items created at the
// same second are ordered by identifier.
const QUuid idA = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
const QUuid idB = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));
const QUuid idC = QUuid::fromString(QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003"));

// QUuid prints its hex digits in lower case, while the store names the files it writes in upper
// case, so both file paths and expected log lines are built through this.
QString upper(QUuid id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The text doubles as the name expected in SaveInsertsReplacesAndRefuses when a name cleans to
// nothing, so changing it here changes that test's result.
LibraryItem makeItem(QUuid id, const QString& name, QDateTime created,
                     LibrarySource source = LibrarySource::typed) {
    return LibraryItem(id, LibraryKind::message, source, name, QStringLiteral("HELLO WORLD"),
                       created, std::nullopt, SessionTape(), std::nullopt);
}

QByteArray fileOf(const nlohmann::json& json) {
    return QByteArray::fromStdString(json.dump(2));
}

// Keeps the order of the items, so comparing the result with a list checks the sorting as well as
// the membership.
std::vector<QUuid> idsOf(const std::vector<LibraryItem>& items) {
    std::vector<QUuid> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// A store over a real temporary folder, on virtual time. Writes go through the real atomic
// writer unless a test makes some of them fail.
class LibraryStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString data() const { return m_dir.path(); }
    // The fixture never creates this folder itself, because one test checks that loading leaves it
    // absent.
    QString library() const { return m_dir.filePath(QStringLiteral("Library")); }
    QString pathOf(QUuid id) const { return library() + '/' + upper(id) + ".json"; }
    QString fallbackTrash() const { return m_dir.filePath(QStringLiteral("Trash")); }

    // Both lambdas capture the fixture, so a store must not outlive it; tests hold theirs in a
    // local variable. The writer looks at m_failing on each call, which lets a test make writes
    // fail, or work again, while the same store is in use.
    std::unique_ptr<LibraryStore> makeStore() {
        FileWriter writer = [this](const QByteArray& bytes, const QString& path) {
            // The refusal comes before the disk is touched, so the old file keeps its bytes.
            // ENOSPC is what yields the "No space left on device" text one test expects in the
            // log.
            if (m_failing && m_failing(path)) {
                return std::expected<void, FileError>(
                    std::unexpected(FileError{FileErrorKind::system, ENOSPC}));
            }
            auto written = AtomicFile::write(bytes, path);
            if (written) {
                // Recorded only after success, so the size of m_written counts finished writes and
                // a refused one leaves no trace.
                m_written.push_back({m_clock.now(), QFileInfo(path).fileName()});
            }
            return written;
        };
        // The wall clock is the start time plus the virtual seconds in milliseconds: after
        // advancing by 2.0 the store sees 12:00:02.
        return std::make_unique<LibraryStore>(
            data(), LibraryStore::trash(fallbackTrash()), m_scheduler.scheduler(),
            std::move(writer), [this] { return m_start.addMSecs(qint64(m_clock.now() * 1000)); });
    }

    // The file name comes from id and the content from item, and the two may differ. An ASSERT in
    // a helper returns from the helper alone, so the calling test carries on after a failure here.
    void writeItemFile(QUuid id, const LibraryItem& item) {
        ASSERT_TRUE(writeBytes(pathOf(id), LibraryStore::encode(item)));
    }

    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    // Holds on to m_clock, so it has to stay declared after it: members are initialised in order
    // of declaration.
    test::FakeScheduler m_scheduler{m_clock};
    // Noon UTC on a fixed day makes the names of kept copies predictable: a copy made before the
    // clock is advanced carries 20240601-120000.
    QDateTime m_start = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
    // Empty means that no write is refused; otherwise it gets the full path and returns true for a
    // write that is to fail.
    std::function<bool(const QString&)> m_failing;
    std::vector<std::pair<double, QString>> m_written; // virtual time, file name
};

// ---- Reading one file

TEST(LibraryStoreReadTest, OutcomeOfEachKindOfFile) {
    // The item and its JSON are the base for the other rows, so a damaged variant differs from the
    // good file in one known place.
    const LibraryItem item = makeItem(idA, "Hi", at(1'700'000'000));
    nlohmann::json good = item.toJson();
    nlohmann::json wrongKind = good;
    // A number where text belongs spoils this field alone. The row still expects the same item, so
    // an unreadable kind has to read as message, with "kind" reported as the piece that failed.
    wrongKind["kind"] = 7;
    struct Row {
        const char* what;
        QByteArray bytes;
        LibraryStore::Read expected;
    };
    // The version decides first. The JSON parser keeps 1.0 as a float and true as a boolean, so
    // neither counts as a version, while 0 and -3 are whole numbers and are named in the reason. A
    // later version yields just a summary: its name is left uncleaned, spaces included, and a name
    // of the wrong type becomes nullopt. 2024-01-02T03:04:05Z is 1'704'164'645 seconds since the
    // epoch.
    const std::vector<Row> rows = {
        {"a whole item", fileOf(good), LibraryStore::Read::makeItem(item, {})},
        {"a damaged field", fileOf(wrongKind), LibraryStore::Read::makeItem(item, {"kind"})},
        {"a later version",
         fileOf({{"version", 2}, {"name", "  Hi "}, {"created", "2024-01-02T03:04:05Z"}}),
         LibraryStore::Read::makeNewer(2, QStringLiteral("  Hi "), at(1'704'164'645))},
        {"a later version without summary", fileOf({{"version", 9}, {"name", 3}}),
         LibraryStore::Read::makeNewer(9, std::nullopt, std::nullopt)},
        {"version 0", fileOf({{"version", 0}}),
         LibraryStore::Read::makeCorrupt("unknown version 0")},
        {"version -3", fileOf({{"version", -3}}),
         LibraryStore::Read::makeCorrupt("unknown version -3")},
        {"version 1.0", "{\"version\": 1.0}", LibraryStore::Read::makeCorrupt("no version")},
        {"version true", "{\"version\": true}", LibraryStore::Read::makeCorrupt("no version")},
        {"version text", "{\"version\": \"1\"}", LibraryStore::Read::makeCorrupt("no version")},
        {"no version", "{\"name\": \"x\"}", LibraryStore::Read::makeCorrupt("no version")},
        {"an array", "[1, 2]", LibraryStore::Read::makeCorrupt("not a JSON object")},
        {"empty", "", LibraryStore::Read::makeCorrupt("not a JSON object")},
        {"cut short", fileOf(good).left(40), LibraryStore::Read::makeCorrupt("not a JSON object")},
        {"nested far deeper than any item", test::nestedFar("tape"),
         LibraryStore::Read::makeCorrupt("not a JSON object")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LibraryStore::Read read = LibraryStore::read(row.bytes);
        if (read.item) {
            read.item->id = idA; // the store takes the identifier from the file's name
        }
        EXPECT_EQ(read, row.expected);
    }
}

// ---- Loading the folder

TEST_F(LibraryStoreTest, AMissingLibraryIsEmptyAndNotCreated) {
    // Capturing starts before the store is built, because the lines of interest would be logged
    // while it loads.
    LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(store->newer().empty());
    EXPECT_FALSE(QFileInfo::exists(library()));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Each name departs from a plain identifier plus ".json" in one way, such as the extension's case,
// braces, a space or lost dashes; the "../" one lands in the data folder, outside the library.
TEST_F(LibraryStoreTest, OnlyPlainIdentifierNamesAreRead) {
    // The content is a whole, valid item, so nothing but the name can keep a file from being
    // listed.
    const QByteArray bytes = LibraryStore::encode(makeItem(idA, "A", at(100)));
    const QStringList ignored = {"notes.txt",
                                 upper(idA) + ".JSON",
                                 "draft.json",
                                 "{" + upper(idA) + "}.json",
                                 upper(idA) + " .json",
                                 upper(idA).remove('-') + ".json",
                                 "../" + upper(idA) + ".json"};
    for (const QString& name : ignored) {
        ASSERT_TRUE(writeBytes(library() + '/' + name, bytes)) << name.toStdString();
    }
    // The library may hold a Trash folder of deleted items, so loading must not descend into it or
    // they would come back.
    ASSERT_TRUE(QDir().mkpath(library() + "/Trash"));
    ASSERT_TRUE(writeBytes(library() + "/Trash/" + upper(idB) + ".json", bytes));
    const QStringList before = namesIn(library());
    LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(log.lines().isEmpty());
    // Equal names before and after show that ignored files are not set aside as .bak either,
    // unlike files with a proper name and damaged content.
    EXPECT_EQ(namesIn(library()), before);
}

TEST_F(LibraryStoreTest, ListsByNewestCreatedThenIdentifierTextAndTakesTheFileNamesId) {
    writeItemFile(idC, makeItem(idC, "C", at(100)));
    writeItemFile(idB, makeItem(idB, "B", at(200)));
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    // The "id" inside says B; the file's name says a fourth identifier.
    const QUuid idD = QUuid::fromString(QStringLiteral("dddddddd-0000-4000-8000-000000000004"));
    ASSERT_TRUE(writeBytes(library() + "/dddddddd-0000-4000-8000-000000000004.json",
                           LibraryStore::encode(makeItem(idB, "D", at(50)))));
    auto store = makeStore();
    // B comes first with 200, A and C tie at 100 and fall back to identifier text, and the fourth
    // comes last with 50. Its lower-case file name is accepted too.
    EXPECT_EQ(idsOf(store->items()), (std::vector<QUuid>{idB, idA, idC, idD}));
    EXPECT_EQ(store->items()[3].name, "D");
}

TEST_F(LibraryStoreTest, LaterVersionsAreListedLatestFirstAndNeverWritten) {
    ASSERT_TRUE(
        writeBytes(pathOf(idA),
                   fileOf({{"version", 2}, {"name", "Old"}, {"created", "2020-01-01T00:00:00Z"}})));
    ASSERT_TRUE(writeBytes(pathOf(idB), fileOf({{"version", 3}, {"name", "Undated"}})));
    ASSERT_TRUE(
        writeBytes(pathOf(idC),
                   fileOf({{"version", 2}, {"name", "Hi"}, {"created", "2024-01-02T03:04:05Z"}})));
    const QByteArray before = readBytes(pathOf(idC));
    LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    // The order goes by created, not by version: C is from 2024, A from 2020, and B has no date
    // and so comes last although its version is the highest.
    EXPECT_EQ(store->newer(), (std::vector<QUuid>{idC, idA, idB}));
    ASSERT_TRUE(store->newerSummary(idC));
    EXPECT_EQ(store->newerSummary(idC)->name, QStringLiteral("Hi"));
    EXPECT_EQ(store->newerSummary(idC)->created, at(1'704'164'645));
    EXPECT_FALSE(store->newerSummary(QUuid::createUuid()));
    EXPECT_TRUE(
        log.lines().contains(upper(idC) + ".json is from version 2: listed, never written"));

    log.clear();
    // The identifier belongs to a later-version file, so the save is refused outright: it leaves a
    // log line, no listed item and no pending write.
    store->save(makeItem(idC, "Mine", at(5)));
    store->flush();
    // One second is well past the quiet period, so a write that had been scheduled by mistake
    // would have happened before the bytes are compared.
    m_scheduler.advance(1);
    EXPECT_EQ(log.lines(),
              QStringList{"not saved: " + upper(idC) + " is a file this version never writes"});
    EXPECT_EQ(readBytes(pathOf(idC)), before);
    EXPECT_TRUE(store->items().empty());
}

TEST_F(LibraryStoreTest, AFolderOfManyFilesIsTakenInWhole) {
    // Files are read and parsed side by side on other threads: many files, with damaged and
    // later-version files among them, lose and mix up nothing, and the log follows the names.
    constexpr int count = 203;
    std::vector<QUuid> listed;
    std::vector<QUuid> damaged;
    std::vector<QUuid> later;
    // Of the 203 files, 7 are cut short (k = 7, 36, ... 181), 7 are of a later version (k = 11,
    // 42, ... 197) and 189 are whole items. The two remainders never meet in this range.
    for (int k = 0; k < count; ++k) {
        // k + 1 is written as eight hex digits padded with zeros, so k = 15 gives 00000010 and the
        // text order of the names equals the order of k.
        const QUuid id = QUuid::fromString(
            QStringLiteral("%1-0000-4000-8000-000000000000").arg(k + 1, 8, 16, QChar(u'0')));
        if (k % 29 == 7) {
            ASSERT_TRUE(writeBytes(pathOf(id), "{\"version\": 1, \"name\": "));
            damaged.push_back(id);
        } else if (k % 31 == 11) {
            ASSERT_TRUE(writeBytes(pathOf(id), fileOf({{"version", 2}, {"name", "Later"}})));
            later.push_back(id);
        } else {
            // The name and the creation second carry the same k, so an item that got another
            // file's name or date shows up in the loop below.
            writeItemFile(id, makeItem(id, QStringLiteral("Item %1").arg(k), at(k)));
            listed.push_back(id);
        }
    }
    LogCapture log;
    auto store = makeStore();
    // The items were made with rising creation times, and the store lists them the other way
    // round.
    std::reverse(listed.begin(), listed.end()); // newest first
    EXPECT_EQ(idsOf(store->items()), listed);
    for (const LibraryItem& item : store->items()) {
        EXPECT_EQ(item.name, QStringLiteral("Item %1").arg(item.created.toSecsSinceEpoch()));
    }
    // None of these files has a date, so the identifier text alone decides their order in the
    // store.
    std::sort(later.begin(), later.end(), [](QUuid a, QUuid b) { return upper(a) < upper(b); });
    EXPECT_EQ(store->newer(), later);
    for (const QUuid& id : damaged) {
        EXPECT_FALSE(QFileInfo::exists(pathOf(id)));
        // Damaged files are moved, not deleted: the original path is free afterwards and the
        // content lives on under .bak.
        EXPECT_TRUE(QFileInfo::exists(pathOf(id) + ".bak"));
    }
    // One line for each damaged or later-version file and none for a good one.
    EXPECT_EQ(log.lines().size(), static_cast<qsizetype>(damaged.size() + later.size()));
    QStringList logged;
    for (const QString& line : log.lines()) {
        // An identifier without braces is 36 characters long and starts each of these lines, so
        // this cuts out the part whose order is checked.
        logged.append(line.left(36));
    }
    EXPECT_TRUE(std::is_sorted(logged.begin(), logged.end())) << logged.join(' ').toStdString();
}

TEST_F(LibraryStoreTest, UnreadableFilesAreSetAsideUnderAFreeName) {
    struct Row {
        const char* what;
        std::map<QString, QByteArray> existing; // beside the damaged file, before loading
        std::map<QString, QByteArray> after;    // the set-aside names afterwards
    };
    const QByteArray damaged = "{\"version\": 0}";
    const QString name = upper(idA) + ".json";
    // The first free name is taken in the order .bak, .2.bak, .3.bak, and a file already there is
    // not overwritten. When an earlier copy already has the same bytes, as in the last row, no
    // second copy is made and the damaged file simply goes away.
    const std::vector<Row> rows = {
        {"free name", {}, {{name + ".bak", damaged}}},
        {"taken with other bytes",
         {{name + ".bak", "other"}},
         {{name + ".bak", "other"}, {name + ".2.bak", damaged}}},
        {"taken twice",
         {{name + ".bak", "other"}, {name + ".2.bak", "more"}},
         {{name + ".bak", "other"}, {name + ".2.bak", "more"}, {name + ".3.bak", damaged}}},
        {"same bytes already aside", {{name + ".bak", damaged}}, {{name + ".bak", damaged}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one fixture folder, so names left by the row before would otherwise count
        // as taken.
        QDir(library()).removeRecursively();
        ASSERT_TRUE(writeBytes(pathOf(idA), damaged));
        for (const auto& [file, bytes] : row.existing) {
            ASSERT_TRUE(writeBytes(library() + '/' + file, bytes));
        }
        LogCapture log;
        auto store = makeStore();
        EXPECT_TRUE(store->items().empty());
        EXPECT_FALSE(QFileInfo::exists(pathOf(idA)));
        std::map<QString, QByteArray> after;
        for (const QString& file : namesIn(library())) {
            after[file] = readBytes(library() + '/' + file);
        }
        EXPECT_EQ(after, row.after);
        // The message names .bak in all the rows, also in those where the file ended up under a
        // counted name.
        EXPECT_EQ(log.lines(), QStringList{name + " unreadable (unknown version 0): moved to "
                                                  ".bak, left out"});
        // Its identifier stays refused for the whole launch.
        store->save(makeItem(idA, "New", at(1)));
        store->flush();
        EXPECT_FALSE(QFileInfo::exists(pathOf(idA)));
    }
}

TEST_F(LibraryStoreTest, AFileThatCannotBeReadIsLeftAloneAndNeverWritten) {
    // A folder where the file should be cannot be read, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(pathOf(idA)));
    // The inner file shows that the folder was neither emptied nor replaced by the refused save.
    ASSERT_TRUE(writeBytes(pathOf(idA) + "/inside", "keep"));
    LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    // Fatal on purpose: the next line indexes the list, which must hold an entry.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(upper(idA) + ".json cannot be read: "));
    store->save(makeItem(idA, "New", at(1)));
    store->flush();
    EXPECT_TRUE(QFileInfo(pathOf(idA)).isDir());
    EXPECT_EQ(readBytes(pathOf(idA) + "/inside"), "keep");
}

TEST_F(LibraryStoreTest, APermissionDeniedFileIsLeftAloneAndNeverWritten) {
    // Root can read a file whatever its mode bits say, so the check means something only once that
    // power is given up; otherwise the test is skipped.
    test::OrdinaryPermissions ordinary;
    if (!ordinary.active()) {
        GTEST_SKIP() << "cannot give up file capabilities";
    }
    ASSERT_TRUE(writeBytes(pathOf(idA), "{\"version\": 1, \"name\": \"secret\"}"));
    test::ChmodScope locked(pathOf(idA), {});
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    store->save(makeItem(idA, "New", at(1)));
    store->flush();
    // No .bak has appeared: a file that cannot be opened is not treated as damaged, since nothing
    // is known about its content.
    EXPECT_EQ(namesIn(library()), QStringList{upper(idA) + ".json"});
    // The owner's access has to be restored before the test itself can read the bytes.
    QFile::setPermissions(pathOf(idA), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readBytes(pathOf(idA)), "{\"version\": 1, \"name\": \"secret\"}");
}

TEST_F(LibraryStoreTest, CaseVariantsOfOneIdentifierNeverShareAnItem) {
    const QString lower = library() + '/' + idA.toString(QUuid::WithoutBraces).toLower() + ".json";
    writeItemFile(idA, makeItem(idA, "Upper", at(100)));
    // Both files can exist only where the file system tells case apart. The lower-case one is
    // dated later, so the choice of the other is shown to follow the name and not the date;
    // capital letters sort before small ones.
    ASSERT_TRUE(writeBytes(lower, LibraryStore::encode(makeItem(idA, "Lower", at(200)))));
    const QByteArray lowerBytes = readBytes(lower);
    LogCapture log;
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].name, "Upper"); // the first name in text order
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("left untouched"));

    store->rename(idA, "Renamed");
    store->flush();
    // Rename and delete act on the path the listed item was loaded from, and the lower-case file
    // keeps its bytes through both.
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "Renamed");
    EXPECT_EQ(readBytes(lower), lowerBytes);
    ASSERT_TRUE(store->deleteItem(idA));
    EXPECT_EQ(readBytes(lower), lowerBytes);
}

TEST_F(LibraryStoreTest, APartlyReadFileIsLoggedAndKeptBeforeItsFirstWrite) {
    nlohmann::json json = makeItem(idA, "Partial", at(100)).toJson();
    // This and the next six assignments each spoil one piece, the wpm inside timing among them,
    // which gives the count of 7 in the log line.
    json["kind"] = 1;
    json["source"] = "radio";
    json["created"] = "yesterday";
    json["modified"] = false;
    json["timing"] = {{"wpm", 0}};
    json["name"] = 5;
    json["id"] = "not an id";
    const QByteArray original = fileOf(json);
    ASSERT_TRUE(writeBytes(pathOf(idA), original));
    LogCapture log;
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 1u);
    // The unreadable "id" does no harm to the item's identity, because that comes from the file's
    // name.
    EXPECT_EQ(store->items()[0].id, idA);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(upper(idA) + ".json: 7 pieces did not read ("))
        << log.lines()[0].toStdString();
    // Four separators for seven pieces: the list in the brackets is cut short.
    EXPECT_EQ(log.lines()[0].count(", "), 4) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].endsWith("); kept aside before its next save"));

    store->rename(idA, "Whole");
    store->flush();
    // The clock has not been advanced, so the stamp is the start time exactly. The copy holds the
    // bytes as they were found, including the pieces the store could not read and would lose by
    // writing the item.
    const QString kept = upper(idA) + ".json.20240601-120000.bak";
    EXPECT_EQ(namesIn(library()), (QStringList{upper(idA) + ".json", kept}));
    EXPECT_EQ(readBytes(library() + '/' + kept), original);
    // Later writes in the same launch make no further copy.
    store->rename(idA, "Again");
    store->flush();
    EXPECT_EQ(namesIn(library()).size(), 2);
}

// ---- Saving

TEST_F(LibraryStoreTest, SaveInsertsReplacesAndRefuses) {
    auto store = makeStore();
    int published = 0;
    const Subscription following =
        store->followItems([&](const std::vector<LibraryItem>&) { ++published; });
    // A new follower is called immediately with the current list, so the counter is reset before
    // the changes are counted.
    EXPECT_EQ(published, 1) << "heard at once";
    published = 0;
    LogCapture log;
    store->save(makeItem(idB, "Second", at(100)));
    store->save(makeItem(idA, "Same time", at(100)));
    store->save(makeItem(idC, "Newest", at(300)));
    // C leads with 300; A and B share 100 and are ordered by identifier, although B was saved
    // first.
    EXPECT_EQ(idsOf(store->items()), (std::vector<QUuid>{idC, idA, idB}));
    // A replacement is not checked against the retired sources; a new item is.
    store->save(makeItem(idA, "Replaced", at(400), LibrarySource::microphone));
    const QUuid idD = QUuid::createUuid();
    store->save(makeItem(idD, "Old source", at(1), LibrarySource::thisMac));
    // Replacing A also moved its creation time to 400 and so its place to the front. The refused
    // item is absent.
    EXPECT_EQ(idsOf(store->items()), (std::vector<QUuid>{idA, idC, idB}));
    EXPECT_EQ(store->items()[0].name, "Replaced");
    EXPECT_EQ(log.lines(), QStringList{"not saved: the thisMac source was retired"});
    // Three inserts and one replacement make four; the refused save announces nothing.
    EXPECT_EQ(published, 4);

    // A name that cleans to nothing takes the default name; `modified` is the caller's.
    LibraryItem blank = makeItem(idB, "x", at(100));
    blank.name = "   ";
    blank.modified = at(12345);
    store->save(blank);
    // Of the three items B is now the oldest, with 100, and so has index 2. Its name is taken from
    // the item's text.
    EXPECT_EQ(store->items()[2].name, "HELLO WORLD");
    EXPECT_EQ(store->items()[2].modified, at(12345));
    store->flush();
    // The file must read back as the listed item, so the default name and the caller's modified
    // time are what was written.
    EXPECT_EQ(*LibraryStore::read(readBytes(pathOf(idB))).item, store->items()[2]);
}

TEST_F(LibraryStoreTest, EachListIsAnnouncedOnlyWhenItChanges) {
    ASSERT_TRUE(writeBytes(pathOf(idC), fileOf({{"version", 2}, {"name", "Later"}})));
    auto store = makeStore();
    // The later-version file is there so that changes to ordinary items can be shown to leave its
    // list alone, and the reverse.
    ASSERT_EQ(store->newer(), std::vector<QUuid>{idC});
    int items = 0;
    int newer = 0;
    const Subscription followingItems =
        store->followItems([&](const std::vector<LibraryItem>&) { ++items; });
    const Subscription followingNewer =
        store->followNewer([&](const std::vector<QUuid>&) { ++newer; });
    EXPECT_EQ(items, 1) << "heard at once";
    EXPECT_EQ(newer, 1) << "heard at once";
    items = 0;
    newer = 0;

    store->save(makeItem(idA, "One", at(100)));
    store->save(makeItem(idA, "One", at(100))); // equal: still written, not announced
    // The name is already "One", so the list stays equal and the count remains at the one call
    // from the first save.
    store->rename(idA, QStringLiteral("One"));
    EXPECT_EQ(items, 1);
    store->save(makeItem(idA, "Two", at(100)));
    EXPECT_EQ(items, 2);
    EXPECT_EQ(newer, 0);

    ASSERT_TRUE(store->deleteItem(idA));
    EXPECT_EQ(items, 3);
    EXPECT_EQ(newer, 0);
    // Deleting a later-version file goes through the same call as an item, but only the followers
    // of the other list hear of it.
    ASSERT_TRUE(store->deleteItem(idC));
    EXPECT_EQ(items, 3);
    EXPECT_EQ(newer, 1);
}

TEST_F(LibraryStoreTest, ChangesCloserThanTheQuietPeriodMakeOneWrite) {
    auto store = makeStore();
    // The saves fall at 0, 0.1 and 0.2 s of virtual time, each within the 0.3 s wait of the one
    // before.
    for (int i = 0; i < 3; ++i) {
        store->save(makeItem(idA, QStringLiteral("Take %1").arg(i), at(100)));
        m_scheduler.advance(0.1);
    }
    // The clock now stands at 0.3 s, when the first save alone would have been due. Nothing
    // written yet shows that each save starts the wait again.
    EXPECT_TRUE(m_written.empty());
    m_scheduler.advance(1.0);
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_NEAR(m_written[0].first, 0.5, 1e-9); // 0.3 s after the third save, at 0.2 s
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "Take 2");
}

TEST_F(LibraryStoreTest, FlushWritesAtOnceAndOnlyWhatChanged) {
    // This goes straight to disk and not through the store's writer, so it does not count in
    // m_written.
    writeItemFile(idB, makeItem(idB, "Untouched", at(50)));
    auto store = makeStore();
    store->flush();
    EXPECT_TRUE(m_written.empty());
    store->save(makeItem(idA, "A", at(100)));
    store->flush();
    EXPECT_EQ(m_written.size(), 1u);
    // Flush also drops the waiting timer; if it stayed, the same item could be written a second
    // time when the clock moves on.
    EXPECT_EQ(m_scheduler.pending(), 0u);
    m_scheduler.advance(1);
    EXPECT_EQ(m_written.size(), 1u);
}

TEST_F(LibraryStoreTest, AFailedWriteKeepsTheItemAndTheOldFileAndIsRetried) {
    writeItemFile(idB, makeItem(idB, "Old", at(50)));
    const QByteArray oldBytes = readBytes(pathOf(idB));
    auto store = makeStore();
    std::vector<bool> fails;
    const Subscription following =
        store->followSavingFails([&](bool value) { fails.push_back(value); });
    EXPECT_EQ(fails, std::vector<bool>{false}) << "heard at once";
    fails.clear();
    store->save(makeItem(idA, "A", at(100)));
    store->save(makeItem(idB, "New", at(50)));
    store->save(makeItem(idC, "C", at(100)));
    // Fails just the second of the three saved items, to show that one failure does not stop the
    // others from being written.
    m_failing = [&](const QString& path) { return path == pathOf(idB); };
    LogCapture log;
    store->flush();
    EXPECT_EQ(log.lines(), QStringList{"item not saved: No space left on device"});
    EXPECT_TRUE(store->savingFails());
    EXPECT_TRUE(QFileInfo::exists(pathOf(idA)));
    EXPECT_TRUE(QFileInfo::exists(pathOf(idC)));
    EXPECT_EQ(readBytes(pathOf(idB)), oldBytes);
    // B has the earliest creation time and is therefore last. The new name stays in memory
    // although the file still holds the old one.
    EXPECT_EQ(store->items().back().name, "New");
    // A pass with nothing new still retries what failed, and a pass that writes it clears the
    // flag.
    store->flush();
    // The second failed pass leaves the flag as it was, so followers have heard true a single
    // time.
    EXPECT_EQ(fails, std::vector<bool>{true});
    m_failing = nullptr;
    store->flush();
    EXPECT_FALSE(store->savingFails());
    EXPECT_EQ(fails, (std::vector<bool>{true, false}));
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idB))).item->name, "New");
}

TEST_F(LibraryStoreTest, AFolderThatRefusesWritesKeepsTheItemAndTheOldFile) {
    struct Row {
        const char* what;
        // Run after the store has loaded. An ASSERT inside it ends the lambda alone, not the test.
        std::function<void()> breakIt;
        bool needsOrdinaryPermissions;
        bool firstWritten; // only the second item's path is broken
    };
    // Each row runs on a fresh data folder; the last one really is read-only, which root can
    // see only once it gives up its file capabilities.
    const std::vector<Row> rows = {
        {"the item's path is a folder", [&] { ASSERT_TRUE(QDir().mkpath(pathOf(idB) + "/x")); },
         false, true},
        {"the data folder is a file",
         [&] {
             QDir(data()).removeRecursively();
             ASSERT_TRUE(writeBytes(data(), "not a folder"));
         },
         false, false},
        {"a read-only folder",
         [&] { QFile::setPermissions(library(), QFile::ReadOwner | QFile::ExeOwner); }, true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The row before may have left the data path as a file or as a folder. The first call
        // removes a file and the second a folder, and whichever does not apply has no effect.
        QFile::remove(data());
        QDir(data()).removeRecursively();
        writeItemFile(idA, makeItem(idA, "Old", at(50)));
        const QByteArray oldBytes = readBytes(pathOf(idA));
        auto store = makeStore();
        // Optional so that ordinary permissions are taken on for just the row that needs them and
        // can be given up before the clean-up below.
        std::optional<test::OrdinaryPermissions> ordinary;
        if (row.needsOrdinaryPermissions) {
            ordinary.emplace();
            if (!ordinary->active()) {
                continue;
            }
        }
        // Breaking things earlier would test something else: a folder already at B's path while
        // loading makes the store refuse that identifier instead of trying to write it.
        row.breakIt();
        LogCapture log;
        store->save(makeItem(idA, "New", at(50)));
        store->save(makeItem(idB, "Second", at(60)));
        store->flush();
        EXPECT_TRUE(store->savingFails());
        // B was created at 60 and A at 50, so both stay listed, newest first, although at least
        // one write failed.
        EXPECT_EQ(idsOf(store->items()), (std::vector<QUuid>{idB, idA}));
        EXPECT_EQ(store->items()[1].name, "New");
        EXPECT_FALSE(log.lines().isEmpty());
        for (const QString& line : log.lines()) {
            EXPECT_TRUE(line.startsWith("item not saved: ")) << line.toStdString();
        }
        ordinary.reset();
        QFile::setPermissions(library(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(data()).isDir()) {
            // The two sides must agree: where A was written its bytes differ from the old ones,
            // and where it was not they are the same. When the data path is a file there is no
            // item file to compare, hence the guard.
            EXPECT_EQ(readBytes(pathOf(idA)) == oldBytes, !row.firstWritten);
        }
        // Clears what each row put in the way, whichever it was, so the same store can finish its
        // pending writes on the next flush.
        QFile::remove(data());
        ASSERT_TRUE(QDir().mkpath(library()));
        QDir(pathOf(idB)).removeRecursively();
        store->flush();
        EXPECT_FALSE(store->savingFails());
        EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "New");
    }
}

// ---- Kept copies

class KeptCopiesTest : public LibraryStoreTest {
protected:
    // A partly read item file of idA, loaded.
    std::unique_ptr<LibraryStore> loadPartial() {
        nlohmann::json json = makeItem(idA, "Partial", at(100)).toJson();
        // One unreadable piece is enough to make the store keep the original aside before it first
        // writes the item.
        json["kind"] = 1;
        m_original = fileOf(json);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(writeBytes(pathOf(idA), m_original));
        return makeStore();
    }
    QString copy(const QString& suffix) const { return upper(idA) + ".json." + suffix; }

    // The exact bytes put on disk by loadPartial; a kept copy must equal them.
    QByteArray m_original;
};

TEST_F(KeptCopiesTest, StampedInUtcWhateverTheLocalZone) {
    const QByteArray savedZone = qgetenv("TZ");
    // At the fixed start of 12:00 UTC this zone reads 02:00 on 2 June, so a stamp in local time
    // would begin with 20240602.
    qputenv("TZ", "Pacific/Kiritimati"); // UTC+14, so a local stamp shows another day
    // Makes the C library take up the changed variable, and is needed again after it is restored.
    tzset();
    auto store = loadPartial();
    store->rename(idA, "Whole");
    store->flush();
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again instead of being set to nothing.
    if (savedZone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedZone);
    }
    tzset();
    EXPECT_TRUE(QFileInfo::exists(library() + '/' + copy("20240601-120000.bak")))
        << namesIn(library()).join(' ').toStdString();
}

TEST_F(KeptCopiesTest, ATakenNameGetsTheNextCounter) {
    // The plain name counts as the first and -2 as the second, so with both taken the copy goes to
    // -3.
    ASSERT_TRUE(writeBytes(library() + '/' + copy("20240601-120000.bak"), "1"));
    ASSERT_TRUE(writeBytes(library() + '/' + copy("20240601-120000-2.bak"), "2"));
    auto store = loadPartial();
    store->rename(idA, "Whole");
    store->flush();
    EXPECT_EQ(readBytes(library() + '/' + copy("20240601-120000-3.bak")), m_original);
}

TEST_F(KeptCopiesTest, PruningKeepsTheNewestFiveOfThisFileOnly) {
    struct Row {
        const char* what;
        QStringList existing; // kept copies of idA before the write
        QStringList removed;
    };
    // Five copies may remain, the new one included. With four old ones nothing goes; with five,
    // the oldest does. In the third row six old and one new make seven, so two go: the one without
    // a counter, then -2. There -10 stays, so counters compare as numbers, not as text. In the
    // last row four names are real copies and the look-alikes are neither counted nor removed.
    const std::vector<Row> rows = {
        {"four old copies",
         {"20240101-000000.bak", "20240102-000000.bak", "20240103-000000.bak",
          "20240104-000000.bak"},
         {}},
        {"five old copies",
         {"20240101-000000.bak", "20240102-000000.bak", "20240103-000000.bak",
          "20240104-000000.bak", "20240105-000000.bak"},
         {"20240101-000000.bak"}},
        {"no counter sorts before counter 2",
         {"20240101-000000-2.bak", "20240101-000000.bak", "20240101-000000-10.bak",
          "20240102-000000.bak", "20240103-000000.bak", "20240104-000000.bak"},
         {"20240101-000000.bak", "20240101-000000-2.bak"}},
        // Copies stamped later than the clock (a clock set back): the copy just written sorts
        // first but is never the one removed.
        {"copies from the future",
         {"20300101-000000.bak", "20300102-000000.bak", "20300103-000000.bak",
          "20300104-000000.bak", "20300105-000000.bak"},
         {"20300101-000000.bak"}},
        {"names that only look alike",
         {"20240101-000000.bak", "20240102-000000.bak", "20240103-000000.bak",
          "20240104-000000.bak", "2024010-000000.bak", "older.bak", "20240101-000000.bak.tmp",
          "20240101-0000001.bak"},
         {}},
    };
    // Its stamp is older than all the others, yet it has to survive, because it belongs to another
    // item's file.
    const QString other = upper(idB) + ".json.20000101-000000.bak";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(library()).removeRecursively();
        for (const QString& name : row.existing) {
            ASSERT_TRUE(writeBytes(library() + '/' + copy(name), "old"));
        }
        ASSERT_TRUE(writeBytes(library() + '/' + other, "other"));
        auto store = loadPartial();
        store->rename(idA, "Whole");
        store->flush();
        QStringList expected = {upper(idA) + ".json", copy("20240601-120000.bak"), other};
        for (const QString& name : row.existing) {
            if (!row.removed.contains(name)) {
                expected.append(copy(name));
            }
        }
        // The comparison depends on order, and the expected names were gathered in the order of
        // the row.
        expected.sort();
        EXPECT_EQ(namesIn(library()), expected);
        EXPECT_EQ(readBytes(library() + '/' + copy("20240601-120000.bak")), m_original);
    }
}

TEST_F(KeptCopiesTest, WhenTheCopyCannotBeWrittenNeitherIsTheItem) {
    auto store = loadPartial();
    // Only the copy is refused; writing the item itself would succeed. The unchanged item file
    // therefore shows that the store holds the item back until its original is kept, as otherwise
    // the unread pieces would be lost.
    m_failing = [](const QString& path) { return path.endsWith(".bak"); };
    store->rename(idA, "Whole");
    store->flush();
    EXPECT_TRUE(store->savingFails());
    EXPECT_EQ(readBytes(pathOf(idA)), m_original);
    m_failing = nullptr;
    // The item and its copy are both still owed, so a flush with no new change makes up for both.
    store->flush();
    EXPECT_FALSE(store->savingFails());
    EXPECT_EQ(readBytes(library() + '/' + copy("20240601-120000.bak")), m_original);
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "Whole");
}

// ---- Rename

TEST_F(LibraryStoreTest, RenameCleansAndDatesTheChange) {
    struct Row {
        const char* what;
        QString name;
        QString expected;
        bool writes;
    };
    const QString huge = QString(500, 'x');
    // A name is trimmed and cut to LibraryItem::nameLimit before it is compared with the present
    // one. If nothing is left or the result is the same, the rename has no effect: no write and no
    // new modified time.
    const std::vector<Row> rows = {
        {"spaces only", "   \t ", "Start", false},
        {"empty", "", "Start", false},
        {"unchanged after cleaning", "  Start  ", "Start", false},
        {"a new name", " New name ", "New name", true},
        {"a huge name", huge, QString(LibraryItem::nameLimit, 'x'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(library()).removeRecursively();
        writeItemFile(idA, makeItem(idA, "Start", at(100)));
        writeItemFile(idB, makeItem(idB, "Later", at(200)));
        auto store = makeStore();
        m_written.clear();
        // Moves the clock off the start time, so that a modified time taken from the clock can be
        // told from a fixed one. The clock runs on through the rows, which makes renamedAt 2, 5,
        // 8, 11 and 14.
        m_scheduler.advance(2.0);
        const double renamedAt = m_clock.now();
        store->rename(idA, row.name);
        // An unknown identifier is passed over: the list, the file and the count of writes below
        // stay as the first rename left them.
        store->rename(QUuid::createUuid(), "Nobody");
        m_scheduler.advance(1.0);
        // Renaming touches modified but not created, so the item keeps its place behind B.
        EXPECT_EQ(idsOf(store->items()), (std::vector<QUuid>{idB, idA}));
        EXPECT_EQ(store->items()[1].name, row.expected);
        const auto onDisk = LibraryStore::read(readBytes(pathOf(idA))).item;
        EXPECT_EQ(onDisk->name, row.expected);
        if (row.writes) {
            ASSERT_EQ(m_written.size(), 1u);
            // The fourth row renames at 11 s, so its file is written at 11.3 s and its modified
            // time is 12:00:11.
            EXPECT_NEAR(m_written[0].first, renamedAt + LibraryStore::debounce, 1e-9);
            EXPECT_EQ(store->items()[1].modified,
                      m_start.addMSecs(qint64(renamedAt * 1000)).toUTC());
        } else {
            EXPECT_TRUE(m_written.empty());
            EXPECT_EQ(store->items()[1].modified, at(100));
        }
    }
}

// ---- Delete and undo

TEST_F(LibraryStoreTest, DeleteAndUndoOfAWrittenItem) {
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    const QByteArray bytes = readBytes(pathOf(idA));
    auto store = makeStore();
    // An identifier the store does not know deletes nothing and also leaves no offer to undo.
    EXPECT_FALSE(store->deleteItem(QUuid::createUuid()));
    EXPECT_FALSE(store->canUndoDelete());
    ASSERT_TRUE(store->deleteItem(idA));
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(QFileInfo::exists(pathOf(idA)));
    // The file is moved with its bytes unchanged, at once and without waiting for the scheduler.
    EXPECT_EQ(readBytes(fallbackTrash() + '/' + upper(idA) + ".json"), bytes);
    EXPECT_TRUE(store->canUndoDelete());
    ASSERT_TRUE(store->undoDelete());
    EXPECT_FALSE(store->canUndoDelete());
    EXPECT_FALSE(store->undoDelete());
    EXPECT_EQ(readBytes(pathOf(idA)), bytes);
    EXPECT_TRUE(namesIn(fallbackTrash()).isEmpty());
    m_scheduler.advance(1);
    // The file that came back already matches the item, so undo schedules no write.
    EXPECT_TRUE(m_written.empty());
    EXPECT_EQ(idsOf(store->items()), std::vector<QUuid>{idA});
}

TEST_F(LibraryStoreTest, DeleteOfAnItemNotYetWrittenLeavesNoFileAnywhere) {
    auto store = makeStore();
    store->save(makeItem(idA, "A", at(100)));
    // Less than the quiet period, so the item exists in memory alone when it is deleted.
    m_scheduler.advance(0.1);
    ASSERT_TRUE(store->deleteItem(idA));
    m_scheduler.advance(1);
    // Deleting also cancels the pending write; otherwise the file would appear now, after its item
    // is gone.
    EXPECT_TRUE(m_written.empty());
    EXPECT_FALSE(QFileInfo::exists(library()));
    EXPECT_FALSE(QFileInfo::exists(fallbackTrash()));
    const double undoneAt = m_clock.now();
    ASSERT_TRUE(store->undoDelete());
    m_scheduler.advance(1);
    ASSERT_EQ(m_written.size(), 1u);
    // With no file to bring back, undo queues the item as a fresh change: undone at 1.1 s, written
    // at 1.4 s.
    EXPECT_NEAR(m_written[0].first, undoneAt + LibraryStore::debounce, 1e-9);
}

TEST_F(LibraryStoreTest, UndoOfARenamedItemBringsTheFileBackThenWritesTheNewName) {
    writeItemFile(idA, makeItem(idA, "Old", at(100)));
    auto store = makeStore();
    store->rename(idA, "New");
    ASSERT_TRUE(store->deleteItem(idA));
    // Delete does not write the pending rename first, so the trash receives the file as it last
    // stood on disk.
    EXPECT_EQ(
        LibraryStore::read(readBytes(fallbackTrash() + '/' + upper(idA) + ".json")).item->name,
        "Old");
    ASSERT_TRUE(store->undoDelete());
    // Undo works in two steps: the old file is moved back immediately, and the name held in memory
    // is written once the quiet period is over.
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "Old");
    m_scheduler.advance(1);
    EXPECT_EQ(LibraryStore::read(readBytes(pathOf(idA))).item->name, "New");
}

TEST_F(LibraryStoreTest, DeletingTheOnlyFailingItemClearsSavingFails) {
    auto store = makeStore();
    m_failing = [](const QString&) { return true; };
    store->save(makeItem(idA, "A", at(100)));
    store->flush();
    ASSERT_TRUE(store->savingFails());
    ASSERT_TRUE(store->deleteItem(idA));
    // The flag follows the items still waiting for a successful write, so it clears when the last
    // of them is deleted, without a write having succeeded.
    EXPECT_FALSE(store->savingFails());
}

TEST_F(LibraryStoreTest, DeleteAndUndoOfALaterVersionFile) {
    ASSERT_TRUE(
        writeBytes(pathOf(idA), fileOf({{"version", 2}, {"created", "2024-01-01T00:00:00Z"}})));
    ASSERT_TRUE(
        writeBytes(pathOf(idB), fileOf({{"version", 2}, {"created", "2023-01-01T00:00:00Z"}})));
    const QByteArray bytes = readBytes(pathOf(idA));
    auto store = makeStore();
    ASSERT_TRUE(store->deleteItem(idA));
    EXPECT_EQ(store->newer(), std::vector<QUuid>{idB});
    EXPECT_FALSE(QFileInfo::exists(pathOf(idA)));
    ASSERT_TRUE(store->undoDelete());
    // The restored file goes back to its place by date, 2024 before 2023.
    EXPECT_EQ(store->newer(), (std::vector<QUuid>{idA, idB}));
    EXPECT_EQ(readBytes(pathOf(idA)), bytes);
    // After delete and undo the identifier still belongs to a later-version file, so saving under
    // it is refused as before.
    store->save(makeItem(idA, "Mine", at(1)));
    store->flush();
    EXPECT_EQ(readBytes(pathOf(idA)), bytes);
}

TEST_F(LibraryStoreTest, OneLevelOfUndoThatSavingForgets) {
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    writeItemFile(idB, makeItem(idB, "B", at(200)));
    auto store = makeStore();
    ASSERT_TRUE(store->deleteItem(idA));
    // The second delete replaces the offer for A, so the single undo brings back B and A stays
    // deleted.
    ASSERT_TRUE(store->deleteItem(idB));
    ASSERT_TRUE(store->undoDelete());
    EXPECT_FALSE(store->undoDelete());
    EXPECT_EQ(idsOf(store->items()), std::vector<QUuid>{idB});
    ASSERT_TRUE(store->deleteItem(idB));
    // A save withdraws the offer, so the deleted B can no longer be brought back over the new one.
    store->save(makeItem(idB, "B again", at(200)));
    EXPECT_FALSE(store->canUndoDelete());
}

TEST_F(LibraryStoreTest, UndoThatCannotBringTheFileBackKeepsTheOffer) {
    struct Row {
        const char* what;
        std::function<void()> inTheWay;
    };
    const std::vector<Row> rows = {
        {"a file at the item's place",
         [&] { ASSERT_TRUE(writeBytes(pathOf(idA), "someone else")); }},
        {"the trash was emptied", [&] { QDir(fallbackTrash()).removeRecursively(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The trash lies inside the data folder, so this clears the library and the trash of the
        // row before in one go.
        QDir(data()).removeRecursively();
        writeItemFile(idA, makeItem(idA, "A", at(100)));
        auto store = makeStore();
        ASSERT_TRUE(store->deleteItem(idA));
        row.inTheWay();
        // Taken after the obstacle is in place. In the second row there is no file at this path,
        // so the comparison below shows that the failed undo made none.
        const QByteArray there = readBytes(pathOf(idA));
        LogCapture log;
        EXPECT_FALSE(store->undoDelete());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("not brought back: "));
        // The offer stays open, so the undo can be tried again once the obstacle is gone.
        EXPECT_TRUE(store->canUndoDelete());
        EXPECT_EQ(readBytes(pathOf(idA)), there);
        EXPECT_TRUE(store->items().empty());
    }
}

TEST_F(LibraryStoreTest, AFailedDeleteChangesNothing) {
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    writeItemFile(idB, makeItem(idB, "B", at(200)));
    // The fallback trash cannot be made: its path is taken by a file.
    ASSERT_TRUE(writeBytes(fallbackTrash(), "in the way"));
    auto store = makeStore();
    LogCapture log;
    EXPECT_FALSE(store->deleteItem(idA));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("not deleted: "));
    // An item leaves the list only when its file could be moved, so list and disk still agree
    // after the failure.
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(pathOf(idA)));
}

TEST_F(LibraryStoreTest, TheFolderTrashCountsUpFreeNames) {
    const QString folder = m_dir.filePath("Bin");
    const auto trash = LibraryStore::trash(folder);
    QStringList landed;
    for (int i = 0; i < 3; ++i) {
        // The same source path is filled again on each turn, since the move before took the file
        // away; its content is the turn's number, so mixed-up files would show.
        ASSERT_TRUE(writeBytes(m_dir.filePath("X.json"), QByteArray::number(i)));
        const auto moved = trash(m_dir.filePath("X.json"));
        ASSERT_TRUE(moved);
        landed.append(QFileInfo(*moved).fileName());
        EXPECT_EQ(readBytes(*moved), QByteArray::number(i));
    }
    // The counter goes before the extension, after a space, and starts at 2.
    EXPECT_EQ(landed, (QStringList{"X.json", "X 2.json", "X 3.json"}));
}

// The freedesktop trash, kept inside the test's folder through XDG_DATA_HOME.
class SystemTrashTest : public LibraryStoreTest {
protected:
    void SetUp() override {
        // The base version checks the temporary folder, so it has to run before paths inside it
        // are used.
        LibraryStoreTest::SetUp();
        m_savedHome = qgetenv("XDG_DATA_HOME");
        // Set before a store is built, so that the test's deletes cannot reach the trash of the
        // user running it.
        qputenv("XDG_DATA_HOME", m_dir.filePath("xdg").toUtf8());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("xdg")));
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is put back for later tests; a null
        // value means it was not set before.
        if (m_savedHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", m_savedHome);
        }
    }
    // The freedesktop layout keeps the deleted file here and a record of the same name plus
    // .trashinfo in the info folder next to it.
    QString trashFiles() const { return m_dir.filePath("xdg/Trash/files"); }
    QString trashInfo() const { return m_dir.filePath("xdg/Trash/info"); }

    QByteArray m_savedHome;
};

TEST_F(SystemTrashTest, UndoLeavesNoGhostInTheTrash) {
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    const QByteArray bytes = readBytes(pathOf(idA));
    // Built by hand because makeStore uses a plain folder as trash, while this test needs the
    // system one. The second argument to trash names the data folder, whose library would take the
    // file if the system trash refused.
    auto store = std::make_unique<LibraryStore>(
        data(), LibraryStore::trash(&LibraryStore::systemTrash, data()), m_scheduler.scheduler(),
        AtomicFile::write, [this] { return m_start; });
    ASSERT_TRUE(store->deleteItem(idA));
    EXPECT_EQ(namesIn(trashFiles()), QStringList{upper(idA) + ".json"});
    EXPECT_EQ(namesIn(trashInfo()), QStringList{upper(idA) + ".json.trashinfo"});
    EXPECT_FALSE(QFileInfo::exists(library() + "/Trash"));
    ASSERT_TRUE(store->undoDelete());
    EXPECT_EQ(readBytes(pathOf(idA)), bytes);
    EXPECT_TRUE(namesIn(trashFiles()).isEmpty());
    // Removing the record as well matters: one left behind would show an entry in the trash with
    // no file to it.
    EXPECT_TRUE(namesIn(trashInfo()).isEmpty());
}

TEST_F(SystemTrashTest, FallsBackToTheLibrarysTrashFolder) {
    writeItemFile(idA, makeItem(idA, "A", at(100)));
    // Stands in for a system trash that refuses each file, which forces the fallback on any
    // machine.
    const LibraryStore::Trash refusing = [](const QString&) -> std::expected<QString, FileError> {
        return std::unexpected(FileError{FileErrorKind::notTrashed});
    };
    const auto trash = LibraryStore::trash(refusing, data());
    const auto moved = trash(pathOf(idA));
    ASSERT_TRUE(moved);
    // The fallback is a folder inside the library, made when needed, and the file keeps its name
    // there.
    EXPECT_EQ(*moved, library() + "/Trash/" + upper(idA) + ".json");
    // Loading never reads the trash folder.
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
}

} // namespace
} // namespace kestrune
