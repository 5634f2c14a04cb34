#include "MorseApp/Stores/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kestrune {
namespace {

// A disk that takes only the first bytes of a write, as a full one does: the write comes up
// short, then fails. A write small enough for a file's buffer must fail as loudly as a large one.
TEST(AtomicFile, AWriteTheDiskCutsShortFailsAndKeepsTheOldFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(AtomicFile::write("the old record", path));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = AtomicFile::write(QByteArray(1200, 'x'), path);
    ::setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_FALSE(written.has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the old record");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
}

// The words a log line or a notice shows for each kind: those a read failure's QFile gives for
// an errno (Qt's own for the common ones, in every locale), ours for the read-only run.
TEST(AtomicFile, EachErrorIsDescribedInTheWordsUsersSee) {
    const auto platform = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const struct {
        FileError error;
        QString words;
    } cases[] = {
        {{FileErrorKind::system, ENOSPC}, QStringLiteral("No space left on device")},
        {{FileErrorKind::system, EROFS}, platform(EROFS)},
        {{FileErrorKind::exists, EEXIST}, platform(EEXIST)},
        {{FileErrorKind::notTrashed, EACCES}, QStringLiteral("Permission denied")},
        {{FileErrorKind::readOnlyRun}, QStringLiteral("the data folder is open read-only")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.error), c.words);
    }
    EXPECT_EQ(FileError::fromErrno(EEXIST).kind, FileErrorKind::exists);
    EXPECT_EQ(FileError::fromErrno(EACCES), (FileError{FileErrorKind::system, EACCES}));
}

// A move onto a taken name fails as `exists` and leaves both files as they were; a write into a
// folder that is not there fails with its errno.
TEST(AtomicFile, FailuresCarryTheirKindAndErrno) {
    QTemporaryDir folder;
    const QString from = folder.filePath(QStringLiteral("a.json"));
    const QString to = folder.filePath(QStringLiteral("b.json"));
    ASSERT_TRUE(AtomicFile::write("a", from));
    ASSERT_TRUE(AtomicFile::write("b", to));

    const auto moved = AtomicFile::moveWithoutReplacing(from, to);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind, FileErrorKind::exists);
    QFile kept(to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "b");
    EXPECT_TRUE(AtomicFile::occupied(from));

    const auto written = AtomicFile::write("c", folder.filePath(QStringLiteral("none/c.json")));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (FileError{FileErrorKind::system, ENOENT}));

    const auto made = AtomicFile::makeFolder(to + QStringLiteral("/inside"));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), (FileError{FileErrorKind::system, ENOTDIR}));
}

} // namespace
} // namespace kestrune
