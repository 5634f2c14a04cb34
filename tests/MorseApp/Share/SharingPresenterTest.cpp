/*
 * Checks the share menu, the save step and the folder a save starts in, with desktop actions
 * recorded in lists instead of carried out. `present` takes a file and an anchor and builds the
 * picker; `save` then asks for a target and copies the presented file there. What was saved shapes
 * the next menu, so the tests call `present` again after each change. Files lie in temporary
 * folders that go away with the test.
 */
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Share/SharingPresenter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kestrune {
namespace {

// Keeps the order of the menu, so one comparison checks both which entries there are and where
// they stand.
QStringList titles(const QMenu& menu) {
    QStringList names;
    for (const QAction* action : menu.actions()) {
        names << action->text();
    }
    return names;
}

TEST(SharingPresenter, ThePickerPointsWhereTheAnchorSays) {
    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    auto* button = new QWidget(content);
    window.resize(400, 300);
    button->setGeometry(10, 10, 40, 20);
    // Expected points are taken from the content's own size, so they hold whatever size the
    // window's layout has given it. For the button, 20 high, the point is its lower left corner.
    EXPECT_EQ(SharingPresenter::point(*content, false), content->rect().center());
    EXPECT_EQ(SharingPresenter::point(*content, true), QPoint(content->width() - 60, 0));
    EXPECT_EQ(SharingPresenter::point(*button, true), QPoint(0, 20));
}

TEST(SharingPresenter, SaveComesFirstAndMailOnlyWithItsPortal) {
    QWidget anchor;
    anchor.resize(100, 40);
    anchor.show();
    // Captured by reference, so changing it later changes what `offersEmail` answers at the next
    // `present`.
    bool mail = false;
    QStringList done;
    SharingPresenter presenter(ShareDesktop{
        .copy = [&](const QString& file) { done << QStringLiteral("copy ") + file; },
        .openWith = [&](const QString& file, QWidget*) { done << QStringLiteral("open ") + file; },
        .email = [&](const QString& file, QWidget*) { done << QStringLiteral("mail ") + file; },
        .offersEmail = [&] { return mail; },
        .showInFolder = [&](const QString& file) { done << QStringLiteral("show ") + file; },
    });
    // The share lies in a private cache folder: nothing to show in a folder before a save.
    presenter.present(QStringLiteral("/share/Tape.png"), &anchor);
    ASSERT_TRUE(presenter.picker());
    EXPECT_EQ(titles(*presenter.picker()),
              (QStringList{QStringLiteral("Save\u2026"), QStringLiteral("Copy"),
                           QStringLiteral("Open With\u2026")}));
    // The second `present` must ask again whether mail is offered and must replace the file as
    // well as the menu.
    mail = true;
    presenter.present(QStringLiteral("/share/Tape.m4a"), &anchor);
    ASSERT_TRUE(presenter.picker());
    const QList<QAction*> items = presenter.picker()->actions();
    EXPECT_EQ(
        titles(*presenter.picker()),
        (QStringList{QStringLiteral("Save\u2026"), QStringLiteral("Copy"),
                     QStringLiteral("Open With\u2026"), QStringLiteral("Send by Email\u2026")}));
    // Starts at 1 to leave out Save: without a `chooseTarget`, saving opens a real file dialog.
    for (int i = 1; i < items.size(); ++i) {
        items[i]->trigger();
    }
    // All three paths end in .m4a, which shows that the entries act on the file presented last,
    // not on the earlier picture.
    EXPECT_EQ(done, (QStringList{QStringLiteral("copy /share/Tape.m4a"),
                                 QStringLiteral("open /share/Tape.m4a"),
                                 QStringLiteral("mail /share/Tape.m4a")}));
    // `reveal` goes to `showInFolder` with the path it is given; no picker entry is involved.
    presenter.reveal(QStringLiteral("/share/x.png"));
    EXPECT_EQ(done.back(), QStringLiteral("show /share/x.png"));
}

TEST(SharingPresenter, SaveCopiesWhereTheUserChoseOrSaysItCannot) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Tape.png"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("picture");
    // Closing writes out what is buffered; the copy could otherwise miss the content compared
    // below.
    made.close();
    QWidget anchor;
    anchor.show();
    // The chooser reads this by reference, so each `save` below can be given another answer.
    QString answer;
    QString proposed;
    // The chooser answers before it returns, so the outcome of `save` can be checked right after
    // the call, with no event loop.
    SharingPresenter presenter(
        ShareDesktop{},
        {.chooseTarget =
             [&](const QString& name, QWidget*, std::function<void(const QString&)> chosen) {
                 proposed = name;
                 chosen(answer);
             },
         .saveSteps = {}});
    QStringList problems;
    QObject::connect(&presenter, &SharingPresenter::problem,
                     [&](const QString& sentence) { problems << sentence; });
    presenter.present(file, &anchor);

    answer = folder.filePath(QStringLiteral("Saved.png"));
    presenter.save();
    // Only the file's name is proposed, without its private folder.
    EXPECT_EQ(proposed, QStringLiteral("Tape.png"));
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("picture"));

    answer.clear(); // cancelled
    presenter.save();
    // An empty answer means that the user backed out: nothing is reported.
    EXPECT_TRUE(problems.isEmpty());

    // The folder `missing` is never made, so the copy fails. The list then holds exactly one
    // sentence, so none of the three saves reported anything else.
    answer = folder.filePath(QStringLiteral("missing/Saved.png"));
    presenter.save();
    EXPECT_EQ(problems, QStringList{Copy::Share::cannotSaveThere()});
}

