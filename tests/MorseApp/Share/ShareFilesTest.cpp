/*
 * Checks the scratch folders in which shares are made: how files in them are named, how a folder
 * is created or refused, and how leftovers are removed. Two clean-ups are tested. One goes by age,
 * measured against a clock given to the object, with time stamps set by hand. The other goes by
 * whether the run that took a folder still holds it, which takes a second process, so OtherRun
 * forks a child that holds a folder until it is killed.
 */
#include "MorseApp/Share/ShareFiles.h"

#include "Support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Controls and separators become spaces, and the leading dots and spaces go after that, so dots
// hidden behind a control are stripped as well: "\x01..x" ends as "x". A name with nothing left
// becomes "Tape", and the ending for the kind is added last.
TEST(ShareFiles, FileNamesAreCleanedCappedAndEnded) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA1"); // four bytes, one character
    // The literals with a control before a letter are split because a hex escape takes in each hex
    // digit that follows: "\x01c" would be one character, not two.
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
    // The last rows test the cap. 80 four-byte characters would take 320 bytes, so the byte limit
    // acts before the count and keeps 59, which is 236 bytes. "abc " 25 times is cut at 80
    // characters, just after a space, and trimming that space leaves 79.
    for (const NameCase& c : cases) {
        EXPECT_EQ(ShareFiles::fileName(c.name, c.kind), c.want) << c.what;
    }
}

TEST(ShareFiles, EveryNameFitsLinuxsLimit) {
    const QString wide = QString::fromUtf8("\xE4\xB8\x80"); // three bytes
    // Characters of three bytes, a letter with a combining accent, and an emoji with a modifier
    // (eight bytes a pair) show that the limit is kept in bytes. The vertical video has the
    // longest ending, so it leaves the least room.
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
    EXPECT_NE(first->path(), second->path());
    // Both the root and the share's own folder are to be open to their owner alone; the mask drops
    // the file type bits that st_mode also holds.
    for (const QString& folder : {files.root(), first->path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700) << folder.toStdString();
    }
    // Equal to its own upper case, so the folder's name has no lower-case letters.
    EXPECT_EQ(QFileInfo(first->path()).fileName(), QFileInfo(first->path()).fileName().toUpper());
}

TEST(ShareFiles, ARootThatIsALinkOrAFileIsRefused) {
    QTemporaryDir temporary;
    const QString elsewhere = temporary.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString link = temporary.path() + QStringLiteral("/Kestrune-Share");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_FALSE(ShareFiles(link).folder());
    // A refusal alone is not enough: nothing may have been made through the link before it was
    // noticed.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString file = temporary.path() + QStringLiteral("/file");
    // The unnamed QFile closes at the end of the statement and leaves an empty file, under which
    // no folder can be made.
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
    // The path in the failure is the folder that stood in the way: under a file that is the file
    // itself, not the root asked for. The errno is 0 where the refusal is not the system's, and
    // ENAMETOOLONG for the name of 300 characters.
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
    // Sets the access and the modification time alike. AT_SYMLINK_NOFOLLOW below ages a link
    // itself; without it the folder behind the link would get the time instead.
    const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ShareFiles, OldEntriesGoAndLinksAreNotFollowed) {
    QTemporaryDir temporary;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const ShareFiles files(temporary.path() + QStringLiteral("/root"), [now] { return now; });
    const QString old = files.folder()->path();
    const QString recent = files.folder()->path();
    QFile(old + QStringLiteral("/a.png")).open(QIODevice::WriteOnly);
    const QString stray = files.root() + QStringLiteral("/stray");
    QFile(stray).open(QIODevice::WriteOnly);
    // An old link to a folder outside: the link goes, the folder and its file stay.
    const QString outside = temporary.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    const QString link = files.root() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));

    // Ageing comes after all files are made, because adding a file to a folder renews that
    // folder's modification time. Against a limit of 86400 s, 25 hours (90000 s) is over and 23
    // hours (82800 s) is under.
    age(old, now.addSecs(-25 * 3600));
    age(recent, now.addSecs(-23 * 3600));
    age(stray, now.addSecs(-25 * 3600));
    age(link, now.addSecs(-25 * 3600));
    files.removeOld(86400);

    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_FALSE(QFileInfo::exists(stray));
    // Asks about the link itself, since exists() follows it and would answer for the folder
    // outside.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep")));
}

TEST(ShareFiles, ClearingAMissingRootDoesNothing) {
    QTemporaryDir temporary;
    ShareFiles(temporary.path() + QStringLiteral("/none")).removeOld(86400);
    // Clearing must not create the root it was asked to clear.
    EXPECT_FALSE(QFileInfo::exists(temporary.path() + QStringLiteral("/none")));
}

// Bounded: a child that does not answer or end fails its case instead of hanging it.
constexpr int childPatienceMs = 10000;

