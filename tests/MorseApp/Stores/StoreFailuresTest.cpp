#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

// What the user is never told today: failures of the stores other than the progress' saves, the
// files set aside at load, and files far too large to be records.

const Scheduler never = [](double, std::function<void()>) -> Cancel { return [] {}; };
const auto now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); };

// A file above a limit, made sparse so that it costs no disk and no time.
bool writeOversized(const QString& path, qint64 limit) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{\"version\": 1,") == 14 &&
           file.resize(limit + 1);
}

// Every store given a file above the limit: it is moved aside unread under the first free
// ".bak" name (an older ".bak" beside it stays), the store starts from nothing, says which file
// and where it went, and writes its record afresh.
TEST(StoreFailures, AFileTooLargeToBeARecordIsSetAsideUnreadAndSaid) {
    const QUuid id = QUuid::createUuid();
    const QString item = id.toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    struct Case {
        const char* name;
        QString file; // under the data folder
        qint64 limit;
        std::function<std::vector<UnreadFile>(const QString& data)> load;
    };
    const std::vector<Case> cases{
        {"settings", QStringLiteral("settings.json"), RecordFile::largestRecord,
         [](const QString& data) {
             SettingsStore store(data, never, AtomicFile::write);
             EXPECT_EQ(store.settings(), AppSettings());
             EXPECT_FALSE(store.savingFails());
             return store.unread();
         }},
        {"progress", QStringLiteral("progress.json"), RecordFile::largestRecord,
         [](const QString& data) {
             ProgressStore store(data, never, AtomicFile::write, AtomicFile::write, now);
             EXPECT_EQ(store.progress(), LearnProgress());
             EXPECT_FALSE(store.savingFails());
             return store.unread();
         }},
        {"drafts", QStringLiteral("draft.json"), RecordFile::largestItem,
         [](const QString& data) {
             DraftStore store(data, never, false, AtomicFile::write);
             EXPECT_FALSE(store.loaded().write || store.loaded().transcribe);
             return std::vector<UnreadFile>{};
         }},
        {"library", QStringLiteral("Library/") + item, RecordFile::largestItem,
         [](const QString& data) {
             LibraryStore store(data, LibraryStore::trash(data + QStringLiteral("/Trash")), never,
                                AtomicFile::write, now);
             EXPECT_TRUE(store.items().empty());
             return store.unread();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString path = QDir(data).filePath(c.file);
        ASSERT_TRUE(writeOversized(path, c.limit));
        ASSERT_TRUE(test::writeBytes(path + QStringLiteral(".bak"), "an older copy"));
        const std::vector<UnreadFile> unread = c.load(data);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".2.bak")).size(), c.limit + 1);
        EXPECT_EQ(test::readBytes(path + QStringLiteral(".bak")), "an older copy");
        if (c.file != QStringLiteral("draft.json")) {
            ASSERT_EQ(unread.size(), 1u);
            EXPECT_EQ(unread[0].path, path);
            EXPECT_EQ(unread[0].keptAt, path + QStringLiteral(".2.bak"));
            EXPECT_EQ(unread[0].reason, QStringLiteral("it is %1.0 MB, larger than any record")
                                            .arg(c.limit / (1024 * 1024)));
        }
    }
    // A file of exactly the limit is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(writeOversized(path, RecordFile::largestRecord));
    ASSERT_TRUE(QFile::resize(path, RecordFile::largestRecord));
    RecordFile file(path, AtomicFile::write, AtomicFile::write);
    const auto bytes = file.read();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), RecordFile::largestRecord);
}

// The largest item a session makes: a keyed tape of the most marks a recording keeps, each mark
// a letter, every fifth a word's start, with its message. Far below the Library's limit.
TEST(StoreFailures, TheLargestRealLibraryItemIsFarBelowTheLimit) {
    SessionTape tape;
    double t = 1000.123456789;
    for (qsizetype i = 0; i < SessionTape::maxMarks; ++i) {
        tape.marks.push_back({t, 0.0612345678901, false});
        tape.letters.push_back({QStringLiteral("E"), i, 1, i % 7 == 0});
        if (i % 5 == 0) {
            tape.wordStarts.push_back(i);
        }
        t += 0.1834567890123;
    }
    const QString text = QString(SessionTape::maxMarks, u'E');
    const LibraryItem item(QUuid::createUuid(), LibraryKind::message, LibrarySource::keyed,
                           QStringLiteral("A long session"), text, now(), now(), tape,
                           MorseTiming(20));
    const qsizetype size = LibraryStore::encode(item).size();
    std::printf("largest keyed Library item: %.2f MB\n", static_cast<double>(size) / 1048576.0);
    EXPECT_LT(size * 8, RecordFile::largestItem);
}

