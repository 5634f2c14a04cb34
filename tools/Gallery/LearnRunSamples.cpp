/*
 * Builds still samples of the lesson and practice views and hands each to a callback under its
 * picture's name. Each view gets a hand-made model, is wrapped in a fixed-size Backdrop and passed
 * on at once without a parent, so the callback has to give it one. The grade strips right and
 * mistimed are used again inside the send cards further down. The lesson and practice screens get
 * still() as their clock, so time stands at 0.
 */
#include "LearnRunSamples.h"

#include "MorseApp/Learn/GradeStrip.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/LessonView.h"
#include "MorseApp/Learn/PracticeView.h"
#include "MorseApp/Learn/SummaryContent.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseTable.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestrune::gallery {

namespace {

constexpr auto dit = MorseSymbol::dit;
constexpr auto dah = MorseSymbol::dah;

// Both lookups are dereferenced unchecked, so key must name a known glyph that has a code.
GlyphFace face(const char* key) {
    const MorseGlyph glyph = *MorseGlyph::fromKey(QString::fromUtf8(key));
    return GlyphFace{Course::label(glyph), *MorseTable::code(glyph)};
}

// A fixed clock: the samples are still pictures.
double still() {
    return 0;
}

// The studio background, as behind every panel.
class Backdrop final : public QWidget {
public:
    Backdrop(QWidget* content, QSize size) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The size is that of the whole sample; with no margins the content fills it.
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgb(245, 245, 247));
    }
};

} // namespace

void addLearnRunSamples(const std::function<void(const QString& name, QWidget* widget)>& sample) {
    const GradeStripModel right{{{dit, dit, 1.05, true}, {dah, dah, 2.9, true}}, true, 17.6};
    // In right the lengths stay near the standard 1 and 3 units (1.05 and 2.9); here the dah
    // shrinks to 2.2 and the dit grows to 1.4. The last mark has nullopt beside its dit, the case
    // of a mark without a counterpart.
    const GradeStripModel mistimed{
        {{dah, dah, 2.2, false}, {dit, dit, 1.4, false}, {std::nullopt, dit, 0.9, false}},
        false,
        12.2};
    sample(QStringLiteral("grade-strip"), new Backdrop(new GradeStrip(right, 17, 14), {200, 90}));
    sample(QStringLiteral("grade-strip-mistimed"),
           new Backdrop(new GradeStrip(mistimed, 17, 14), {240, 110}));

    auto* meet = new LessonContentView;
    meet->set({MeetCard{face("K"), std::nullopt, true, QStringLiteral("That’s K.")}}, 3, 1);
    sample(QStringLiteral("meet-card"), new Backdrop(meet, {520, 200}));

    auto* wrong = new LessonContentView;
    wrong->setActions({}, {[] { return QString(); }, {}});
    // The faces spell TEA, the word given to the verdict, not TEN.
    wrong->set({ListenCard{QStringLiteral("TEN"),
                           Verdict::makeWrong(QStringLiteral("TEA")),
                           {},
                           {face("T"), face("E"), face("A")}}},
               3, 2);
    sample(QStringLiteral("answer-card-wrong"), new Backdrop(wrong, {520, 200}));

    auto* summary = new SummaryContent({});
    summary->set(
        LessonSummary{
            {4, 5}, {2, 3}, std::nullopt, {QStringLiteral("U"), QStringLiteral("C")}, true},
        6);
    sample(QStringLiteral("lesson-summary"), new Backdrop(summary, {520, 170}));

    auto* lesson = new LessonView(&still, false);
    lesson->setActions({}, {});
    LessonModel model;
    model.chapter = 2;
    model.step = LessonStep::send;
    model.stepsDone = {LessonStep::meet};
    model.done = 2;
    model.total = 6;
    model.content = {SendCard{face("A"), true, mistimed}};
    model.item = 9;
    lesson->set(model);
    sample(QStringLiteral("lesson-view"), new Backdrop(lesson, {700, 300}));

    auto* chooser = new PracticeView(&still, false);
    chooser->setActions({});
    PracticeModel practice;
    practice.available = {{DrillContent::single, true}, {DrillContent::letters, true}};
    practice.dailyCount = 6;
    practice.speed = MorseTiming(20, 10);
    chooser->set(practice);
    sample(QStringLiteral("practice-view"), new Backdrop(chooser, {700, 280}));

    auto* running = new PracticeView(&still, false);
    running->setActions({});
    PracticeRun run;
    run.title = QStringLiteral("Daily review");
    run.elapsed = 65;
    run.limit = 300;
    run.content = {SendCard{face("R"), false, right}};
    run.item = 3;
    // The chooser's model with a run added; this member is all that sets the two practice samples'
    // models apart.
    practice.running = run;
    running->set(practice);
    sample(QStringLiteral("practice-run"), new Backdrop(running, {700, 300}));
}

} // namespace kestrune::gallery
