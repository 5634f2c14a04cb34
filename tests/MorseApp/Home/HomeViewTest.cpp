/*
 * Checks the home screen in three layers: the model that picks a suggestion from a learning
 * record, the view that shows it on three sheets, and the module that turns clicks into moves
 * between places. Most view tests build one model from an empty record, alter copies of it, and
 * hand them to a view with setModel. Taps and key presses come back through the onStart and
 * onPillar callbacks, which the tests count. In the module test the same clicks end at a
 * navigator, after a turn of the event loop.
 */
#include "MorseApp/Home/HomeView.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Support/InstrumentRig.h"
#include "MorseCore/Course.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/MorseTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Reduces faces to their labels, so that a failed comparison prints readable letters; the codes
// are checked apart from this.
QStringList labelsOf(const std::vector<GlyphFace>& faces) {
    QStringList labels;
    for (const GlyphFace& face : faces) {
        labels.append(face.label);
    }
    return labels;
}

std::vector<GlyphFace> lettersOf(const QString& text) {
    return HomeView::faces(text);
}

TEST(HomeModel, AnEmptyRecordSuggestsTheFirstChapter) {
    // With nothing learned the first chapter is suggested as the current one, there is no focus
    // card, and its three letters fit a single line.
    const HomeModel model = HomeModel::suggesting(LearnProgress{}, Course::standard());
    EXPECT_EQ(model.suggested.number, 1);
    EXPECT_EQ(model.suggested.state, ChapterState::current());
    EXPECT_EQ(labelsOf(model.suggested.faces), (QStringList{"E", "T", "A"}));
    EXPECT_EQ(model.suggested.faces[0].code, *MorseTable::code(QStringLiteral("E")));
    EXPECT_FALSE(model.focus);
    EXPECT_FALSE(model.courseDone);
    EXPECT_EQ(HomeView::chapterLine(model), "Chapter 1: E T A");
    EXPECT_EQ(HomeView::lines(model), 1);

    // A course without the suggested chapter gives a card with no faces.
    const HomeModel bare = HomeModel::suggesting(LearnProgress{}, Course{});
    EXPECT_TRUE(bare.suggested.faces.empty());
}

TEST(HomeModel, ARecordWithEveryChapterDoneSaysSo) {
    // Every glyph is introduced and every lesson step completed on one and the same day, chapter
    // by chapter.
    LearnProgress progress;
    const Day day = Day::fromDate(2026, 3, 7);
    for (const Chapter& chapter : Course::standard().chapters) {
        for (const MorseGlyph& glyph : chapter.newGlyphs) {
            progress.introduce(glyph, day);
        }
        for (const LessonStep step : lessonOrder) {
            progress.complete(step, chapter.number, day);
        }
    }
    const HomeModel model = HomeModel::suggesting(progress, Course::standard());
    // The expected values are asked of the same record, so this checks that the model passes on
    // the record's own answers. For the focus only its presence is compared, not its letters.
    EXPECT_EQ(model.courseDone, progress.courseDone(Course::standard()));
    EXPECT_EQ(model.focus.has_value(), progress.focus(Course::standard()).has_value());
}

TEST(HomeView, FacesKeepTheirCaseAndSkipWhatHasNoCode) {
    // Repeated letters stay: SOS gives two S faces, each in its place.
    EXPECT_EQ(labelsOf(HomeView::faces(QStringLiteral("SOS?"))), (QStringList{"S", "O", "S", "?"}));
    // The space has no code and drops out, leaving two faces. The labels stay lower case, while
    // the codes are those of A and B.
    const std::vector<GlyphFace> ab = HomeView::faces(QStringLiteral("a b"));
    ASSERT_EQ(labelsOf(ab), (QStringList{"a", "b"}));
    EXPECT_EQ(ab[0].code, *MorseTable::code(QStringLiteral("A")));
    EXPECT_EQ(ab[1].code, *MorseTable::code(QStringLiteral("B")));
    EXPECT_EQ(labelsOf(HomeView::hello()), (QStringList{"H", "E", "L", "L", "O"}));
    EXPECT_EQ(labelsOf(HomeView::cq()), (QStringList{"C", "Q"}));
}