// Once saved, the share offers "Show in Folder", which shows the saved copy, not the private
// file it was made in.
TEST(SharingPresenter, ShowInFolderShowsTheSavedCopy) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Tape.png"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("picture");
    made.close();
    QWidget anchor;
    anchor.show();
    QStringList shown;
    const QString target = folder.filePath(QStringLiteral("Saved.png"));
    // Actions left empty give no entry, which is why the menus below hold no Copy or Open With.
    SharingPresenter presenter(
        ShareDesktop{
            .copy = {},
            .openWith = {},
            .email = {},
            .offersEmail = {},
            .showInFolder = [&](const QString& path) { shown << path; },
        },
        {.chooseTarget = [&](const QString&, QWidget*,
                             std::function<void(const QString&)> chosen) { chosen(target); },
         .saveSteps = {}});
    presenter.present(file, &anchor);
    ASSERT_TRUE(presenter.picker());
    EXPECT_FALSE(titles(*presenter.picker()).contains(QStringLiteral("Show in Folder")));
    presenter.save();

    // The menu is put together in `present`, so the new entry shows only after presenting the file
    // again.
    presenter.present(file, &anchor);
    ASSERT_TRUE(presenter.picker());
    const QList<QAction*> items = presenter.picker()->actions();
    // Stops the test if the last entry is not Show in Folder, since `items.back()` is triggered
    // next.
    ASSERT_EQ(titles(*presenter.picker()),
              (QStringList{QStringLiteral("Save\u2026"), QStringLiteral("Show in Folder")}));
    items.back()->trigger();
    EXPECT_EQ(shown, QStringList{target});

    // A saved copy since removed is no longer offered.
    ASSERT_TRUE(QFile::remove(target));
    presenter.present(file, &anchor);
    EXPECT_EQ(titles(*presenter.picker()), QStringList{QStringLiteral("Save\u2026")});
}

// The save dialog opens in the user's folder for the kind of file, never where the process
// happens to run.
TEST(SharingPresenter, TheSaveDialogStartsInTheUsersFolderForTheKind) {
    QTemporaryDir home;
    // Kept to be put back at the end, since the environment belongs to the whole process and later
    // tests would see the change.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // Moved along with HOME because `user-dirs.dirs` in the config folder can place Pictures or
    // Music somewhere else on the machine that runs the test.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    // Made beforehand because a folder that does not exist falls back to the home folder, and the
    // cases below would all fail.
    for (const char* name : {"Pictures", "Music", "Videos", "Documents"}) {
        ASSERT_TRUE(QDir(home.path()).mkdir(QString::fromLatin1(name)));
    }
    // The suffix decides the kind; a name without one goes to Documents.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Tape.png"), QStringLiteral("Pictures")},
        {QStringLiteral("Tape.m4a"), QStringLiteral("Music")},
        {QStringLiteral("Tape.mp4"), QStringLiteral("Videos")},
        {QStringLiteral("Tape"), QStringLiteral("Documents")},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(SharingPresenter::startFolder(name), home.filePath(expected))
            << name.toStdString();
    }
    // A missing folder gives the home folder.
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Music"))).removeRecursively());
    EXPECT_EQ(SharingPresenter::startFolder(QStringLiteral("Tape.m4a")), home.path());

    // The dialog itself opens there.
    QTemporaryDir shares;
    const QString file = shares.filePath(QStringLiteral("Tape.png"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    // An empty file will do, as nothing is copied here.
    made.close();
    QWidget anchor;
    anchor.show();
    // With no `chooseTarget` given, `save` opens the real dialog as a child of the anchor, where
    // it is found by its object name.
    SharingPresenter presenter(ShareDesktop{});
    presenter.present(file, &anchor);
    presenter.save();
    auto* dialog = anchor.findChild<QFileDialog*>(QStringLiteral("shareSave"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), home.filePath(QStringLiteral("Pictures")));
    // Closes the dialog without choosing a target, so nothing is saved.
    dialog->reject();
    qputenv("HOME", oldHome);
    // `qgetenv` gives an empty value for a variable that was not set, so that case is put back by
    // unsetting it.
    if (oldConfig.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

} // namespace
} // namespace kestrune
