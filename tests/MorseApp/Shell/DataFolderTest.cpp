#include "MorseApp/Shell/DataFolderAccess.h"
#include "MorseApp/Shell/SingleInstance.h"

#include "MorseApp/Support/StoreTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <utility>

namespace kestrune {
namespace {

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
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Nothing can be saved in the folder "
                             "\u201c/home/ann/.local/share/Kestrune\u201d: No space left on "
                             "device.\n\nOpen Read-Only shows your Library, the course and your "
                             "settings, but nothing you change is saved. Quit leaves the folder "
                             "as it is."));
    EXPECT_EQ(buttonTexts(*box),
              (QStringList{DataFolderDialog::openReadOnly, DataFolderDialog::quit}));
    EXPECT_EQ(box->defaultButton()->text(), DataFolderDialog::openReadOnly);
    EXPECT_EQ(box->escapeButton()->text(), DataFolderDialog::quit);

    const DataFolderProblem closed{QStringLiteral("/srv/k"), QStringLiteral("Permission denied"),
                                   false};
    const auto refused = DataFolderDialog::make(closed);
    EXPECT_EQ(refused->text(), QStringLiteral("Kestrune can\u2019t use its data folder."));
    EXPECT_EQ(buttonTexts(*refused), QStringList{DataFolderDialog::quit});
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

// What the diagnosis finds for a folder that cannot be made, and for one that is there.
TEST(DataFolderDialog, TheDiagnosisNamesTheReason) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(test::writeBytes(file, "x"));
    const DataFolderProblem underFile = DataFolderProblem::diagnose(file + "/Kestrune");
    EXPECT_FALSE(underFile.readable);
    EXPECT_FALSE(underFile.reason.isEmpty());

    const DataFolderProblem there = DataFolderProblem::diagnose(dir.path());
    EXPECT_TRUE(there.readable);
    EXPECT_EQ(there.reason, QStringLiteral("its lock file cannot be made"));
    EXPECT_EQ(test::namesIn(dir.path()), QStringList{QStringLiteral("a file")})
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