TEST(HomeView, TheLearnSheetFollowsTheSuggestionTheFocusAndTheDoneCourse) {
    // In each case, lines is the number of lines the sheets reserve for their text, tapeFaces the
    // number of letters in the Learn sheet's picture, and start whether a Start button exists.
    struct Case {
        const char* name;
        HomeModel model;
        QString line;
        int lines;
        int tapeFaces;
        bool start;
    };
    const HomeModel first = HomeModel::suggesting(LearnProgress{}, Course::standard());
    HomeModel focus = first;
    // Eight letters are more than the sheet names: the line spells out six and counts the rest, 8
    // - 6 = 2, and the tape also stops at six.
    focus.focus = FocusCard{4, lettersOf(QStringLiteral("KMRSUWGO"))};
    HomeModel done = first;
    done.courseDone = true;
    const Case cases[] = {
        {"first", first, QStringLiteral("Chapter 1: E T A"), 1, 3, true},
        {"focus of 8", focus, QStringLiteral("Practise K M R S U W and 2 more to open chapter 4"),
         2, 6, true},
        {"done", done, QStringLiteral("You know every letter. Try copying by ear."), 2, 3, false},
    };
    // One view goes through the cases in turn, so each also tests the change from the model before
    // it, including the removal of the Start button in the last.
    HomeView view;
    view.resize(900, 260);
    view.show();
    int starts = 0;
    std::vector<Pillar> pillars;
    view.onStart = [&starts] { ++starts; };
    view.onPillar = [&pillars](Pillar pillar) { pillars.push_back(pillar); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setModel(c.model);
        PillarSheet* learn = view.sheet(Pillar::learn);
        EXPECT_EQ(learn->line(), c.line);
        EXPECT_EQ(HomeView::lines(c.model), c.lines);
        EXPECT_EQ(HomeView::learnFaces(c.model).size(), static_cast<std::size_t>(c.tapeFaces));
        // All three sheets reserve the same lines, so they keep one height.
        const int height = learn->lineLabel()->height();
        EXPECT_EQ(view.sheet(Pillar::write)->lineLabel()->height(), height);
        EXPECT_EQ(view.sheet(Pillar::transcribe)->lineLabel()->height(), height);
        EXPECT_EQ(view.startButton() != nullptr, c.start);
        // Both records are emptied for each case, so that what follows comes from this case's tap
        // and click alone.
        pillars.clear();
        starts = 0;
        EXPECT_TRUE(learn->tap());
        // With a Start button, a tap on the sheet opens Learn and only the button starts the
        // lesson, so one tap and one click make exactly one start. Without it the tap itself
        // starts and opens nothing.
        if (c.start) {
            EXPECT_EQ(pillars, std::vector<Pillar>{Pillar::learn});
            ASSERT_NE(view.startButton(), nullptr);
            EXPECT_EQ(view.startButton()->accessibleName(), QStringLiteral("Start ") + c.line);
            view.startButton()->click();
            EXPECT_EQ(starts, 1);
        } else {
            EXPECT_TRUE(pillars.empty());
            EXPECT_EQ(starts, 1) << "a click anywhere on the done sheet starts";
        }
    }
    // The view still holds the done model here: the other two sheets open their places whatever
    // the Learn sheet shows.
    pillars.clear();
    view.sheet(Pillar::write)->tap();
    view.sheet(Pillar::transcribe)->tap();
    EXPECT_EQ(pillars, (std::vector<Pillar>{Pillar::write, Pillar::transcribe}));
    EXPECT_EQ(view.sheet(Pillar::write)->accessibleName(), "Write");
    EXPECT_EQ(view.sheet(Pillar::write)->accessibleDescription(), "Key a message");
}

