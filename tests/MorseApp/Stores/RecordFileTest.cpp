#include "MorseApp/Stores/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Which names a store takes for the scratch files of its own interrupted saves: the atomic
// writer's "<target>.kestrune-save-XXXXXX" for the record and for each copy the store keeps
// beside it. A user's file that merely ends in six letters or digits, and a file left under the
// older template, are never taken.
TEST(RecordFileTest, ScratchNamesAreTheWritersOwnForTheRecordAndItsCopies) {
    const struct {
        const char* name;
        bool scratch;
    } rows[] = {
        {"progress.json.kestrune-save-aB3xY9", true},
        {"progress.json.bak.kestrune-save-aB3xY9", true},
        {"progress.json.2.bak.kestrune-save-aB3xY9", true},
        {"progress.json.20240601-120000.bak.kestrune-save-aB3xY9", true},
        {"progress.json.20240601-120000-3.bak.kestrune-save-aB3xY9", true},
        {"progress.json.v2.bak.kestrune-save-aB3xY9", true},
        {"progress.json.v2-2.bak.kestrune-save-aB3xY9", true},
        {"progress.json", false},
        {"progress.json.bak", false},
        {"progress.json.20240601-120000.bak", false},
        {"progress.json.kestrune-save-aB3xY", false},   // five
        {"progress.json.kestrune-save-aB3xY90", false}, // seven
        {"progress.json.kestrune-save-aB3_Y9", false},
        {"progress.json.notes.kestrune-save-aB3xY9", false},
        {"xprogress.json.kestrune-save-aB3xY9", false},
        {"settings.json.kestrune-save-aB3xY9", false},
        {".progress.json.kestrune-save-aB3xY9", false},
        // The user's own files, and the older template's.
        {"progress.json.backup", false},
        {"progress.json.before", false},
        {"progress.json.saved1", false},
        {"progress.json.aB3xY9", false},
        {"progress.json.bak.aB3xY9", false},
    };
    const QRegularExpression names =
        RecordFile::scratchNames(QRegularExpression::escape(QStringLiteral("progress.json")));
    for (const auto& row : rows) {
        EXPECT_EQ(names.match(QString::fromLatin1(row.name)).hasMatch(), row.scratch) << row.name;
    }
}

// Every scratch file the writer makes has a name the sweep takes, and a write leaves none.
TEST(RecordFileTest, TheWritersScratchFilesAreTheOnesTheSweepTakes) {
    const QRegularExpression names =
        RecordFile::scratchNames(QRegularExpression::escape(QStringLiteral("settings.json")));
    for (int i = 0; i < 200; ++i) {
        const QString name =
            QFileInfo(AtomicFile::scratchPath(QStringLiteral("/d/settings.json"))).fileName();
        ASSERT_TRUE(names.match(name).hasMatch()) << name.toStdString();
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(AtomicFile::write("one", path));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(AtomicFile::write("two", path));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "a file there keeps its permissions";
}

} // namespace
} // namespace kestrune
