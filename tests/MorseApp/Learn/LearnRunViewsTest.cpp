#include "MorseApp/Instrument/Views/AnswerFocus.h"
#include "MorseApp/Kit/CodeText.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/AdvanceSweepOverlay.h"
#include "MorseApp/Learn/AnswerDraft.h"
#include "MorseApp/Learn/GradeStrip.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/LessonView.h"
#include "MorseApp/Learn/PracticeView.h"
#include "MorseApp/Learn/StepBar.h"
#include "MorseApp/Learn/StepProgress.h"
#include "MorseApp/Learn/SummaryContent.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// The views of a running lesson and practice, given plain models.

namespace kestrune {
namespace {

using Element = GradeStripModel::Element;
constexpr auto dit = MorseSymbol::dit;
constexpr auto dah = MorseSymbol::dah;

GlyphFace face(const char* key) {
    const MorseGlyph glyph = *MorseGlyph::fromKey(QString::fromUtf8(key));
    return GlyphFace{Course::label(glyph), *MorseTable::code(glyph)};
}

GlyphFace sign(Prosign prosign) {
    const MorseGlyph glyph = MorseGlyph::prosign(prosign);
    return GlyphFace{Course::label(glyph), *MorseTable::code(glyph)};
}

// Records what the views call.
struct Calls {
    std::vector<QString> answers;
    std::vector<QString> typed;
    int next = 0;
    int replay = 0;
    int showCode = 0;
    int practise = 0;
    std::vector<QString> prosigns;

    LessonActions actions() {
        return {[this](const QString& text) { answers.push_back(text); },
                [this] { ++next; },
                [this] { ++replay; },
                [this] { ++showCode; },
                [this](const GlyphFace& face) { prosigns.push_back(face.label); },
                [this](const QString& text) { typed.push_back(text); },
                [this] { ++practise; }};
    }
};

WordsCard words(bool listening, std::optional<QString> word = std::nullopt,
                std::vector<GradeStripModel> grades = {}) {
    WordsCard card;
    card.listening = listening;
    card.word = std::move(word);
    card.grades = std::move(grades);
    return card;
}

AnswerContent::Card answerCard(QString answer, std::optional<Verdict> verdict = std::nullopt,
                               std::optional<QString> reveal = std::nullopt,
                               std::vector<GlyphFace> prosigns = {}) {
    AnswerContent::Card card;
    card.answer = std::move(answer);
    card.verdict = std::move(verdict);
    card.reveal = std::move(reveal);
    card.prosigns = std::move(prosigns);
    return card;
}

// MARK: grade strip

TEST(GradeStrip, SlotsPlaceEachElementAfterTheWiderOfItsTwoLengthsAndAUnit) {
    const std::vector<Element> elements{{dit, dit, 1.1, true}, {dah, dah, 3.2, true}};
    const auto places = GradeStrip::slotsOf(elements, 10);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], (GradeStrip::Slot{0, 10, 11}));
    EXPECT_DOUBLE_EQ(places[1].x, 21);
    EXPECT_DOUBLE_EQ(places[1].expected, 30);
    EXPECT_DOUBLE_EQ(places[1].sent, 32);
    EXPECT_DOUBLE_EQ(GradeStrip::stripWidth(places), 53);
    EXPECT_TRUE(GradeStrip::slotsOf({}, 10).empty());
    EXPECT_EQ(GradeStrip::stripWidth({}), 0);
    // An added element has no ideal, a missing one no keyed length.
    const auto odd =
        GradeStrip::slotsOf({{std::nullopt, dit, 0.8, false}, {dah, std::nullopt, 0, false}}, 5);
    EXPECT_EQ(odd[0], (GradeStrip::Slot{0, 0, 4}));
    EXPECT_EQ(odd[1], (GradeStrip::Slot{9, 15, 0}));
}