// Tab goes through the sheets in reading order, the Learn sheet's Start button after its sheet
// and before Write, the same with a Start button made anew; a focused sheet opens its place on
// Space or Return, Return not starting the lesson as it does elsewhere on the screen.
TEST(HomeView, TabGoesThroughTheSheetsInReadingOrderAndAFocusedSheetOpensOnSpaceOrReturn) {
    const HomeModel first = HomeModel::suggesting(LearnProgress{}, Course::standard());
    HomeModel done = first;
    done.courseDone = true;
    HomeView view(first);
    view.resize(900, 260);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // QApplication::focusWidget answers null while none of the application's windows is active,
    // and the walk below would then find no stops.
    QApplication::setActiveWindow(&view);
    int starts = 0;
    std::vector<Pillar> pillars;
    view.onStart = [&starts] { ++starts; };
    view.onPillar = [&pillars](Pillar pillar) { pillars.push_back(pillar); };
    // Walks the focus chain from the Learn sheet by pressing Tab, noting each stop until the focus
    // is back at the first. With the expected chain the fourth Tab closes the ring and four stops
    // are returned. The limit of eight ends the walk if the chain never comes back to Learn, and a
    // lost focus ends it too.
    const auto order = [&] {
        std::vector<QWidget*> stops;
        view.sheet(Pillar::learn)->setFocus(Qt::TabFocusReason);
        for (QWidget* at = QApplication::focusWidget(); at && stops.size() < 8;) {
            stops.push_back(at);
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (at == stops.front()) {
                break;
            }
        }
        return stops;
    };
    EXPECT_EQ(order(),
              (std::vector<QWidget*>{view.sheet(Pillar::learn), view.startButton(),
                                     view.sheet(Pillar::write), view.sheet(Pillar::transcribe)}));
    // Going to the done model and back destroys the Start button and makes another. A new child
    // widget joins the end of the tab chain by default, so its place before Write has to be set
    // again.
    view.setModel(done);
    ASSERT_EQ(view.startButton(), nullptr);
    view.setModel(first);
    // A layout shows a child added to a shown widget on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(order(),
              (std::vector<QWidget*>{view.sheet(Pillar::learn), view.startButton(),
                                     view.sheet(Pillar::write), view.sheet(Pillar::transcribe)}))
        << "a Start made anew";

    // Each key opens Write once, hence two entries. Had Return also reached the screen's own
    // handling, starts would no longer be 0.
    view.sheet(Pillar::write)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.sheet(Pillar::write), Qt::Key_Return);
    QTest::keyClick(view.sheet(Pillar::write), Qt::Key_Space);
    EXPECT_EQ(pillars, (std::vector<Pillar>{Pillar::write, Pillar::write}));
    EXPECT_EQ(starts, 0) << "Return on the Write sheet started the lesson";
    view.startButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.startButton(), Qt::Key_Return);
    // One Return on the focused button must count once: 2 would mean that the button and the
    // screen had both acted on it.
    EXPECT_EQ(starts, 1);
}

// As narrow as the window lets Home be, the Learn sheet's picture and line are whole: the large
// tape gives way to the smaller one where its marks would run out of the picture, and every
// sheet's line takes more lines where the Learn line needs them.
TEST(HomeView, TheLearnSheetsPictureAndLineStayWholeWhenNarrow) {
    // Here large tells which of two tape sizes is expected, unit 4.5 or 2.6, and lines how many
    // lines the text takes at that width.
    struct Case {
        const char* name;
        HomeModel model;
        int width;
        bool large;
        int lines;
    };
    const HomeModel first = HomeModel::suggesting(LearnProgress{}, Course::standard());
    HomeModel late = first;
    // Q, J and Z are long letters. In standard Morse timing they last 13, 13 and 11 units, 43 with
    // the two letter gaps, against 15 for E, T and A. That is why only this model needs the
    // smaller tape when narrow.
    late.suggested = {12, lettersOf(QStringLiteral("QJZ")), ChapterState::current()};
    HomeModel practise = first;
    // A single short letter keeps the large tape at both widths; here it is the sentence that
    // grows, from two lines to three.
    practise.focus = FocusCard{3, lettersOf(QStringLiteral("I"))};
    const Case cases[] = {
        {"chapter 1, narrow", first, 560, true, 2},
        {"chapter 12, wide", late, 900, true, 1},
        {"chapter 12, narrow", late, 560, false, 2},
        {"a letter to practise, wide", practise, 900, true, 2},
        {"a letter to practise, narrow", practise, 560, true, 3},
    };
    HomeView view;
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setModel(c.model);
        view.resize(c.width, 200);
        // Lets the pending layout run, so that the sizes read below belong to the new model and
        // width.
        QCoreApplication::processEvents();
        const PillarSheet* learn = view.sheet(Pillar::learn);
        const auto* tape = qobject_cast<const BleedingTape*>(learn->art());
        ASSERT_NE(tape, nullptr);
        EXPECT_EQ(tape->model().unit, c.large ? 4.5 : 2.6);
        // The size hint is what the marks need, the width what the layout gave: a larger hint
        // would mean marks cut off.
        EXPECT_LE(tape->sizeHint().width(), tape->width());
        EXPECT_EQ(learn->lines(), c.lines);
        EXPECT_EQ(view.sheet(Pillar::write)->lines(), c.lines);
        const QLabel* line = learn->lineLabel();
        // Asks how tall the wrapped text would be at the label's actual width; a label lower than
        // that would clip its last line.
        EXPECT_LE(line->heightForWidth(line->width()), line->height());
    }
}