// Another run of the application making a video: a process of its own that takes a share folder,
// begins its partial file and waits until it is killed. Killed and reaped when dropped.
class OtherRun {
public:
    // The child sends the path of its folder through a pipe and the parent reads until the pipe is
    // closed. The partial file is begun before the path is sent, so once the constructor returns
    // with a path, the folder is already in the state the test needs. If the pipe or the fork
    // fails, the path stays empty.
    explicit OtherRun(const ShareFiles& files) {
        int ends[2];
        if (::pipe(ends) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            // Lives outside the if below so that the child keeps its hold on the folder during the
            // endless wait; as SIGKILL runs no destructors, the folder is then left just as it
            // stood.
            std::optional<ShareFolder> folder;
            if (auto made = files.folder()) {
                folder = std::move(*made);
            }
            const QByteArray path = folder ? QFile::encodeName(folder->path()) : QByteArray();
            if (folder) {
                const QByteArray partial = path + "/.Tape (Square)-1.partial.mp4";
                const int file = ::open(partial.constData(), O_WRONLY | O_CREAT, 0600);
                [[maybe_unused]] const ssize_t begun = ::write(file, "ftyp", 4);
            }
            [[maybe_unused]] const ssize_t told =
                ::write(ends[1], path.constData(), static_cast<size_t>(path.size()));
            ::close(ends[1]);
            // The child must never return from here: it would go on running the tests and destroy
            // its copies of the parent's objects, the temporary directory among them.
            for (;;) {
                ::pause();
            }
        }
        ::close(ends[1]);
        if (m_pid < 0) {
            ::close(ends[0]);
            return;
        }
        m_folder = QFile::decodeName(
            QByteArray::fromStdString(test::readUntilClosed(ends[0], childPatienceMs)));
    }
    // A copy would be a second owner of the same child and would kill and reap it twice.
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;
    ~OtherRun() { kill(); }

    // The folder it took; empty when it took none.
    const QString& folder() const { return m_folder; }

    // SIGKILL, as the kernel or a user's `kill -9` ends a run; true once it is reaped.
    bool kill() {
        // Makes a second call harmless, such as the destructor's after an explicit kill. It also
        // keeps -1 from reaching ::kill, where it stands for every process that may be signalled.
        if (m_pid <= 0) {
            return true;
        }
        ::kill(m_pid, SIGKILL);
        QElapsedTimer waited;
        waited.start();
        // With WNOHANG, waitpid returns 0 while the child has not ended, so the wait can be given
        // up after childPatienceMs. In that case m_pid is kept and a later call tries again.
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (waited.elapsed() >= childPatienceMs) {
                return false;
            }
            QThread::msleep(10);
        }
        m_pid = -1;
        return true;
    }

private:
    pid_t m_pid = -1;
    QString m_folder;
};

// At start-up the share folders of runs that no longer run go, the partial file they left in
// them too; a folder a running instance holds, this one's or another's, stays whatever it holds,
// and one whose share finished stays for the age rule, as does anything a link leads to.
TEST(ShareFiles, UnfinishedSharesOfEndedRunsGoAndHeldOrFinishedOnesStay) {
    QTemporaryDir temporary;
    const ShareFiles files(temporary.path() + QStringLiteral("/cache/Kestrune-Share"));
    const QString outside = temporary.path() + QStringLiteral("/outside");
    // Both lists keep their owners alive past the clean-up: the child processes here and this
    // process's own folders below. Dropped earlier, their folders would no longer count as held.
    std::vector<std::unique_ptr<OtherRun>> runs;
    std::vector<ShareFolder> held;
    struct Case {
        const char* what;
        std::function<QString()> make; // the folder, or the link, in the root
        bool kept;
    };
    const std::vector<Case> cases{
        {"another run still making its video",
         [&] {
             runs.push_back(std::make_unique<OtherRun>(files));
             return runs.back()->folder();
         },
         true},
        {"a run killed while making its video",
         [&] {
             // Killed and reaped before the path is returned, so no one holds the folder by the
             // time of the clean-up. A kill that fails gives an empty path, which the check after
             // make reports.
             OtherRun run(files);
             return run.kill() ? run.folder() : QString();
         },
         false},
        {"this run, making a share",
         [&] {
             held.push_back(*files.folder());
             QFile(held.back().path() + QStringLiteral("/.Tape-1.partial.m4a"))
                 .open(QIODevice::WriteOnly);
             return held.back().path();
         },
         true},
        {"a finished share",
         [&] {
             // The ShareFolder is dropped on return, which ends its share in the orderly way,
             // unlike the killed run above; the folder then waits for the age rule.
             ShareFolder folder = *files.folder();
             QFile(folder.path() + QStringLiteral("/Tape (Square).mp4")).open(QIODevice::WriteOnly);
             return folder.path();
         },
         true},
        {"a link to a folder with a free lock",
         [&] {
             // The folder outside holds a lock file that no one holds, so a clean-up that followed
             // the link would take it for an abandoned share.
             QDir().mkpath(outside);
             QFile(outside + u'/' + QLatin1StringView(ShareFiles::lockName))
                 .open(QIODevice::WriteOnly);
             const QString link = files.root() + QStringLiteral("/link");
             QFile::link(outside, link);
             return link;
         },
         true},
    };
    std::vector<QString> made;
    for (const Case& c : cases) {
        // All folders are made before the single clean-up, so each is judged beside the others.
        // Checking that each exists now shows that one missing later was removed.
        made.push_back(c.make());
        ASSERT_FALSE(made.back().isEmpty()) << c.what;
        ASSERT_TRUE(QFileInfo(made.back()).isDir()) << c.what;
    }
    files.removeAbandoned();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        const QFileInfo folder(made[k]);
        EXPECT_EQ(folder.exists() || folder.isSymLink(), cases[k].kept);
        if (cases[k].kept) {
            // A folder kept but emptied would also be a loss. Hidden entries have to be listed,
            // because the partial files begin with a dot.
            EXPECT_FALSE(QDir(made[k]).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside + u'/' + QLatin1StringView(ShareFiles::lockName)));

    // Once the running one is killed, the next start takes its folder too.
    ASSERT_TRUE(runs.front()->kill());
    files.removeAbandoned();
    EXPECT_FALSE(QFileInfo::exists(made.front()));
}

} // namespace
} // namespace kestrune