TEST(GradeStrip, MistimedElementsReadShortOrLong) {
    struct Case {
        Element element;
        std::optional<QString> label;
    };
    const std::vector<Case> cases{
        {{dit, dit, 0.9, false}, QStringLiteral("short")},
        {{dit, dit, 1.0, false}, QStringLiteral("long")},
        {{dah, dah, 2.5, false}, QStringLiteral("short")},
        {{dah, dah, 3.0, false}, QStringLiteral("long")},
        {{dah, dah, 2.5, true}, std::nullopt},
        {{std::nullopt, dit, 1.5, false}, std::nullopt},
        {{dit, std::nullopt, 0, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GradeStrip::timingLabel(c.element), c.label) << c.element.units;
    }
}

// Every label is drawn whole at its natural size, centred on its slot: a mistimed first mark's
// label gets room before the first pill, a last one's after the last, and the strip asks for it.
TEST(GradeStrip, EveryDrawnTextLiesWholeInsideTheStrip) {
    struct Case {
        const char* name;
        GradeStripModel model;
        double unit;
        bool roomBefore;
    };
    const std::vector<Case> cases{
        {"a long first dit, small",
         {{{dit, dit, 1.8, false}, {dah, dah, 3.1, true}}, true, 10.2},
         7,
         true},
        {"a short first dah, small",
         {{{dah, dah, 1.6, false}, {dit, dit, 1.0, true}}, false, 9.4},
         7,
         true},
        {"a long last dit, small",
         {{{dah, dah, 3.0, true}, {dit, dit, 1.4, false}}, false, 21},
         7,
         false},
        {"a long first dit, large",
         {{{dit, dit, 1.8, false}, {dah, dah, 3.1, true}}, true, 10.2},
         17,
         false},
        {"nothing keyed", {{}, false, 0}, 7, false},
    };
    for (const Case& c : cases) {
        GradeStrip strip(c.model, c.unit, c.unit < 10 ? 8 : 14);
        strip.resize(strip.sizeHint());
        EXPECT_EQ(GradeStrip::labelReach(c.model, c.unit).before > 0, c.roomBefore) << c.name;
        const QRectF room(strip.rect());
        for (const DrawnText& text : strip.texts()) {
            EXPECT_TRUE(room.contains(text.box)) << c.name << ": " << text.text.toStdString();
            EXPECT_GE(text.box.width(),
                      QFontMetricsF(text.font).horizontalAdvance(text.text) - 0.01)
                << c.name;
        }
    }
}

TEST(GradeStrip, AnnouncesTheGradeAndCountsEveryElementOff) {
    EXPECT_EQ(GradeStrip::accessibleLabel({{{dit, dit, 1, true}}, true, 12.4}),
              Copy::Lesson::grade(true, 0, 12.4));
    const GradeStripModel twoOff{
        {{dit, dit, 1, true}, {std::nullopt, dit, 1, false}, {dah, std::nullopt, 0, false}},
        false,
        9};
    EXPECT_EQ(GradeStrip::accessibleLabel(twoOff), Copy::Lesson::grade(false, 2, 9));
    // A labelled strip is taller by the labels' room; an empty one is only the speed line.
    GradeStrip empty({{}, true, 10}, 10, 14);
    GradeStrip labelled({{{dit, dit, 0.5, false}}, false, 10}, 10, 14);
    EXPECT_EQ(labelled.sizeHint().height() - empty.sizeHint().height(), GradeStrip::labelPadding);
    EXPECT_GT(empty.sizeHint().width(), 0);
}

// A wrong letter says what was keyed, as a character or, when it makes none, as its code, and
// every line the speed (a small strip of a word shows the keyed letter alone before it); a right
// one, or one with nothing keyed, shows only the speed.
TEST(GradeStrip, AWrongLetterSaysWhatWasKeyed) {
    struct Case {
        const char* name;
        GradeStripModel model;
        QString line;      // the strip's own
        QString smallLine; // among the small strips of a word
    };
    const std::vector<Case> cases{
        // T asked for, a long dah and a dit keyed: N.
        {"read as another letter",
         {{{dah, dah, 4.8, false}, {std::nullopt, dit, 1, true}}, false, 11.6},
         QStringLiteral("That was N \u00B7 12 WPM"),
         QStringLiteral("N \u00B7 12 WPM")},
        // A dit too long reads as T.
        {"one element, read as T",
         {{{dit, dah, 3.2, false}}, false, 14},
         QStringLiteral("That was T \u00B7 14 WPM"),
         QStringLiteral("T \u00B7 14 WPM")},
        // Six dahs make no character.
        {"no character",
         {std::vector<Element>(6, Element{std::nullopt, dah, 3, true}), false, 20},
         QStringLiteral("That was ") + MorseString::of(MorseCode(6, dah)) +
             QStringLiteral(" \u00B7 20 WPM"),
         MorseString::of(MorseCode(6, dah)) + QStringLiteral(" \u00B7 20 WPM")},
        {"right",
         {{{dit, dit, 1, true}}, true, 12},
         QStringLiteral("12 WPM"),
         QStringLiteral("12 WPM")},
        {"nothing keyed",
         {{{dit, std::nullopt, 0, false}}, false, 0},
         QStringLiteral("0 WPM"),
         QStringLiteral("0 WPM")},
    };
    ASSERT_FALSE(MorseTable::glyph(MorseCode(6, dah)));
    for (const Case& c : cases) {
        EXPECT_EQ(GradeStrip::line(c.model, false), c.line) << c.name;
        EXPECT_EQ(GradeStrip::line(c.model, true), c.smallLine) << c.name;
        // The strip is wide enough for its line.
        const GradeStrip strip(c.model, 17, 14);
        EXPECT_GE(strip.sizeHint().width(),
                  QFontMetrics(TypeScale::caption()).horizontalAdvance(c.line))
            << c.name;
    }
}

// MARK: summary

TEST(SummaryContent, ShowsTheOpenedChapterOrWhatStillNeedsPractice) {
    SummaryContent card({});
    card.set(LessonSummary{{4, 5}, {2, 3}, 7, {QStringLiteral("U")}, true}, 6);
    EXPECT_EQ(card.tally()->accessibleName(), QStringLiteral("Letters 4 of 5 · Words 2 of 3"));
    EXPECT_FALSE(card.openedRow()->isHidden());
    EXPECT_TRUE(card.needs()->parentWidget()->isHidden());

    card.set(
        LessonSummary{
            {3, 5}, {0, 0}, std::nullopt, {QStringLiteral("U"), QStringLiteral("C")}, false},
        6);
    EXPECT_EQ(card.tally()->accessibleName(), QStringLiteral("Letters 3 of 5"));
    EXPECT_TRUE(card.openedRow()->isHidden());
    EXPECT_EQ(card.needs()->text(), QStringLiteral("Keep practising U C to open chapter 7."));
    EXPECT_TRUE(card.practise()->isHidden());
    EXPECT_FALSE(card.pressDefault());

    card.set(LessonSummary{{0, 0}, {0, 0}, std::nullopt, {}, true}, 6);
    EXPECT_EQ(card.tally()->accessibleName(), QString());
    EXPECT_TRUE(card.needs()->parentWidget()->isHidden());
}

TEST(LessonView, ReturnOnTheSummaryPressesPractiseTheseOnlyWhenItShows) {
    test::FakeClock time;
    Calls calls;
    LessonView view(time.clock(), false);
    view.setActions(calls.actions(), {});
    view.resize(700, 400);
    view.show();
    LessonModel model;
    model.chapter = 6;
    model.content = {LessonSummary{{4, 5}, {2, 3}, std::nullopt, {QStringLiteral("U")}, true}};
    view.set(model);
    EXPECT_EQ(view.stepBar()->mainButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(qobject_cast<InkButton*>(view.stepBar()->mainButton()), nullptr);
    view.pressDefault();
    QTest::qWait(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.practise == 1; }));
    EXPECT_EQ(calls.next, 0);

    // Nothing to practise: the prominent Done takes Return.
    model.content = {LessonSummary{{5, 5}, {3, 3}, 7, {}, true}};
    view.set(model);
    ASSERT_NE(qobject_cast<InkButton*>(view.stepBar()->mainButton()), nullptr);
    view.pressDefault();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.next == 1; }));
    EXPECT_EQ(calls.practise, 1);
    // The summary has no step: every finished step shows done, none current.
    for (const LessonStep step : lessonOrder) {
        EXPECT_FALSE(view.header()->stepName(step)->current());
    }
}