TEST(HomeView, TheSheetsShareTheWidthAndNeverOverlapAtTheMinimumSize) {
    HomeView view(HomeModel::suggesting(LearnProgress{}, Course::standard()));
    view.resize(view.minimumSize());
    view.show();
    // These rectangles include a shadow margin of 16 points on each side, so neighbours overlap as
    // widgets while their visible parts stay apart.
    const QRect learn = view.sheet(Pillar::learn)->geometry();
    const QRect write = view.sheet(Pillar::write)->geometry();
    const QRect transcribe = view.sheet(Pillar::transcribe)->geometry();
    EXPECT_EQ(learn.width(), write.width());
    EXPECT_EQ(write.width(), transcribe.width());
    // The visible sheets (inside the shadow margins) keep 12 points between them.
    EXPECT_EQ(write.left() - learn.left(), write.width() - 32 + 12);
    EXPECT_LE(transcribe.right() - 16, view.width() - 16);
}

TEST(HomeModule, StartGoesThroughTheLearnStartElseToTheSuggestedLesson) {
    QTemporaryDir folder;
    test::InstrumentRig rig;
    SettingsStore store{folder.path(), rig.scheduler.scheduler(), AtomicFile::write};
    ControllerNavigation navigation{rig.controller};
    AppNavigator navigator{navigation, Place::makeHome()};
    int learnStarts = 0;
    bool learnThere = false;
    // The callback stands for the Learn side's own start. Its answer decides who moves: false
    // leaves the move to the module, true means it is taken care of. Both variables are captured
    // by reference and so are declared before the module.
    HomeModule module(std::make_unique<ControllerHomeInstrument>(rig.controller), false, [&] {
        ++learnStarts;
        return learnThere;
    });
    module.build(PlaceParts{.controller = rig.controller, .store = store, .navigator = navigator});
    EXPECT_FALSE(module.routing(Place::makeHome()).transcribing);
    EXPECT_EQ(module.placeText(Place::makeHome()), module.stageText());

    // The panel comes without a parent, so the test owns it. It stays usable across the
    // navigator's moves below and is destroyed before the module.
    std::unique_ptr<QWidget> panel(module.makePanel(Place::makeHome()));
    auto* home = qobject_cast<HomeView*>(panel.get());
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->startButton(), nullptr);
    home->startButton()->click();
    EXPECT_EQ(navigator.place(), Place::makeHome()) << "the move waits for the click to end";
    // Runs the queued move; before this turn of the event loop the navigator is still at home.
    QCoreApplication::processEvents();
    EXPECT_EQ(learnStarts, 1);
    EXPECT_EQ(navigator.place(), Place::makeLesson(1)) << "no Learn controller: the lesson";

    navigator.go(Place::makeHome());
    learnThere = true;
    home->startButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(learnStarts, 2);
    // The callback in this test moves nothing, so staying at home shows that the module left the
    // navigator alone.
    EXPECT_EQ(navigator.place(), Place::makeHome()) << "the Learn controller moves on its own";

    home->sheet(Pillar::transcribe)->tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.place(), Place::makeTranscribe());
    // Visiting the progress tab and going home again sets up the check: a tap on Learn must return
    // to that tab and not to a fixed one.
    navigator.go(Place::makeLearn(LearnTab::progress));
    navigator.go(Place::makeHome());
    home->sheet(Pillar::learn)->tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.place(), Place::makeLearn(LearnTab::progress))
        << "the Learn tab last gone to";
}

} // namespace
} // namespace kestrune
