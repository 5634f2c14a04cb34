#include "MorseApp/Shell/DataFolderAccess.h"
#include "MorseApp/Shell/SingleInstance.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/ChildProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace kestrune {
namespace {

// The diagnosis as an ordinary user makes it: as root, in a child process that has become
// "nobody" first, since root passes every permission. None when the child could not say.
std::optional<DataFolderProblem> asOrdinaryUser(const QString& folder) {
    if (::geteuid() != 0) {
        return DataFolderProblem::diagnose(folder);
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(2);
        }
        const DataFolderProblem problem = DataFolderProblem::diagnose(folder);
        const QByteArray said =
            (problem.readable ? QByteArray("1") : QByteArray("0")) + problem.reason.toUtf8();
        const bool written =
            ::write(ends[1], said.constData(), static_cast<size_t>(said.size())) == said.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    // Bounded: a child stuck after the fork is ended, and the case fails instead of hanging.
    constexpr int patienceMs = 10000;
    QElapsedTimer waited;
    waited.start();
    const QByteArray said = QByteArray::fromStdString(test::readUntilClosed(ends[0], patienceMs));
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (waited.elapsed() >= patienceMs) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        QThread::msleep(10);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.isEmpty()) {
        return std::nullopt;
    }
    return DataFolderProblem{folder, QString::fromUtf8(said.mid(1)), said.front() == '1'};
}

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (const QAbstractButton* button : box.buttons()) {
        texts.append(button->text());
    }
    texts.sort();
    return texts;
}

// The dialog says what is wrong with which folder, and offers read-only only where the folder
// can be read.
TEST(DataFolderDialog, SaysWhatIsWrongWithWhichFolderAndOffersReadOnlyWhereItCanBeRead) {
    const DataFolderProblem full{QStringLiteral("/home/ann/.local/share/Kestrune"),
                                 QStringLiteral("No space left on device"), true};
    const auto box = DataFolderDialog::make(full);
    EXPECT_EQ(box->text(), QStringLiteral("Kestrune can\u2019t save in its data folder."));
    EXPECT_EQ(full.explanation(),
              QStringLiteral("Nothing can be saved in this folder: No space left on device.\n"
                             "\u201c/home/ann/.local/share/Kestrune\u201d\n\nOpen Read-Only "
                             "shows your Library, the course and your settings, but nothing you "
                             "change is saved. Quit leaves the folder as it is."));
    // The folder on a line of its own that never wraps, whole where it fits.
    EXPECT_TRUE(box->informativeText().contains(
        QStringLiteral("<p style=\"white-space:pre\">\u201c/home/ann/.local/share/"
                       "Kestrune\u201d</p>")))
        << box->informativeText().toStdString();
    EXPECT_EQ(buttonTexts(*box),
              (QStringList{DataFolderDialog::openReadOnly, DataFolderDialog::quit}));
    EXPECT_EQ(box->defaultButton()->text(), DataFolderDialog::openReadOnly);
    EXPECT_EQ(box->escapeButton()->text(), DataFolderDialog::quit);

    const DataFolderProblem closed{QStringLiteral("/srv/k"), QStringLiteral("Permission denied"),
                                   false};
    const auto refused = DataFolderDialog::make(closed);
    EXPECT_EQ(refused->text(), QStringLiteral("Kestrune can\u2019t use its data folder."));
    EXPECT_EQ(buttonTexts(*refused), QStringList{DataFolderDialog::quit});
    EXPECT_EQ(closed.explanation(),
              QStringLiteral("This folder can\u2019t be used: Permission denied.\n\u201c/srv/k"
                             "\u201d\n\nCheck the folder and its permissions, then open "
                             "Kestrune again."));
    EXPECT_TRUE(refused->informativeText().contains(QStringLiteral("Permission denied")));

    // The shown dialog answers what was clicked.
    for (const auto& [button, want] : {std::pair{DataFolderDialog::openReadOnly, true},
                                       std::pair{DataFolderDialog::quit, false}}) {
        const QString name = button;
        QTimer::singleShot(0, [name] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            for (QAbstractButton* b : shown->buttons()) {
                if (b->text() == name) {
                    b->click();
                }
            }
        });
        EXPECT_EQ(DataFolderDialog::ask(full), want) << name.toStdString();
    }
}