// MARK: advance sweep

TEST(AdvanceSweep, TheWashCoversWhatIsLeftOfTheSecondOnTheFakeClock) {
    test::FakeClock time{50};
    QWidget button;
    button.resize(100, 28);
    {
        AdvanceSweepOverlay sweep(AdvanceCue{0.5}, time.clock(), false, &button);
        EXPECT_DOUBLE_EQ(sweep.progress(), 0.5);
        const auto wash = sweep.currentWash();
        EXPECT_DOUBLE_EQ(wash.rect.left(), 50);
        EXPECT_DOUBLE_EQ(wash.rect.width(), 50);
        EXPECT_DOUBLE_EQ(wash.opacity, AdvanceSweepOverlay::washOpacity);
        time.advance(0.25);
        EXPECT_DOUBLE_EQ(sweep.currentWash().rect.left(), 75);
        time.advance(1);
        EXPECT_DOUBLE_EQ(sweep.currentWash().rect.width(), 0);
        EXPECT_EQ(sweep.geometry(), button.rect());
        EXPECT_TRUE(sweep.testAttribute(Qt::WA_TransparentForMouseEvents));
        // Hidden from assistive technologies, which read the control beneath.
        const QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&sweep);
        ASSERT_NE(spoken, nullptr);
        EXPECT_TRUE(spoken->state().invisible);
        EXPECT_EQ(spoken->childCount(), 0);
        EXPECT_EQ(spoken->text(QAccessible::Name), QString());
    }
    AdvanceSweepOverlay late(AdvanceCue{1.5}, time.clock(), false, &button);
    EXPECT_DOUBLE_EQ(late.currentWash().rect.width(), 0);
    // It fades in over the first 80 ms.
    const auto early = AdvanceSweepOverlay::wash(0.04, false, QSizeF(100, 28));
    EXPECT_NEAR(early.opacity, AdvanceSweepOverlay::washOpacity / 2, 1e-9);
    EXPECT_NEAR(early.rect.left(), 4, 1e-9);
}

TEST(AdvanceSweep, WithReducedMotionTheWashOnlyFadesInAndThenRests) {
    test::FakeClock time{10};
    QWidget button;
    button.resize(80, 28);
    AdvanceSweepOverlay sweep(AdvanceCue{0}, time.clock(), true, &button);
    EXPECT_TRUE(sweep.running());
    time.advance(0.125);
    EXPECT_NEAR(sweep.currentWash().opacity, AdvanceSweepOverlay::washOpacity / 2, 1e-9);
    EXPECT_EQ(sweep.currentWash().rect, QRectF(0, 0, 80, 28));
    time.advance(0.2);
    EXPECT_DOUBLE_EQ(sweep.currentWash().opacity, AdvanceSweepOverlay::washOpacity);
    // At full strength nothing more is drawn: the frames stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sweep.running(); }));
}

// MARK: step bar

