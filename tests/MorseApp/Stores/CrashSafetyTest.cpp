#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/ChildProcess.h"
#include "Support/CorePrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune {
namespace {

// A second process runs the helper below, which saves items, kept copies and drafts in a loop
// and reports each round on its standard output; the test kills it with SIGKILL somewhere in a
// write, then reads back every file it left.

constexpr const char* loopFolderVariable = "KESTRUNE_WRITER_LOOP_FOLDER";

const QUuid partialId = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid plainId = QUuid::fromString(QStringLiteral("66666666-7777-4888-8999-AAAAAAAAAAAA"));

QString bigText(int round, int size) {
    QString text(size, QLatin1Char('E'));
    text.append(QString::number(round));
    return text;
}

TEST(CrashSafetyTest, WriterLoopHelper) {
    const QByteArray folder = qgetenv(loopFolderVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child process of KilledWritersLeaveWholeFiles";
    }
    const QString data = QString::fromUtf8(folder);
    const QString library = data + "/Library";
    const Scheduler never = [](double, std::function<void()>) -> Cancel { return [] {}; };
    // Says when each write begins, so that the test can kill the process inside any of them.
    const FileWriter writer = [](const QByteArray& bytes, const QString& path) {
        std::printf("write begins\n");
        std::fflush(stdout);
        return AtomicFile::write(bytes, path);
    };
    for (int round = 0;; ++round) {
        // A partly read file (its "kind" is a number), so that the store keeps a copy of it.
        const LibraryItem partial(partialId, LibraryKind::message, LibrarySource::typed,
                                  QStringLiteral("Partial"), bigText(round, 200'000 + round * 7),
                                  QDateTime::fromSecsSinceEpoch(100, Qt::UTC), std::nullopt,
                                  SessionTape(), std::nullopt);
        nlohmann::json json = partial.toJson();
        json["kind"] = round;
        AtomicFile::makeFolder(library);
        AtomicFile::write(QByteArray::fromStdString(json.dump(2)),
                          library + '/' + partialId.toString(QUuid::WithoutBraces) + ".json");

        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000 + round, Qt::UTC);
        LibraryStore store(data, LibraryStore::trash(data + "/Trash"), never, writer,
                           [now] { return now; });
        store.rename(partialId, QStringLiteral("Round %1").arg(round));
        store.save(LibraryItem(plainId, LibraryKind::transcript, LibrarySource::pasted,
                               std::nullopt, bigText(round, 1'000'000 + round * 13), now,
                               std::nullopt, SessionTape(), std::nullopt));
        store.flush();

        DraftStore drafts(data, never, false, writer);
        const Subscription providing = drafts.provideTranscribe([round] {
            return std::optional<TranscribeDraft>(
                TranscribeDraft{bigText(round, 500'000 + round * 3), std::nullopt});
        });
        drafts.flush();
    }
}

TEST(CrashSafetyTest, KilledWritersLeaveWholeFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.path() + "/Library";
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE(attempt);
        test::ChildProcess child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath().toStdString(),
                                {"--gtest_filter=CrashSafetyTest.WriterLoopHelper"},
                                {{loopFolderVariable, dir.path().toStdString()}}));
        // Kill it as a write begins: the kept copy, the two items and the drafts of a round
        // take turns.
        const int writes = 1 + attempt;
        QByteArray output;
        QDeadlineTimer deadline(60'000);
        while (output.count("write begins") < writes && child.writing() && !deadline.hasExpired()) {
            output += QByteArray::fromStdString(child.read(1));
        }
        ASSERT_GE(output.count("write begins"), writes) << "the writer made no progress";
        child.kill(SIGKILL);
        const std::optional<int> status = child.finish(10);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status)); // ended by the kill, as a crash ends it

        // Every item, kept copy and draft reads back whole.
        int kept = 0;
        for (const QString& name : test::namesIn(library)) {
            const QString path = library + '/' + name;
            if (!name.endsWith(".json") && !name.endsWith(".bak")) {
                continue; // an abandoned scratch file, which no reader ever takes
            }
            SCOPED_TRACE(name.toStdString());
            kept += name.endsWith(".bak") ? 1 : 0;
            const LibraryStore::Read read = LibraryStore::read(test::readBytes(path));
            EXPECT_EQ(read.kind, LibraryStore::Read::Kind::item) << read.reason.toStdString();
            if (read.item) {
                EXPECT_TRUE(read.item->text.startsWith("EEEE"));
            }
        }
        // A kill between making a copy and pruning the older ones leaves one over; the next
        // copy prunes it, so without pruning the copies would grow by one a round.
        EXPECT_LE(kept, LibraryStore::keptCopies + 1);
        const QByteArray draft = test::readBytes(dir.path() + "/draft.json");
        if (!draft.isEmpty() || QFileInfo::exists(dir.path() + "/draft.json")) {
            const auto json = nlohmann::json::parse(draft.toStdString(), nullptr, false);
            ASSERT_FALSE(json.is_discarded());
            EXPECT_TRUE(Drafts::fromJson(JsonReader(json)).has_value());
        }
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/draft.json.bak"));
    }
}