// A folder too long for its line keeps both ends, its middle left out, and is whole in the
// tooltip; a path is escaped, never read as markup.
TEST(DataFolderDialog, ALongFolderIsShortenedInItsMiddleAndWholeInItsTooltip) {
    const QString deep = QStringLiteral("/home/ann/<b>") + QString(30, u'x') + QStringLiteral("/") +
                         QString(60, u'y') + QStringLiteral("/.local/share/Kestrune");
    const DataFolderProblem problem{deep, QStringLiteral("Permission denied"), false};
    const auto box = DataFolderDialog::make(problem);
    const QString text = box->informativeText();
    const qsizetype from = text.indexOf(QStringLiteral("white-space:pre\">"));
    ASSERT_GE(from, 0) << text.toStdString();
    const qsizetype start = text.indexOf(u'>', from) + 1;
    const QString line = text.mid(start, text.indexOf(QStringLiteral("</p>"), start) - start);
    EXPECT_TRUE(line.startsWith(QStringLiteral("\u201c/home/ann/&lt;b&gt;"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("share/Kestrune\u201d"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
    EXPECT_LE(box->fontMetrics().horizontalAdvance(
                  QString(line)
                      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))),
              DataFolderDialog::pathWidth);
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    // As the tooltip shows it: Qt draws a tooltip that looks like markup as rich text.
    const QString tip = informative->toolTip();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(Qt::mightBeRichText(tip) ? shown.toPlainText() : tip, deep) << tip.toStdString();
}

// Standard error says what happened, once it has: opened read-only, or not started and why.
TEST(DataFolderDialog, StandardErrorSaysWhatHappened) {
    const DataFolderProblem full{QStringLiteral("/home/ann/.local/share/Kestrune"),
                                 QStringLiteral("No space left on device"), true};
    const DataFolderProblem closed{QStringLiteral("/srv/k"), QStringLiteral("Permission denied"),
                                   false};
    const struct {
        const char* name;
        const DataFolderProblem& problem;
        bool openedReadOnly;
        QString line;
    } cases[] = {
        {"opened read-only", full, true,
         QStringLiteral("Kestrune opened the data folder /home/ann/.local/share/Kestrune "
                        "read-only: nothing can be saved there (No space left on device), so "
                        "nothing is saved this run.")},
        {"the user quit", full, false,
         QStringLiteral("Kestrune did not start: nothing can be saved in the data folder "
                        "/home/ann/.local/share/Kestrune (No space left on device).")},
        {"a folder that cannot be made", closed, false,
         QStringLiteral("Kestrune cannot start: the data folder /srv/k cannot be made "
                        "(Permission denied).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.problem.stderrLine(c.openedReadOnly), c.line);
    }
    // A folder that is there but cannot be read is "used", not "made".
    QTemporaryDir dir;
    const DataFolderProblem there{dir.path(), QStringLiteral("Permission denied"), false};
    EXPECT_EQ(there.stderrLine(false),
              QStringLiteral("Kestrune cannot start: the data folder %1 cannot be used "
                             "(Permission denied).")
                  .arg(dir.path()));
}

// What a folder that cannot be used at all is diagnosed as, however it fails: a file in its
// place, a file where a folder above it should be, a folder its user may not open (as root, in
// a child that has become "nobody", whom the folder's permissions do bind).
TEST(DataFolderDialog, TheDiagnosisNamesTheReasonForEveryUnusableFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) |
                                                      QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    const QString file = dir.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(test::writeBytes(file, "x"));
    const QString closed = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::Permissions()));

    const struct {
        const char* name;
        QString folder;
        int error;
        const char* stderrVerb;
    } cases[] = {
        {"a file in its place", file, ENOTDIR, "made"},
        {"a file above it", file + QStringLiteral("/Kestrune"), ENOTDIR, "made"},
        {"a folder that may not be opened", closed, EACCES, "used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DataFolderProblem> problem = asOrdinaryUser(c.folder);
        ASSERT_TRUE(problem) << "no ordinary user to diagnose as";
        EXPECT_FALSE(problem->readable);
        EXPECT_EQ(problem->reason, QString::fromLocal8Bit(std::strerror(c.error)));
        EXPECT_EQ(problem->headline(), QStringLiteral("Kestrune can\u2019t use its data folder."));
        EXPECT_TRUE(problem->stderrLine(false).contains(
            QStringLiteral("cannot be %1 (").arg(QString::fromLatin1(c.stderrVerb))))
            << problem->stderrLine(false).toStdString();
    }
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));

    const DataFolderProblem there = DataFolderProblem::diagnose(dir.path());
    EXPECT_TRUE(there.readable);
    EXPECT_EQ(there.reason, QStringLiteral("its lock file cannot be made"));
    EXPECT_EQ(test::namesIn(dir.path()),
              (QStringList{QStringLiteral("a file"), QStringLiteral("closed")}))
        << "the probe leaves nothing";
}

// The socket is the user's own: its folder mode 0700, one socket per data folder, whatever the
// spelling of the folder's path; a request is answered once the window was shown.
TEST(SingleInstance, ASecondLaunchReachesTheInstanceOfItsOwnDataFolderOnly) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QTemporaryDir data;
    const auto path = SingleInstance::socketPath(data.path());
    ASSERT_TRUE(path) << path.error().toStdString();
    EXPECT_EQ(SingleInstance::socketPath(data.path() + QStringLiteral("/./")), path);
    EXPECT_NE(SingleInstance::socketPath(data.filePath(QStringLiteral("other"))), path);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(*path).path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    EXPECT_FALSE(SingleInstance::askToShow(*path, 200)) << "nobody listens yet";
    int shown = 0;
    SingleInstance instance([&shown] { ++shown; });
    ASSERT_TRUE(instance.listen(*path));
    bool answered = false;
    // The asking side blocks, as a second process does: here it runs on a thread of its own.
    std::thread second([&] { answered = SingleInstance::askToShow(*path, 5000); });
    EXPECT_TRUE(test::waitUntil([&shown] { return shown == 1; }));
    test::waitUntil([] { return false; }, 100);
    second.join();
    EXPECT_TRUE(answered);
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace kestrune