TEST(StepBar, TheMainButtonChecksAnUnansweredItemAndMovesOnOtherwise) {
    test::FakeClock time;
    Calls calls;
    QString typed = QStringLiteral("ET");
    StepBar bar(time.clock(), false);
    bar.setActions(calls.actions(), {[&] { return typed; }, {}});
    bar.resize(600, StepBar::barHeight);
    struct Case {
        LessonContent content;
        bool doneLine;
        QString title;
        bool answers;
        bool replay;
    };
    const std::vector<Case> cases{
        {{ListenCard{}}, false, QStringLiteral("Check"), true, true},
        {{ListenCard{QStringLiteral("E"), Verdict::makeCorrect(), {}, {}}},
         false,
         QStringLiteral("Next"),
         false,
         true},
        {{words(true)}, false, QStringLiteral("Check"), true, true},
        {{words(false, QStringLiteral("TEA"))}, false, QStringLiteral("Next"), false, false},
        {{MeetCard{}}, false, QStringLiteral("Next"), false, true},
        {{SendCard{}}, false, QStringLiteral("Next"), false, true},
        {{ListenCard{}}, true, QStringLiteral("Done"), false, false},
        {{DoneCard{QStringLiteral("Chapter 3 is open.")}},
         false,
         QStringLiteral("Done"),
         false,
         false},
    };
    for (const Case& c : cases) {
        bar.set({c.content, 1, 5,
                 c.doneLine ? std::optional<QString>(QStringLiteral("Daily review done."))
                            : std::nullopt,
                 std::nullopt, std::nullopt, 1});
        EXPECT_EQ(bar.mainButton()->text(), c.title);
        EXPECT_EQ(bar.replayButton()->isHidden(), !c.replay) << c.title.toStdString();
        const std::size_t answers = calls.answers.size();
        const int next = calls.next;
        bar.mainButton()->click();
        EXPECT_EQ(calls.answers.size(), answers + (c.answers ? 1 : 0));
        EXPECT_EQ(calls.next, next + (c.answers ? 0 : 1));
    }
    EXPECT_EQ(calls.answers.front(), QStringLiteral("ET"));
    // Tab reaches it; a click leaves the focus, so Space keys after it.
    EXPECT_EQ(bar.replayButton()->focusPolicy(), Qt::TabFocus);
}

TEST(StepBar, TheMiddleShowsAHintOrTheProgressOneStepBehindAPendingAdvance) {
    test::FakeClock time;
    StepBar bar(time.clock(), true);
    bar.resize(600, StepBar::barHeight);
    bar.set({{SendCard{}}, 2, 5, std::nullopt, std::nullopt, AdvanceCue{0}, 3});
    EXPECT_FALSE(bar.progress()->isHidden());
    EXPECT_EQ(bar.progress()->text(), QStringLiteral("1 of 5"));
    ASSERT_NE(bar.sweep(), nullptr);
    const AdvanceSweepOverlay* first = bar.sweep();
    // The same item keeps its sweep; a new one starts another.
    bar.set({{SendCard{}}, 2, 5, std::nullopt, std::nullopt, AdvanceCue{0.2}, 3});
    EXPECT_EQ(bar.sweep(), first);
    bar.set({{SendCard{}}, 0, 5, std::nullopt, std::nullopt, AdvanceCue{0}, 4});
    EXPECT_EQ(bar.progress()->text(), QStringLiteral("0 of 5"));
    bar.set({{SendCard{}},
             2,
             5,
             std::nullopt,
             QStringLiteral("Keep E in one rhythm: dit."),
             std::nullopt,
             4});
    EXPECT_EQ(bar.sweep(), nullptr);
    EXPECT_TRUE(bar.progress()->isHidden());
    EXPECT_FALSE(bar.hintLabel()->isHidden());
    EXPECT_LE(bar.hintLabel()->width(), StepBar::hintWidth);
    bar.set({{SendCard{}}, 7, 5, std::nullopt, std::nullopt, std::nullopt, 4});
    EXPECT_EQ(bar.progress()->text(), QStringLiteral("7 of 5"));
    EXPECT_DOUBLE_EQ(bar.progress()->shownFill(), StepProgress::barWidth);
    bar.set({{SendCard{}}, 0, 0, std::nullopt, std::nullopt, std::nullopt, 4});
    EXPECT_TRUE(bar.progress()->isHidden());

    // At its narrowest the middle never reaches under the buttons.
    bar.set({{ListenCard{}}, 1, 5, std::nullopt, QString(300, u'W'), std::nullopt, 4});
    bar.resize(bar.minimumSizeHint());
    EXPECT_FALSE(bar.hintLabel()->geometry().intersects(bar.mainButton()->geometry()));
    EXPECT_FALSE(bar.hintLabel()->geometry().intersects(bar.replayButton()->geometry()));
    bar.set({{ListenCard{}}, 1, 5, std::nullopt, std::nullopt, std::nullopt, 4});
    EXPECT_FALSE(bar.progress()->geometry().intersects(bar.mainButton()->geometry()));
}

