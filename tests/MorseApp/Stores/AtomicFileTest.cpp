#include "MorseApp/Stores/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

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

} // namespace
} // namespace kestrune
