#include "LearnRig.h"
#include "MorseApp/Instrument/Views/AnswerFocus.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/GradeStrip.h"
#include "MorseApp/Learn/LearnRunPanel.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/LessonView.h"
#include "MorseApp/Learn/PracticePanel.h"
#include "MorseApp/Learn/PracticeView.h"
#include "MorseApp/Learn/StepBar.h"
#include "MorseApp/Learn/SummaryContent.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

// The run and practice panels over a real Learn controller on virtual time: the real instrument
// keyed by hand, real stores in a temporary folder.

namespace kestrune {
namespace {

using test::LearnRig;
using test::metRecord;

template <typename Card>
bool showing(const LearnRig& rig) {
    const auto content = rig.shownContent();
    return content && std::holds_alternative<Card>(content->value);
}

// Answers items right until one of `Card` is on screen.
template <typename Card>
void answerUntil(LearnRig& rig) {
    for (int guard = 0; guard < 60 && !showing<Card>(rig); ++guard) {
        rig.waitPlayback();
        const int item = rig.item();
        rig.answerShown(true);
        rig.advance(1.1);
        if (rig.item() == item && rig.learn->lesson().value()) {
            rig.learn->next();
        }
    }
    ASSERT_TRUE(showing<Card>(rig));
}

// With KESTRUNE_SCREENSHOTS set, keeps a picture of the panel under that folder for the docs.
void keepPicture(QWidget& panel, const char* name) {
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        // On the studio background the main window lays under every panel.
        QImage picture(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Theme::studio());
        panel.render(&picture, {}, {}, QWidget::DrawChildren);
        EXPECT_TRUE(picture.save(QDir(shots).filePath(QString::fromUtf8(name))));
    }
}

void activate(QWidget& window) {
    window.resize(760, 420);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(LearnRunPanel, KeyedEAndTAreGradedRightOnTheLessonScreen) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    LearnRunPanel panel(*rig.learn);
    activate(panel);
    EXPECT_FALSE(panel.lessonView()->isHidden());
    EXPECT_TRUE(panel.practicePanel()->isHidden());
    answerUntil<SendCard>(rig);

    SendContent* send = panel.lessonView()->content()->send();
    std::set<QString> graded;
    for (int guard = 0; guard < 12 && graded.size() < 2 && showing<SendCard>(rig); ++guard) {
        const auto glyph = rig.learn->keyedLetter();
        ASSERT_TRUE(glyph);
        EXPECT_EQ(panel.lessonView()->content()->shown(), send);
        EXPECT_EQ(send->target()->accessibleName(), Course::label(*glyph));
        rig.key(*glyph);
        ASSERT_EQ(send->strips().size(), 1u);
        const GradeStrip* strip = send->strips().front();
        EXPECT_TRUE(strip->model().correct) << glyph->key().toStdString();
        EXPECT_TRUE(strip->accessibleName().startsWith(QStringLiteral("Read right")))
            << strip->accessibleName().toStdString();
        // The right answer's countdown runs over the main button until the next item.
        EXPECT_NE(panel.lessonView()->stepBar()->sweep(), nullptr);
        if (graded.empty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.lessonView()->sliding(); }));
            keepPicture(panel, "lesson.png");
        }
        graded.insert(glyph->key());
        rig.advance(1.1);
        EXPECT_EQ(panel.lessonView()->stepBar()->sweep(), nullptr);
    }
    EXPECT_EQ(graded, (std::set<QString>{QStringLiteral("E"), QStringLiteral("T")}));
}

TEST(LearnRunPanel, AFinishedLessonShowsItsSummaryAndReturnMovesOn) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    LearnRunPanel panel(*rig.learn);
    activate(panel);
    answerUntil<LessonSummary>(rig);
    LessonView* view = panel.lessonView();
    EXPECT_EQ(view->content()->shown(), view->content()->summary());
    EXPECT_EQ(
        view->content()->summary()->tally()->accessibleName(),
        Copy::Lesson::summary({std::get<LessonSummary>(rig.shownContent()->value).send.correct,
                               std::get<LessonSummary>(rig.shownContent()->value).send.total},
                              {std::get<LessonSummary>(rig.shownContent()->value).words.correct,
                               std::get<LessonSummary>(rig.shownContent()->value).words.total}));
    const LessonSummary summary = std::get<LessonSummary>(rig.shownContent()->value);
    EXPECT_EQ(view->content()->summary()->openedRow()->isVisible(), summary.opened.has_value());
    for (const LessonStep step : lessonOrder) {
        EXPECT_TRUE(view->header()->stepName(step)->done());
    }
    // The summary slides in with the step's change, then rests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->sliding(); }));
    keepPicture(panel, "lesson-summary.png");
    // Return presses Practise These when it shows, else Done; either leaves the lesson.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.learn->lesson().value(); }));
}

TEST(LearnRunPanel, EndLessonClosesItAndShowsTheCourse) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    LearnRunPanel panel(*rig.learn);
    activate(panel);
    EXPECT_EQ(panel.lessonView()->header()->chapterLabel()->accessibleName(),
              QStringLiteral("Chapter 1"));
    panel.lessonView()->header()->endButton()->click();
    EXPECT_FALSE(rig.learn->lesson().value());
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::course));
    EXPECT_TRUE(panel.lessonView()->isHidden());
    EXPECT_TRUE(panel.practicePanel()->isHidden());
    EXPECT_EQ(AnswerFocus::answerField(&panel), nullptr);
}