// Only a step forward through the same items slides the fill; the first count of a new step
// shows at once, so "0 of 5" never shows the last step's fill sliding away.
TEST(StepProgress, OnlyAStepForwardSlidesTheFill) {
    struct Case {
        const char* name;
        int fromDone, fromTotal, done, total;
        bool slides;
    };
    const Case cases[] = {
        {"the next item", 1, 5, 2, 5, true},
        {"from Intro to Letters", 2, 2, 0, 5, false},
        {"to the next step of as many items", 5, 5, 0, 5, false},
        {"an item to come back to", 3, 5, 3, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock time;
        StepBar bar(time.clock(), false);
        bar.resize(600, StepBar::barHeight);
        bar.set(
            {{SendCard{}}, c.fromDone, c.fromTotal, std::nullopt, std::nullopt, std::nullopt, 1});
        bar.show();
        const StepProgress& progress = *bar.progress();
        ASSERT_TRUE(progress.isVisible());
        ASSERT_DOUBLE_EQ(progress.shownFill(), StepProgress::fillWidth(c.fromDone, c.fromTotal));
        bar.set({{SendCard{}}, c.done, c.total, std::nullopt, std::nullopt, std::nullopt, 2});
        const double target = StepProgress::fillWidth(c.done, c.total);
        if (c.slides) {
            EXPECT_LT(progress.shownFill(), target);
            EXPECT_TRUE(QTest::qWaitFor([&] { return progress.shownFill() == target; }));
        } else {
            EXPECT_DOUBLE_EQ(progress.shownFill(), target);
        }
    }
}

// MARK: item cards

TEST(AnswerContent, TheAnswerAreaIsAsWideAsTheTextWithinItsBounds) {
    using Card = AnswerContent::Card;
    struct Case {
        Card card;
        int width;
    };
    const std::vector<GlyphFace> four{sign(Prosign::sk), sign(Prosign::error), face("+"),
                                      face("=")};
    const std::vector<Case> cases{
        {answerCard(QStringLiteral("E")), 150},
        {answerCard(QStringLiteral("ABCDE")), 240},
        {answerCard(QStringLiteral("ABCDEFGH")), 250},
        {answerCard({}, std::nullopt, std::nullopt, four), 208},
        {answerCard(QStringLiteral("ABC"), Verdict::makeWrong(QStringLiteral("AB"))), 150},
        {answerCard(QStringLiteral("AB"), Verdict::makeCorrect(), QStringLiteral("ABCDE")), 240},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerContent::answerWidth(c.card), c.width) << c.card.answer.toStdString();
    }
}

// A word answered right shows whole beside its check, shrinking where its area is short and
// never cut, from two letters to the longest words of the course.
TEST(AnswerContent, AWordAnsweredRightShowsWhole) {
    AnswerContent card;
    card.resize(card.sizeHint());
    card.show();
    for (const QString& word : {QStringLiteral("AN"), QStringLiteral("TAN"), QStringLiteral("TENT"),
                                QStringLiteral("EATEN"), QStringLiteral("TENANT"),
                                QStringLiteral("INITIATE"), QStringLiteral("BUTTERFLY")}) {
        card.set({QStringLiteral("Type what you hear."),
                  word,
                  Verdict::makeCorrect(),
                  std::nullopt,
                  {},
                  LearnDrawing::faces(word),
                  1});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QLabel& shown = *card.rightAnswer();
        EXPECT_EQ(shown.text(), word);
        EXPECT_LE(QFontMetrics(shown.font()).horizontalAdvance(word), shown.contentsRect().width())
            << word.toStdString();
    }
}

TEST(AnswerContent, SignButtonsAppendTheirTextThroughTheDraft) {
    Calls calls;
    AnswerDraft draft;
    const AnswerDraft::Item item{std::nullopt, 1};
    AnswerContent card;
    card.setActions(calls.actions(), {[&] { return draft.read(item, {}); },
                                      [&](const QString& text) {
                                          draft.write(item, {}, text, calls.actions().onTyped);
                                      }});
    card.set({QStringLiteral("Type what you hear."),
              {},
              std::nullopt,
              std::nullopt,
              {sign(Prosign::sk), sign(Prosign::error), face("+"), face("=")},
              {},
              1});
    ASSERT_EQ(card.prosignButtons().size(), 4u);
    EXPECT_EQ(card.prosignButtons()[0]->accessibleName(), QStringLiteral("Type SK"));
    for (QPushButton* button : card.prosignButtons()) {
        button->click();
    }
    EXPECT_EQ(card.field()->text(), QStringLiteral("<SK><HH>+="));
    EXPECT_EQ(calls.typed.back(), QStringLiteral("<SK><HH>+="));
    EXPECT_EQ(calls.prosigns, (std::vector<QString>{QStringLiteral("SK"), QStringLiteral("HH"),
                                                    QStringLiteral("AR"), QStringLiteral("BT")}));
    // Answered wrong: the field leaves, the expected text shows with its code.
    card.set({QStringLiteral("Type what you hear."),
              QStringLiteral("SK HH AR BT"),
              Verdict::makeWrong(QStringLiteral("SK")),
              std::nullopt,
              {},
              {sign(Prosign::sk)},
              1});
    EXPECT_TRUE(card.field()->isHidden());
    EXPECT_EQ(card.header()->accessibleName(), QStringLiteral("It was SK."));
    EXPECT_EQ(card.expected()->accessibleName(), QStringLiteral("SK"));
}

