/*
 * Compares the startup notice with what the stores really did to unreadable files, instead of
 * feeding it records made by hand. Each case fills a temporary data folder and then constructs the
 * settings and progress stores, which read their files at once and note those they could not read.
 * The two lists, settings first, go to StartupNotice::unreadFiles(), and the text is freed of the
 * folder path and the reasons before it is compared. The second test looks at the kept file
 * itself, and at the result for an empty list.
 */
#include "MorseApp/Shell/StartupNotice.h"

#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Support/StoreTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kestrune {
namespace {

// The notice as the user reads it, after the stores have read the files of a data folder, with
// each reason (the parser's or the system's own words) shown as "(…)". "F" stands for the
// folder.
struct NoticeCase {
    // Shown with a failure through SCOPED_TRACE, to tell which case it belongs to.
    const char* name;
    // File names relative to the data folder, with the raw bytes to put in them.
    std::vector<std::pair<QString, QByteArray>> files;
    // Names created as directories, so that a store finds a folder where it expects its file.
    std::vector<QString> folders;
    QString headline;
    QString explanation;
};

// Every word of the notice follows what the stores did with the files: kept where, an older
// copy replaced or pruned, and "Nothing was deleted." only when nothing was.
TEST(StartupNotice, SaysWhichFileWasKeptWhereAndWhatWentToMakeRoom) {
    // Fixed and in UTC, so that the name of the kept learning record is known beforehand: 15
    // December 2026 at 10:00 gives progress.json.20261215-100000.bak.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    // JSON cut off inside a string, so that parsing it must fail.
    const QByteArray damaged = "{\"ver";
    // The two stores keep copies differently. Settings have a single .bak, which a newer damaged
    // file replaces. Learning records get a copy with the time in its name, and when five exist
    // the new one costs the oldest, here 20260101-000000.
    const std::vector<NoticeCase> cases{
        {"a damaged settings file",
         {{QStringLiteral("settings.json"), damaged}},
         {},
         QStringLiteral("Kestrune couldn\u2019t read one of its files."),
         QStringLiteral("\u2022 settings.json could not be read (\u2026). It is kept as "
                        "F/settings.json.bak.\n\nKestrune started without it. Nothing was "
                        "deleted.")},
        {"a second damaged settings file, over the copy of the first",
         {{QStringLiteral("settings.json"), damaged},
          {QStringLiteral("settings.json.bak"), "the first damaged file"}},
         {},
         QStringLiteral("Kestrune couldn\u2019t read one of its files."),
         QStringLiteral("\u2022 settings.json could not be read (\u2026). It is kept as "
                        "F/settings.json.bak, in place of the older copy kept there before."
                        "\n\nKestrune started without it.")},
        {"a damaged learning record with five copies already kept",
         {{QStringLiteral("progress.json"), "[1, 2"},
          {QStringLiteral("progress.json.20260101-000000.bak"), "1"},
          {QStringLiteral("progress.json.20260102-000000.bak"), "2"},
          {QStringLiteral("progress.json.20260103-000000.bak"), "3"},
          {QStringLiteral("progress.json.20260104-000000.bak"), "4"},
          {QStringLiteral("progress.json.20260105-000000.bak"), "5"}},
         {},
         QStringLiteral("Kestrune couldn\u2019t read one of its files."),
         QStringLiteral("\u2022 progress.json could not be read (\u2026). It is kept as "
                        "F/progress.json.20261215-100000.bak; to keep the number of copies "
                        "small, the oldest (progress.json.20260101-000000.bak) was deleted."
                        "\n\nKestrune started without it.")},
        {"two damaged files, nothing replaced",
         {{QStringLiteral("settings.json"), damaged},
          {QStringLiteral("progress.json"), "not json at all"}},
         {},
         QStringLiteral("Kestrune couldn\u2019t read 2 of its files."),
         QStringLiteral("\u2022 settings.json could not be read (\u2026). It is kept as "
                        "F/settings.json.bak.\n\u2022 progress.json could not be read (\u2026). "
                        "It is kept as F/progress.json.20261215-100000.bak.\n\nKestrune started "
                        "without them. Nothing was deleted.")},
        {"a folder where the settings file goes",
         {},
         {QStringLiteral("settings.json")},
         QStringLiteral("Kestrune couldn\u2019t read one of its files."),
         QStringLiteral("\u2022 settings.json could not be read (\u2026). It is left as it is "
                        "and nothing is written over it.\n\nKestrune started without it. "
                        "Nothing was deleted.")},
    };
    // The dot does not match a line break, so each bulleted line is matched by itself. Within a
    // line the match is greedy, so a reason may contain parentheses of its own.
    const QRegularExpression reason(QStringLiteral("could not be read \\(.*\\)\\. It"));
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        for (const auto& [name, bytes] : c.files) {
            // The files must be in place before the stores are constructed, since that is when
            // they are read.
            ASSERT_TRUE(test::writeBytes(folder.filePath(name), bytes));
        }
        for (const QString& name : c.folders) {
            ASSERT_TRUE(QDir(folder.path()).mkpath(name));
        }
        // unread() is complete as soon as the constructor returns; no later call is needed to load
        // the file.
        SettingsStore settings(folder.path(), nullptr, AtomicFile::write);
        ProgressStore progress(folder.path(), nullptr, AtomicFile::write, AtomicFile::write,
                               [now] { return now; });
        // The notice lists files in the order given here, which the case with two damaged files
        // relies on.
        std::vector<UnreadFile> unread = settings.unread();
        unread.insert(unread.end(), progress.unread().begin(), progress.unread().end());

        const std::optional<StartupNotice> notice = StartupNotice::unreadFiles(unread);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->headline, c.headline);
        QString read = notice->explanation;
        // The folder's path differs from run to run, as the reasons do between systems, so both
        // are replaced by fixed text.
        read.replace(folder.path(), QStringLiteral("F"));
        read.replace(reason, QStringLiteral("could not be read (\u2026). It"));
        EXPECT_EQ(read, c.explanation);
    }
}

// What the words above say happened did happen: the older copy holds the newer damaged file.
TEST(StartupNotice, TheReplacedCopyHoldsTheNewerDamagedFile) {
    QTemporaryDir folder;
    // Neither "second" nor "first" is valid JSON, so the store cannot read the file, and the
    // contents tell afterwards which one was kept.
    ASSERT_TRUE(test::writeBytes(folder.filePath(QStringLiteral("settings.json")), "second"));
    ASSERT_TRUE(test::writeBytes(folder.filePath(QStringLiteral("settings.json.bak")), "first"));
    SettingsStore settings(folder.path(), nullptr, AtomicFile::write);
    // Ends the test if the list is empty, before its first element is read.
    ASSERT_EQ(settings.unread().size(), 1u);
    // The path is listed as removed although a file of that name still exists: what went is the
    // older copy's content, as the next check shows.
    EXPECT_EQ(settings.unread()[0].removedCopies,
              QStringList{folder.filePath(QStringLiteral("settings.json.bak"))});
    EXPECT_EQ(test::readBytes(folder.filePath(QStringLiteral("settings.json.bak"))), "second");
    // With no unread files there is no notice at all, not one with empty text.
    EXPECT_EQ(StartupNotice::unreadFiles({}), std::nullopt);
}

} // namespace
} // namespace kestrune