TEST(LearnRunPanel, ATypedListeningAnswerIsCheckedWithReturn) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::listening, DrillContent::single));
    LearnRunPanel panel(*rig->learn);
    activate(panel);
    EXPECT_FALSE(panel.practicePanel()->isHidden());
    rig->waitPlayback();
    PracticeRunView* run = panel.practicePanel()->view()->run();
    QLineEdit* field = run->content()->answer()->field();
    ASSERT_TRUE(showing<ListenCard>(*rig));
    // The field of an unanswered item takes the focus once it shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(run->stepBar()->mainButton()->text(), QStringLiteral("Check"));
    // The window's typing finds this field, not the chooser's steppers or the lesson's.
    EXPECT_EQ(AnswerFocus::answerField(&panel), field);
    const QString played = rig->lastPlayed();
    QTest::keyClicks(field, played.toLower());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto content = rig->shownContent();
        const auto* listen = content ? std::get_if<ListenCard>(&content->value) : nullptr;
        return listen != nullptr && listen->verdict.has_value();
    }));
    const LessonContent answered = *rig->shownContent();
    const auto& listen = std::get<ListenCard>(answered.value);
    EXPECT_EQ(listen.verdict, Verdict::makeCorrect());
    EXPECT_EQ(listen.answer, played);
    EXPECT_EQ(run->content()->answer()->rightAnswer()->accessibleName(), played);
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(run->stepBar()->mainButton()->text(), QStringLiteral("Next"));
    // With the field gone, Return presses Next.
    const int answeredItem = rig->item();
    QTest::keyClick(&panel, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->item() != answeredItem; }));
    // The next item brings the field back, empty and focused.
    rig->waitPlayback();
    ASSERT_TRUE(showing<ListenCard>(*rig));
    EXPECT_FALSE(field->isHidden());
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "none")
        << field->isVisible() << field->isEnabled() << (QApplication::activeWindow() != nullptr)
        << (field->window()->focusWidget() == field);
}

TEST(PracticePanel, TheDailyReviewStartsAndItsClockTicks) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    PracticePanel panel(*rig->learn);
    activate(panel);
    PracticeView* view = panel.view();
    ASSERT_TRUE(view->daily()->start()->isEnabled());
    keepPicture(panel, "practice.png");
    view->daily()->start()->click();
    ASSERT_TRUE(rig->learn->practice().value().running);
    EXPECT_FALSE(view->run()->isHidden());
    EXPECT_EQ(view->run()->title()->accessibleName(), QStringLiteral("Daily review"));
    EXPECT_EQ(view->run()->reviewClock()->accessibleName(), QStringLiteral("0:00 of 5:00"));
    rig->advance(65);
    EXPECT_EQ(view->run()->reviewClock()->accessibleName(), QStringLiteral("1:05 of 5:00"));
    view->run()->endButton()->click();
    EXPECT_FALSE(rig->learn->practice().value().running);
    EXPECT_TRUE(view->run()->isHidden());
}

TEST(PracticePanel, TheReviewClocksRepublishingUpdatesTheRunInPlace) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    PracticePanel panel(*rig->learn);
    activate(panel);
    ASSERT_TRUE(rig->learn->startDaily());
    PracticeRunView* run = panel.view()->run();
    // A wrong letter stays on screen with its strip until the learner moves on.
    rig->answerShown(false);
    const auto content = rig->shownContent();
    ASSERT_TRUE(content);
    SendContent* send = run->content()->send();
    ASSERT_EQ(run->content()->shown(), send);
    ASSERT_FALSE(send->strips().empty());
    const std::vector<GradeStrip*> strips = send->strips();
    const QString grade = strips.front()->accessibleName();
    QWidget* focused = QApplication::focusWidget();
    const std::size_t published = rig->practices.size();
    const int item = rig->item();
    for (int second = 0; second < 4; ++second) {
        rig->advance(1);
    }
    EXPECT_GE(rig->practices.size(), published + 3); // the clock ticked once a second
    EXPECT_EQ(rig->item(), item);
    EXPECT_EQ(rig->shownContent(), content);
    EXPECT_EQ(send->strips(), strips);
    EXPECT_EQ(strips.front()->accessibleName(), grade);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(run->reviewClock()->accessibleName(),
              PracticeRunView::clockText(rig->learn->practice().value().running->elapsed, 300));
}

TEST(PracticePanel, StartChapterRightAfterFocusPracticeOpensItIsIgnoredUntilTheGuardIsOver) {
    // Chapter 1 done, its letters not yet keyed often enough to open chapter 2.
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}, {1}));
    ASSERT_TRUE(rig->learn->startFocus());
    PracticePanel panel(*rig->learn);
    activate(panel);
    PracticeRunView* run = panel.view()->run();
    for (int guard = 0; guard < 40 && !rig->learn->practice().value().running->opened; ++guard) {
        rig->keyUntilItMovesOn();
    }
    ASSERT_EQ(rig->learn->practice().value().running->opened, 2);
    ASSERT_FALSE(run->startChapter()->isHidden());
    const double moved = *rig->learn->autoMoved();

    // A press meant for the item the automatic move replaced.
    rig->scheduler.advanceTo(moved + 0.349);
    run->startChapter()->click();
    EXPECT_FALSE(rig->learn->lesson().value());
    EXPECT_EQ(rig->learn->practice().value().running->opened, 2);

    rig->scheduler.advanceTo(moved + LearnController::tapGuard);
    run->startChapter()->click();
    ASSERT_TRUE(rig->learn->lesson().value());
    EXPECT_EQ(rig->learn->lesson().value()->chapter, 2);
    EXPECT_EQ(rig->navigator.place(), Place::makeLesson(2));
}

} // namespace
} // namespace kestrune