TEST(LessonContentView, EachContentShowsItsCard) {
    Calls calls;
    LessonContentView view;
    view.setActions(calls.actions(), {[] { return QString(); }, {}});
    view.set({MeetCard{face("E"), std::nullopt, true, std::nullopt}}, 1, 1);
    EXPECT_EQ(view.shown(), view.meet());
    EXPECT_EQ(view.meet()->card()->height() - GlassSheet::shadowMargins.top() -
                  GlassSheet::shadowMargins.bottom(),
              124);
    EXPECT_FALSE(view.meet()->playing()->isHidden());
    view.set({MeetCard{face("+"), QStringLiteral("end of message"), false,
                       QStringLiteral("Key it once.")}},
             1, 1);
    EXPECT_EQ(view.meet()->card()->height() - GlassSheet::shadowMargins.top() -
                  GlassSheet::shadowMargins.bottom(),
              112);
    EXPECT_EQ(view.meet()->label()->font().pixelSize(), MeetContent::prosignSize);
    EXPECT_TRUE(view.meet()->playing()->isHidden());

    view.set({SendCard{face("A"), false, std::nullopt}}, 1, 2);
    EXPECT_EQ(view.shown(), view.send());
    EXPECT_FALSE(view.send()->prompt()->isHidden());
    view.send()->showCode()->click();
    EXPECT_EQ(calls.showCode, 1);
    EXPECT_EQ(view.send()->showCode()->focusPolicy(), Qt::TabFocus); // never from a click
    view.set({SendCard{face("A"), true, GradeStripModel{{{dit, dit, 1, true}}, true, 12}}}, 1, 2);
    EXPECT_TRUE(view.send()->showCode()->isHidden());
    ASSERT_EQ(view.send()->strips().size(), 1u);
    const GradeStrip* strip = view.send()->strips().front();
    // A word being keyed: one strip per letter, updated in place, and no code.
    view.set({words(false, QStringLiteral("TEA"),
                    {GradeStripModel{{}, true, 12}, GradeStripModel{{}, false, 9}})},
             1, 3);
    ASSERT_EQ(view.send()->strips().size(), 2u);
    EXPECT_EQ(view.send()->strips().front(), strip);
    EXPECT_EQ(view.send()->target()->accessibleName(), QStringLiteral("TEA"));
    EXPECT_TRUE(view.send()->code()->parentWidget()->isHidden());

    view.set({words(true)}, 1, 4);
    EXPECT_EQ(view.shown(), view.answer());
    EXPECT_EQ(view.answer()->header()->accessibleName(), QStringLiteral("Type the word you hear."));
    view.set({DoneCard{QStringLiteral("Daily review done. See you tomorrow.")}}, 1, 4);
    EXPECT_EQ(view.doneText()->accessibleName(),
              QStringLiteral("Daily review done. See you tomorrow."));
    // Only a showing answer card offers a field to the window's typing.
    EXPECT_TRUE(view.answer()->field()->isHidden());
    view.set({LessonSummary{}}, 1, 5);
    EXPECT_EQ(view.shown(), view.summary());
}

// A word to key shrinks down to half its size before a letter is cut: no word of the course
// loses its end while a smaller size would still hold it.
TEST(SendContent, EveryCourseWordShrinksBeforeALetterIsCut) {
    LessonContentView view;
    view.resize(SpecimenCard::maximumWidth + 40, 400);
    view.show();
    const int least = TypeScale::target().pixelSize() / 2;
    for (const Chapter& chapter : Course::standard().chapters) {
        for (const QString& word : chapter.words) {
            view.set({words(false, word, {})}, chapter.number, 1);
            QApplication::sendPostedEvents();
            const QLabel* target = view.send()->target();
            ASSERT_GT(target->contentsRect().width(), 0);
            EXPECT_TRUE(target->text() == word || target->font().pixelSize() <= least)
                << word.toStdString() << " shows as " << target->text().toStdString() << " at "
                << target->font().pixelSize() << " px";
        }
    }
}

TEST(LessonContentView, NothingOverlapsOrCrashesWithEmptyModelsAndVeryLongTexts) {
    LessonContentView view;
    view.setActions({}, {[] { return QString(); }, {}});
    view.resize(320, 240);
    view.show();
    const QString longText(400, u'W');
    const std::vector<LessonContent> contents{
        {MeetCard{}},
        {ListenCard{}},
        {ListenCard{longText, Verdict::makeWrong(longText), {}, {}}},
        {ListenCard{longText, Verdict::makeCorrect(), {}, {}}},
        {SendCard{}},
        {SendCard{GlyphFace{longText, {}}, false, std::nullopt}},
        {WordsCard{}},
        {LessonSummary{{}, {}, std::nullopt, std::vector<QString>(60, QStringLiteral("HH")), true}},
        {DoneCard{longText}},
    };
    for (const LessonContent& content : contents) {
        view.set(content, 0, 1);
        QWidget* card = view.shown();
        ASSERT_NE(card, nullptr);
        EXPECT_LE(card->width(), view.width()) << content.value.index();
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->isVisibleTo(card) && !label->wordWrap()) {
                // A long label shrinks or elides inside its own width.
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                          label->contentsRect().width() + 2)
                    << label->text().left(20).toStdString();
            }
        }
    }
}

