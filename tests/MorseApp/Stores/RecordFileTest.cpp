#include "MorseApp/Stores/RecordFile.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Which names a store takes for the scratch files of its own interrupted saves: the atomic
// writer's "<target>.XXXXXX" for the record and for each copy the store keeps beside it.
TEST(RecordFileTest, ScratchNamesAreTheWritersOwnForTheRecordAndItsCopies) {
    const struct {
        const char* name;
        bool scratch;
    } rows[] = {
        {"progress.json.aB3xY9", true},
        {"progress.json.bak.aB3xY9", true},
        {"progress.json.2.bak.aB3xY9", true},
        {"progress.json.20240601-120000.bak.aB3xY9", true},
        {"progress.json.20240601-120000-3.bak.aB3xY9", true},
        {"progress.json.v2.bak.aB3xY9", true},
        {"progress.json.v2-2.bak.aB3xY9", true},
        {"progress.json", false},
        {"progress.json.bak", false},
        {"progress.json.20240601-120000.bak", false},
        {"progress.json.aB3xY", false},   // five
        {"progress.json.aB3xY90", false}, // seven
        {"progress.json.aB3_Y9", false},
        {"progress.json.notes.aB3xY9", false},
        {"xprogress.json.aB3xY9", false},
        {"settings.json.aB3xY9", false},
        {".progress.json.aB3xY9", false},
    };
    const QRegularExpression names =
        RecordFile::scratchNames(QRegularExpression::escape(QStringLiteral("progress.json")));
    for (const auto& row : rows) {
        EXPECT_EQ(names.match(QString::fromLatin1(row.name)).hasMatch(), row.scratch) << row.name;
    }
}

} // namespace
} // namespace kestrune
