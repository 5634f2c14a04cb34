#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Share/SharingPresenter.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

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
    EXPECT_EQ(SharingPresenter::point(*content, false), content->rect().center());
    EXPECT_EQ(SharingPresenter::point(*content, true), QPoint(content->width() - 60, 0));
    EXPECT_EQ(SharingPresenter::point(*button, true), QPoint(0, 20));
}

TEST(SharingPresenter, SaveComesFirstAndMailOnlyWithItsPortal) {
    QWidget anchor;
    anchor.resize(100, 40);
    anchor.show();
    bool mail = false;
    QStringList done;
    SharingPresenter presenter(ShareDesktop{
        .copy = [&](const QString& file) { done << QStringLiteral("copy ") + file; },
        .openWith = [&](const QString& file, QWidget*) { done << QStringLiteral("open ") + file; },
        .email = [&](const QString& file, QWidget*) { done << QStringLiteral("mail ") + file; },
        .offersEmail = [&] { return mail; },
        .showInFolder = [&](const QString& file) { done << QStringLiteral("show ") + file; },
    });
    presenter.present(QStringLiteral("/share/Tape.png"), &anchor);
    ASSERT_TRUE(presenter.picker());
    EXPECT_EQ(titles(*presenter.picker()),
              (QStringList{QStringLiteral("Save\u2026"), QStringLiteral("Copy"),
                           QStringLiteral("Open With\u2026"), QStringLiteral("Show in Folder")}));
    mail = true;
    presenter.present(QStringLiteral("/share/Tape.m4a"), &anchor);
    ASSERT_TRUE(presenter.picker());
    const QList<QAction*> items = presenter.picker()->actions();
    EXPECT_EQ(titles(*presenter.picker()),
              (QStringList{QStringLiteral("Save\u2026"), QStringLiteral("Copy"),
                           QStringLiteral("Open With\u2026"), QStringLiteral("Send by Email\u2026"),
                           QStringLiteral("Show in Folder")}));
    for (int i = 1; i < items.size(); ++i) {
        items[i]->trigger();
    }
    EXPECT_EQ(done, (QStringList{QStringLiteral("copy /share/Tape.m4a"),
                                 QStringLiteral("open /share/Tape.m4a"),
                                 QStringLiteral("mail /share/Tape.m4a"),
                                 QStringLiteral("show /share/Tape.m4a")}));
    presenter.reveal(QStringLiteral("/share/x.png"));
    EXPECT_EQ(done.back(), QStringLiteral("show /share/x.png"));
}

TEST(SharingPresenter, SaveCopiesWhereTheUserChoseOrSaysItCannot) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Tape.png"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("picture");
    made.close();
    QWidget anchor;
    anchor.show();
    SharingPresenter presenter(ShareDesktop{});
    QStringList problems;
    presenter.onProblem = [&](const QString& sentence) { problems << sentence; };
    QString answer;
    QString proposed;
    presenter.chooseTarget = [&](const QString& name, QWidget*,
                                 std::function<void(const QString&)> chosen) {
        proposed = name;
        chosen(answer);
    };
    presenter.present(file, &anchor);

    answer = folder.filePath(QStringLiteral("Saved.png"));
    presenter.save();
    EXPECT_EQ(proposed, QStringLiteral("Tape.png"));
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("picture"));

    answer.clear(); // cancelled
    presenter.save();
    EXPECT_TRUE(problems.isEmpty());

    answer = folder.filePath(QStringLiteral("missing/Saved.png"));
    presenter.save();
    EXPECT_EQ(problems, QStringList{Copy::Share::cannotSaveThere()});
}

} // namespace
} // namespace kestrune