TEST(LessonView, AtTheWindowsLeastSizeTheCardKeepsClearOfHeaderAndBar) {
    // The main window at 560 by 600 gives its panel 38 % of the height.
    test::FakeClock time;
    LessonView view(time.clock(), false);
    view.setActions({}, {});
    view.resize(560, 228);
    view.show();
    LessonModel model;
    model.chapter = 1;
    model.total = 2;
    model.hint = QString(200, u'W');
    const std::vector<LessonContent> contents{
        {MeetCard{face("K"), std::nullopt, false, QStringLiteral("Key it once.")}},
        {SendCard{face("K"), true, GradeStripModel{{{dah, dah, 3, true}}, true, 12}}},
        {ListenCard{}},
    };
    for (const LessonContent& content : contents) {
        model.content = content;
        ++model.item;
        view.set(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.sliding(); }));
        const auto* sheet =
            qobject_cast<GlassSheet*>(view.content()->shown()->findChild<SpecimenCard*>());
        ASSERT_NE(sheet, nullptr);
        const QRect card = sheet->sheetRect().translated(sheet->mapTo(&view, QPoint()));
        EXPECT_GE(card.top(), view.header()->geometry().bottom()) << content.value.index();
        EXPECT_LE(card.bottom(), view.stepBar()->geometry().top()) << content.value.index();
        EXPECT_LE(card.right(), view.width());
    }
}

// The card's frame is a child of the area's parent, so that its shadow reaches below the area,
// yet it is the area's: it lies over the area (the card, not the empty area, takes a click) and
// under what was laid out after it (the bar covers the shadow's strip), and it goes with the area.
TEST(ContentArea, ItsFrameLiesOverItUnderWhatComesAfterAndGoesWithIt) {
    QWidget parent;
    parent.resize(300, 300);
    auto* before = new QWidget(&parent);
    auto* area = new ContentArea(&parent);
    auto* after = new QWidget(&parent);
    parent.show();
    before->setGeometry(0, 0, 300, 40);
    area->setGeometry(0, 40, 300, 200);
    after->setGeometry(0, 240, 300, 60);
    const QPointer<LessonContentView> content = area->content();
    QWidget* frame = content->parentWidget();
    ASSERT_NE(frame, area);
    EXPECT_EQ(frame->geometry(),
              area->geometry().adjusted(0, 0, 0, GlassSheet::shadowMargins.bottom()));

    const auto onFrame = [frame](QWidget* hit) {
        return hit == frame || (hit && frame->isAncestorOf(hit));
    };
    EXPECT_TRUE(onFrame(parent.childAt(150, 140)));
    EXPECT_EQ(parent.childAt(150, 245), after);
    EXPECT_EQ(parent.childAt(150, 20), before);

    area->hide();
    EXPECT_TRUE(frame->isHidden());
    area->show();
    EXPECT_FALSE(frame->isHidden());
    delete area;
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(parent.children(), (QObjectList{before, after}));
}

// MARK: practice chooser

TEST(PracticeView, ANewLearnerHasNothingToStart) {
    test::FakeClock time;
    PracticeView view(time.clock(), false);
    PracticeModel model;
    view.set(model);
    EXPECT_FALSE(view.daily()->start()->isEnabled());
    EXPECT_FALSE(view.sending()->start()->isEnabled());
    EXPECT_FALSE(view.listening()->start()->isEnabled());
    EXPECT_FALSE(view.options()->isEnabled());
    EXPECT_EQ(view.daily()->line()->text(), QStringLiteral("Start chapter 1 first."));
    EXPECT_EQ(view.dial()->accessibleName(), QStringLiteral("0 characters to review"));
    EXPECT_EQ(view.listening()->accessibleName(), QStringLiteral("Advanced: Listening"));

    model.available[DrillContent::letters] = true;
    view.set(model);
    EXPECT_TRUE(view.daily()->start()->isEnabled());
    EXPECT_TRUE(view.options()->isEnabled());
    EXPECT_EQ(view.daily()->line()->text(), QStringLiteral("Five minutes on what needs it most."));
    model.dailyCount = 1;
    view.set(model);
    EXPECT_EQ(view.dial()->accessibleName(), QStringLiteral("1 character to review"));
}

TEST(PracticeView, TheSteppersKeepTheEffectiveSpeedBelowTheCharacterSpeed) {
    EXPECT_EQ(DrillOptions::spacingMaximum(20), 19);
    EXPECT_EQ(DrillOptions::spacingMaximum(6), 6);
    EXPECT_EQ(DrillOptions::spacingChanged(MorseTiming(6, 5), 6).effectiveWPM, 5);
    EXPECT_EQ(DrillOptions::spacingChanged(MorseTiming(20, 8), 12).effectiveWPM, 12);
    EXPECT_EQ(DrillOptions::speedChanged(MorseTiming(20, 8), 25).effectiveWPM, 8);

    test::FakeClock time;
    PracticeView view(time.clock(), false);
    std::vector<MorseTiming> stored;
    PracticeActions actions;
    actions.onSpeed = [&](const MorseTiming& timing) { stored.push_back(timing); };
    view.setActions(actions);
    PracticeModel model;
    model.available[DrillContent::letters] = true;
    model.speed = MorseTiming(20, 8);
    view.set(model);
    EXPECT_TRUE(stored.empty()); // showing the model stores nothing
    EXPECT_EQ(view.options()->speed()->maximum(), 40);
    EXPECT_EQ(view.options()->spacing()->maximum(), 19);
    // Steppers offer no text to the window's typing; their arrows still step.
    EXPECT_EQ(AnswerFocus::answerField(view.options()), nullptr);
    view.options()->speed()->stepUp();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.back(), MorseTiming(21, 8));
    model.speed = MorseTiming(18, std::nullopt);
    view.set(model);
    EXPECT_TRUE(view.options()->spacing()->isHidden());
}

