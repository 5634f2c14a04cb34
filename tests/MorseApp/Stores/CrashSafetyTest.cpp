#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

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
        drafts.transcribe = [round] {
            return std::optional<TranscribeDraft>(
                TranscribeDraft{bigText(round, 500'000 + round * 3), std::nullopt});
        };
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
        EXPECT_LE(kept, LibraryStore::keptCopies);
        const QByteArray draft = test::readBytes(dir.path() + "/draft.json");
        if (!draft.isEmpty() || QFileInfo::exists(dir.path() + "/draft.json")) {
            const auto json = nlohmann::json::parse(draft.toStdString(), nullptr, false);
            ASSERT_FALSE(json.is_discarded());
            EXPECT_TRUE(Drafts::fromJson(JsonReader(json)).has_value());
        }
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/draft.json.bak"));
    }
}

} // namespace
} // namespace kestrune