// The atomic writer names each scratch file beside its target,
// "<target>.kestrune-save-XXXXXX", which a killed writer leaves behind. This helper saves with
// every store in a loop.
constexpr const char* scratchFolderVariable = "KESTRUNE_SCRATCH_LOOP_FOLDER";

TEST(CrashSafetyTest, ScratchWriterLoopHelper) {
    const QByteArray folder = qgetenv(scratchFolderVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child process of KilledWritersScratchFilesAreCleared";
    }
    const QString data = QString::fromUtf8(folder);
    const QString library = data + "/Library";
    const Scheduler never = [](double, std::function<void()>) -> Cancel { return [] {}; };
    const FileWriter writer = AtomicFile::write;
    for (int round = 0;; ++round) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000 + round, Qt::UTC);
        {
            SettingsStore settings(data, never, writer);
            settings.modify(
                [](AppSettings& s) { s.sound.setPitch(s.sound.pitch() == 500 ? 600 : 500); });
            settings.flush();
        }
        {
            ProgressStore progress(data, never, writer, writer, [now] { return now; });
            LearnProgress changed = progress.progress();
            changed.onboardingDone = !changed.onboardingDone;
            progress.setProgress(changed);
            progress.flush();
        }
        {
            const LibraryItem partial(partialId, LibraryKind::message, LibrarySource::typed,
                                      QStringLiteral("Partial"), bigText(round, 200'000),
                                      QDateTime::fromSecsSinceEpoch(100, Qt::UTC), std::nullopt,
                                      SessionTape(), std::nullopt);
            nlohmann::json json = partial.toJson();
            json["kind"] = round;
            AtomicFile::makeFolder(library);
            AtomicFile::write(QByteArray::fromStdString(json.dump(2)),
                              library + '/' + partialId.toString(QUuid::WithoutBraces) + ".json");
            LibraryStore store(data, LibraryStore::trash(data + "/Trash"), never, writer,
                               [now] { return now; });
            store.rename(partialId, QStringLiteral("Round %1").arg(round));
            store.save(LibraryItem(plainId, LibraryKind::transcript, LibrarySource::pasted,
                                   std::nullopt, bigText(round, 1'000'000), now, std::nullopt,
                                   SessionTape(), std::nullopt));
            store.flush();
        }
        {
            DraftStore drafts(data, never, false, writer);
            const Subscription providing = drafts.provideTranscribe([round] {
                return std::optional<TranscribeDraft>(
                    TranscribeDraft{bigText(round, 500'000), std::nullopt});
            });
            drafts.flush();
        }
    }
}

// The atomic writer's scratch files: its marker and six letters or digits.
bool scratchName(const QString& name) {
    static const QRegularExpression scratch(QStringLiteral("\\.kestrune-save-[0-9A-Za-z]{6}$"));
    return scratch.match(name).hasMatch();
}

// Starts the scratch writer loop on `data` in a second process and kills it with SIGKILL as
// soon as the `nth` scratch file appears in one of `watched`, while the write into it runs.
void killAtScratch(const QString& data, const QStringList& watched, int nth) {
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    const auto closeEvents = qScopeGuard([events] { ::close(events); });
    for (const QString& folder : watched) {
        ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    }
    test::ChildProcess child;
    ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath().toStdString(),
                            {"--gtest_filter=CrashSafetyTest.ScratchWriterLoopHelper"},
                            {{scratchFolderVariable, data.toStdString()}}));
    int seen = 0;
    std::string output;
    QDeadlineTimer deadline(60'000);
    while (seen < nth && !deadline.hasExpired()) {
        pollfd ready{events, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(events, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length && seen < nth;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && scratchName(QFile::decodeName(event->name))) {
                    ++seen;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            continue;
        }
        output += child.read(0);
        if (!child.writing()) {
            break;
        }
    }
    child.kill(SIGKILL);
    const std::optional<int> status = child.finish(10);
    ASSERT_TRUE(status.has_value());
    output += child.readAll(1);
    ASSERT_EQ(seen, nth) << "the writer made too few scratch files";
    EXPECT_TRUE(WIFSIGNALED(*status));
}

// The scratch files in `folder` whose names start with `record`.
QStringList scratchIn(const QString& folder, const QString& record) {
    QStringList found;
    for (const QString& name : test::namesIn(folder)) {
        if (name.startsWith(record) && scratchName(name)) {
            found.append(name);
        }
    }
    return found;
}

bool setModified(const QString& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// Writers killed in the middle of their saves leave scratch files; a store that loads removes
// its own once they are over a minute old, and nothing else: not a fresh one, which may be a
// write in progress, not a symbolic link or a folder of such a name, not another store's.
TEST(CrashSafetyTest, KilledWritersScratchFilesAreCleared) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    const QString library = data + "/Library";
    ASSERT_TRUE(QDir().mkpath(library));
    const Scheduler never = [](double, std::function<void()>) -> Cancel { return [] {}; };
    const auto now = [] { return QDateTime::currentDateTimeUtc(); };
    struct Store {
        const char* what;
        QString folder;
        QString record; // how its scratch files' names start
        QString file;   // one of its files, which names the files planted beside it
        std::function<void()> load;
    };
    const std::vector<Store> stores = {
        {"settings", data, "settings.json", "settings.json",
         [&] { SettingsStore store(data, never, AtomicFile::write); }},
        {"progress", data, "progress.json", "progress.json",
         [&] { ProgressStore store(data, never, AtomicFile::write, AtomicFile::write, now); }},
        {"drafts", data, "draft.json", "draft.json",
         [&] { DraftStore store(data, never, false, AtomicFile::write); }},
        {"library", library, "", plainId.toString(QUuid::WithoutBraces) + ".json",
         [&] {
             LibraryStore store(data, LibraryStore::trash(dir.path() + "/Trash"), never,
                                AtomicFile::write, now);
         }},
    };

    // Kill writers while a scratch file is open, each of a round's seven in turn (settings,
    // progress, the partly read item, the Library's kept copy and two items, drafts): twice
    // round, and on until every store has left some.
    const auto allLeftScratch = [&] {
        return std::all_of(stores.begin(), stores.end(), [](const Store& store) {
            return !scratchIn(store.folder, store.record).isEmpty();
        });
    };
    constexpr int filesPerRound = 7;
    for (int attempt = 0;
         attempt < 2 * filesPerRound || (attempt < 4 * filesPerRound && !allLeftScratch());
         ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_NO_FATAL_FAILURE(killAtScratch(data, {data, library}, 1 + attempt % filesPerRound));
    }
    // Made to look old rather than waited for.
    const std::time_t old = std::time(nullptr) - 2 * RecordFile::scratchAge;
    std::map<std::string, QStringList> left;
    for (const Store& store : stores) {
        left[store.what] = scratchIn(store.folder, store.record);
        ASSERT_FALSE(left[store.what].isEmpty()) << store.what << " left no scratch file";
        for (const QString& name : left[store.what]) {
            ASSERT_TRUE(setModified(store.folder + '/' + name, old)) << name.toStdString();
        }
    }

    // Beside each store's file, names of the pattern that are no stale scratch files: a fresh
    // one, an old symbolic link to a file elsewhere and an old folder.
    const QString elsewhere = dir.path() + "/elsewhere.json";
    ASSERT_TRUE(test::writeBytes(elsewhere, "not theirs"));
    ASSERT_TRUE(setModified(elsewhere, old));
    std::map<std::string, QStringList> planted;
    for (const Store& store : stores) {
        const QString base = store.folder + '/' + store.file;
        ASSERT_TRUE(test::writeBytes(base + ".kestrune-save-Fresh1", "a write in progress"));
        ASSERT_TRUE(QFile::link(elsewhere, base + ".kestrune-save-Link01"));
        ASSERT_TRUE(setModified(base + ".kestrune-save-Link01", old));
        ASSERT_TRUE(test::writeBytes(base + ".kestrune-save-Dir001/inside", "kept"));
        ASSERT_TRUE(setModified(base + ".kestrune-save-Dir001", old));
        planted[store.what] = {store.file + ".kestrune-save-Dir001",
                               store.file + ".kestrune-save-Fresh1",
                               store.file + ".kestrune-save-Link01"};
    }
    // The user's own files beside the stores' and files left under an older writer's template
    // ("<target>.XXXXXX"): old, and of names that end in six letters or digits, but never ours.
    const QString item = plainId.toString(QUuid::WithoutBraces) + ".json";
    const QStringList users = {data + "/progress.json.backup", data + "/settings.json.before",
                               data + "/draft.json.saved1",    library + '/' + item + ".backup",
                               data + "/settings.json.aB3xY9", library + '/' + item + ".Qz81Lm"};
    for (const QString& path : users) {
        ASSERT_TRUE(test::writeBytes(path, "the user's"));
        ASSERT_TRUE(setModified(path, old));
    }
    // No store's at all.
    ASSERT_TRUE(test::writeBytes(data + "/other.json.kestrune-save-Abc123", "another program's"));
    ASSERT_TRUE(setModified(data + "/other.json.kestrune-save-Abc123", old));

    // One store after another: each clears its own, the others' wait for their store.
    for (std::size_t loaded = 0; loaded < stores.size(); ++loaded) {
        SCOPED_TRACE(stores[loaded].what);
        test::LogCapture log;
        stores[loaded].load();
        EXPECT_TRUE(log.lines().contains(
            QStringLiteral("removed %1 stale scratch files of interrupted saves")
                .arg(left[stores[loaded].what].size())))
            << log.lines().join('\n').toStdString();
        for (std::size_t other = 0; other < stores.size(); ++other) {
            const Store& store = stores[other];
            QStringList expected = planted[store.what];
            if (other > loaded) {
                expected += left[store.what];
            }
            expected.sort();
            EXPECT_EQ(scratchIn(store.folder, store.record), expected) << store.what;
        }
        EXPECT_TRUE(QFileInfo::exists(data + "/other.json.kestrune-save-Abc123"));
        for (const QString& path : users) {
            EXPECT_EQ(test::readBytes(path), "the user's") << path.toStdString();
        }
    }
    EXPECT_EQ(test::readBytes(elsewhere), "not theirs");
    for (const Store& store : stores) {
        EXPECT_EQ(test::readBytes(store.folder + '/' + store.file + ".kestrune-save-Dir001/inside"),
                  "kept");
        EXPECT_TRUE(
            QFileInfo(store.folder + '/' + store.file + ".kestrune-save-Link01").isSymLink());
    }
}

} // namespace
} // namespace kestrune