TEST(PracticeRunView, TheReviewClockAndEndFollowTheRun) {
    EXPECT_EQ(PracticeRunView::clockText(65, 300), QStringLiteral("1:05 of 5:00"));
    EXPECT_EQ(PracticeRunView::clockFill(0, 300), 0);
    EXPECT_EQ(PracticeRunView::clockFill(300, 300), 1);
    EXPECT_EQ(PracticeRunView::clockFill(400, 300), 1);
    EXPECT_EQ(ChapterOpened::chapterFaces(21), std::vector<GlyphFace>{});
    EXPECT_FALSE(ChapterOpened::chapterFaces(2).empty());

    test::FakeClock time;
    Calls calls;
    std::vector<int> started;
    PracticeRunView view(time.clock(), false);
    PracticeActions actions;
    actions.lesson = calls.actions();
    actions.onStartChapter = [&](int chapter) { started.push_back(chapter); };
    view.setActions(actions);
    PracticeRun run;
    run.title = QStringLiteral("Sending drill");
    run.content = {SendCard{}};
    run.item = 1;
    view.set(run);
    EXPECT_TRUE(view.reviewClock()->isHidden());
    EXPECT_FALSE(view.endButton()->isHidden());
    run.opened = 7;
    view.set(run);
    EXPECT_TRUE(view.endButton()->isHidden());
    EXPECT_EQ(view.startChapter()->text(), QStringLiteral("Start Chapter 7"));
    EXPECT_EQ(view.opened()->text()->accessibleName(), QStringLiteral("Chapter 7 is open."));
    view.pressDefault();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !started.empty(); }));
    EXPECT_EQ(started, std::vector<int>{7});
}

// The review clock's time stands in columns: as it ticks, its digits keep one advance, the
// widest digit's, and the clock neither grows nor shrinks nor moves.
TEST(PracticeRunView, TheReviewClocksDigitsStandInColumns) {
    test::FakeClock time;
    PracticeRunView view(time.clock(), false);
    view.resize(700, 400);
    view.show();
    PracticeRun run;
    run.title = QStringLiteral("Daily review");
    run.limit = 300;
    run.content = {ListenCard{}};
    run.item = 1;
    const auto* clock = dynamic_cast<const DrawsText*>(view.reviewClock());
    ASSERT_NE(clock, nullptr);
    const QFontMetricsF metrics(TypeScale::caption());
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    std::optional<int> width;
    for (const double elapsed : {0.0, 71.0, 188.0, 300.0}) {
        run.elapsed = elapsed;
        view.set(run);
        SCOPED_TRACE(view.reviewClock()->accessibleName().toStdString());
        const std::vector<DrawnText> texts = clock->texts();
        ASSERT_EQ(texts.size(), 1u);
        const std::vector<double> advances = texts.front().drawnAdvances();
        for (qsizetype k = 0; k < texts.front().text.size(); ++k) {
            if (texts.front().text.at(k).isDigit()) {
                EXPECT_NEAR(advances[std::size_t(k)], widest, 0.01) << k;
            }
        }
        const int now = view.reviewClock()->sizeHint().width();
        EXPECT_EQ(now, width.value_or(now)) << "the clock changed its width";
        width = now;
    }
}

TEST(PracticeRunView, ARunRepublishedEverySecondLeavesTheAnswerFieldAlone) {
    test::FakeClock time;
    Calls calls;
    PracticeRunView view(time.clock(), false);
    PracticeActions actions;
    actions.lesson = calls.actions();
    view.setActions(actions);
    view.resize(700, 400);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    PracticeRun run;
    run.title = QStringLiteral("Daily review");
    run.limit = 300;
    run.content = {ListenCard{}};
    run.item = 4;
    view.set(run);
    QLineEdit* field = view.content()->answer()->field();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(calls.typed, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab")}));
    field->setCursorPosition(1);
    QSignalSpy text(field, &QLineEdit::textChanged);
    QSignalSpy cursor(field, &QLineEdit::cursorPositionChanged);
    // The controller's record of the answer lags behind: the field keeps what was typed.
    for (int second = 1; second <= 5; ++second) {
        run.elapsed = second;
        view.set(run);
    }
    EXPECT_EQ(view.reviewClock()->accessibleName(), QStringLiteral("0:05 of 5:00"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(cursor.count(), 0);
    EXPECT_EQ(calls.typed.size(), 2u);
    // A new item starts the field from the model's answer.
    run.item = 5;
    view.set(run);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(calls.typed.size(), 2u);
}

} // namespace
} // namespace kestrune