// The files set aside at load are named with where their bytes went, for the one notice at
// start-up; an unreadable file that stays in place names itself.
TEST(StoreFailures, DamagedFilesSetAsideAtLoadAreNamedWithTheirCopies) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QUuid id = QUuid::createUuid();
    const QString item = QDir(data).filePath(
        QStringLiteral("Library/") + id.toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
    ASSERT_TRUE(test::writeBytes(data + QStringLiteral("/settings.json"), "{\"version\": 1, "));
    ASSERT_TRUE(test::writeBytes(data + QStringLiteral("/progress.json"), "not json"));
    ASSERT_TRUE(test::writeBytes(item, "[]"));

    SettingsStore settings(data, never, AtomicFile::write);
    ASSERT_EQ(settings.unread().size(), 1u);
    EXPECT_EQ(settings.unread()[0].keptAt, data + QStringLiteral("/settings.json.bak"));
    EXPECT_EQ(test::readBytes(settings.unread()[0].keptAt), "{\"version\": 1, ");

    ProgressStore progress(data, never, AtomicFile::write, AtomicFile::write, now);
    ASSERT_EQ(progress.unread().size(), 1u);
    EXPECT_EQ(progress.unread()[0].keptAt,
              data + QStringLiteral("/progress.json.20231114-221320.bak"));
    EXPECT_EQ(test::readBytes(progress.unread()[0].keptAt), "not json");

    LibraryStore library(data, LibraryStore::trash(data + QStringLiteral("/Trash")), never,
                         AtomicFile::write, now);
    ASSERT_EQ(library.unread().size(), 1u);
    EXPECT_EQ(library.unread()[0].path, item);
    EXPECT_EQ(library.unread()[0].keptAt, item + QStringLiteral(".bak"));

    // Nothing damaged, nothing named.
    SettingsStore again(data, never, AtomicFile::write);
    EXPECT_TRUE(again.unread().empty());
}

// Saving the settings or the drafts, deleting a Library item and undoing a delete each tell
// when they fail, and stop telling once they work again.
TEST(StoreFailures, FailedSavesDeletesAndUndosAreToldUntilTheyWorkAgain) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // Read on the drafts worker too.
    std::atomic<bool> failing = true;
    const FileWriter writer = [&failing](const QByteArray& bytes,
                                         const QString& path) -> std::expected<void, FileError> {
        if (failing) {
            return std::unexpected(FileError{FileErrorKind::system, ENOSPC});
        }
        return AtomicFile::write(bytes, path);
    };

    SettingsStore settings(data, never, writer);
    int settingsSaving = 0;
    const Subscription followingSettings =
        settings.followSavingFails([&settingsSaving](bool) { ++settingsSaving; });
    EXPECT_EQ(settingsSaving, 1) << "heard at once";
    settingsSaving = 0;
    settings.modify([](AppSettings& s) { s.finish = QStringLiteral("red"); });
    settings.flush();
    EXPECT_TRUE(settings.savingFails());
    failing = false;
    settings.modify([](AppSettings& s) { s.finish = QStringLiteral("sky"); });
    settings.flush();
    EXPECT_FALSE(settings.savingFails());
    EXPECT_EQ(settingsSaving, 2);

    failing = true;
    {
        test::FakeClock clock;
        test::FakeScheduler scheduler(clock);
        DraftStore drafts(data, scheduler.scheduler(), false, writer);
        const Subscription providing = drafts.provideTranscribe([] {
            return std::optional<TranscribeDraft>(TranscribeDraft{QStringLiteral("CQ"), {}});
        });
        // A save on the worker reports back on the main thread.
        drafts.changed(false);
        scheduler.advance(DraftStore::typedDelay + 0.1);
        EXPECT_TRUE(test::waitUntil([&drafts] { return drafts.savingFails(); }));
        failing = false;
        drafts.flush();
        EXPECT_FALSE(drafts.savingFails()) << "a flush waits for its save";
        failing = true;
        drafts.flush();
        EXPECT_TRUE(drafts.savingFails());
        failing = false;
    }

    // The trash refuses the first delete; the undo cannot put the file back while one of the
    // same name took its place.
    bool trashFails = true;
    const QString trash = dir.filePath(QStringLiteral("Trash"));
    LibraryStore library(
        data,
        [&trashFails, inner = LibraryStore::trash(trash)](
            const QString& path) -> std::expected<QString, FileError> {
            if (trashFails) {
                return std::unexpected(FileError{FileErrorKind::system, EACCES});
            }
            return inner(path);
        },
        never, writer, now);
    int problems = 0;
    const Subscription followingProblem =
        library.followProblem([&problems](std::optional<LibraryStore::Problem>) { ++problems; });
    EXPECT_EQ(problems, 1) << "heard at once";
    problems = 0;
    const QUuid id = QUuid::createUuid();
    library.save(LibraryItem(id, LibraryKind::message, LibrarySource::typed, QStringLiteral("Hi"),
                             QStringLiteral("HI"), now(), std::nullopt, SessionTape(),
                             std::nullopt));
    library.flush();
    const QStringList saved = test::namesIn(library.folder());
    ASSERT_EQ(saved.size(), 1);
    const QString file = QDir(library.folder()).filePath(saved.first());
    EXPECT_FALSE(library.deleteItem(id));
    EXPECT_EQ(library.problem(), LibraryStore::Problem::notDeleted);
    trashFails = false;
    ASSERT_TRUE(library.deleteItem(id));
    EXPECT_EQ(library.problem(), std::nullopt);
    ASSERT_TRUE(test::writeBytes(file, "in the way"));
    EXPECT_FALSE(library.undoDelete());
    EXPECT_EQ(library.problem(), LibraryStore::Problem::notBroughtBack);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(library.undoDelete());
    EXPECT_EQ(library.problem(), std::nullopt);
    EXPECT_EQ(problems, 4);
}

} // namespace
} // namespace kestrune
