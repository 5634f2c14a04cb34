#include "MorseApp/Share/ShareFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <fcntl.h>

namespace kestrune {
namespace {

struct NameCase {
    const char* what;
    QString name;
    ShareKind kind;
    QString want;
};

QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(ShareFiles, FileNamesAreCleanedCappedAndEnded) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA1"); // four bytes, one character
    const std::vector<NameCase> cases{
        {"separators", QStringLiteral("a/b:c\\d"), ShareKind::image, QStringLiteral("a b c d.png")},
        {"leading dots and spaces", QStringLiteral("  ..Notes  "), ShareKind::audio,
         QStringLiteral("Notes.m4a")},
        {"only dots", QStringLiteral("..."), ShareKind::audio, QStringLiteral("Tape.m4a")},
        {"a newline", QStringLiteral("line one\nline two"), ShareKind::image,
         QStringLiteral("line one line two.png")},
        {"empty", QString(), ShareKind::squareVideo, QStringLiteral("Tape (Square).mp4")},
        {"vertical", QStringLiteral("CQ test"), ShareKind::verticalVideo,
         QStringLiteral("CQ test (Vertical).mp4")},
        {"C0 controls",
         QStringLiteral("a\tb\x01"
                        "c\x7f"
                        "d"),
         ShareKind::image, QStringLiteral("a b c d.png")},
        {"C1 controls", QStringLiteral("a\u0085b\u009fc"), ShareKind::image,
         QStringLiteral("a b c.png")},
        {"a right-to-left override", QStringLiteral("evil\u202Egnp.exe"), ShareKind::image,
         QStringLiteral("evil gnp.exe.png")},
        {"zero-width and byte-order marks", QStringLiteral("a\u200Bb\uFEFFc"), ShareKind::image,
         QStringLiteral("a b c.png")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), ShareKind::image,
         QStringLiteral("a b c.png")},
        {"only controls", QStringLiteral("\x01\x02\u202E\n"), ShareKind::audio,
         QStringLiteral("Tape.m4a")},
        {"a lone surrogate", QString(QChar(0xD800)) + QStringLiteral("x"), ShareKind::image,
         QStringLiteral("x.png")},
        {"dots after a control", QStringLiteral("\x01..x"), ShareKind::image,
         QStringLiteral("x.png")},
        {"dots around controls", QStringLiteral("..\x01\x02.. x"), ShareKind::image,
         QStringLiteral("x.png")},
        {"dots only, between controls", QStringLiteral(". \x01 .."), ShareKind::audio,
         QStringLiteral("Tape.m4a")},
        {"100 characters keep 80", repeated(QStringLiteral("abcde"), 20), ShareKind::image,
         repeated(QStringLiteral("abcde"), 16) + QStringLiteral(".png")},
        {"80 four-byte characters keep 59", repeated(emoji, 80), ShareKind::image,
         repeated(emoji, 59) + QStringLiteral(".png")},
        {"a cut that ends in a space is trimmed", repeated(QStringLiteral("abc "), 25),
         ShareKind::image, repeated(QStringLiteral("abc "), 19) + QStringLiteral("abc.png")},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(ShareFiles::fileName(c.name, c.kind), c.want) << c.what;
    }
}

TEST(ShareFiles, EveryNameFitsLinuxsLimit) {
    const QString wide = QString::fromUtf8("\xE4\xB8\x80"); // three bytes
    for (const QString& name :
         {repeated(wide, 200), repeated(QStringLiteral("e\u0301"), 200),
          repeated(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 90)}) {
        const QString file = ShareFiles::fileName(name, ShareKind::verticalVideo);
        EXPECT_LE(file.toUtf8().size(), 255);
        EXPECT_FALSE(file.startsWith(u'.'));
    }
}

TEST(ShareFiles, EachShareGetsAPrivateFolderOfItsOwn) {
    QTemporaryDir temporary;
    const ShareFiles files(temporary.path() + QStringLiteral("/cache/Kestrune-Share"));
    const auto first = files.folder();
    const auto second = files.folder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const QString& folder : {files.root(), *first}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700) << folder.toStdString();
    }
    EXPECT_EQ(QFileInfo(*first).fileName(), QFileInfo(*first).fileName().toUpper());
}

TEST(ShareFiles, ARootThatIsALinkOrAFileIsRefused) {
    QTemporaryDir temporary;
    const QString elsewhere = temporary.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString link = temporary.path() + QStringLiteral("/Kestrune-Share");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_FALSE(ShareFiles(link).folder());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString file = temporary.path() + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(ShareFiles(file + QStringLiteral("/Kestrune-Share")).folder());
}

TEST(ShareFiles, ARefusedFolderSaysWhichFolderAndWhy) {
    QTemporaryDir temporary;
    const QString link = temporary.path() + QStringLiteral("/Kestrune-Share");
    ASSERT_TRUE(QFile::link(temporary.path(), link));
    const QString file = temporary.path() + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    // Linux refuses a name over 255 bytes.
    const QString tooLong = temporary.path() + u'/' + QString(300, u'x');
    struct Case {
        const char* what;
        QString root;
        ShareFolderFailure want;
    };
    const std::vector<Case> cases{
        {"a link", link, {ShareFolderError::notOurs, link, 0}},
        {"under a file",
         file + QStringLiteral("/Kestrune-Share"),
         {ShareFolderError::noParents, file, 0}},
        {"refused by the system", tooLong, {ShareFolderError::notMade, tooLong, ENAMETOOLONG}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = ShareFiles(c.root).folder();
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), c.want);
    }
}

void age(const QString& path, const QDateTime& when) {
    const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ShareFiles, OldEntriesGoAndLinksAreNotFollowed) {
    QTemporaryDir temporary;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const ShareFiles files(temporary.path() + QStringLiteral("/root"), [now] { return now; });
    const QString old = *files.folder();
    const QString recent = *files.folder();
    QFile(old + QStringLiteral("/a.png")).open(QIODevice::WriteOnly);
    const QString stray = files.root() + QStringLiteral("/stray");
    QFile(stray).open(QIODevice::WriteOnly);
    // An old link to a folder outside: the link goes, the folder and its file stay.
    const QString outside = temporary.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    const QString link = files.root() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));

    age(old, now.addSecs(-25 * 3600));
    age(recent, now.addSecs(-23 * 3600));
    age(stray, now.addSecs(-25 * 3600));
    age(link, now.addSecs(-25 * 3600));
    files.removeOld(86400);

    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep")));
}

TEST(ShareFiles, ClearingAMissingRootDoesNothing) {
    QTemporaryDir temporary;
    ShareFiles(temporary.path() + QStringLiteral("/none")).removeOld(86400);
    EXPECT_FALSE(QFileInfo::exists(temporary.path() + QStringLiteral("/none")));
}

} // namespace
} // namespace kestrune
