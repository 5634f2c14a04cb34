/*
 * Feeds library models to a real, shown panel and checks what its widgets then display and report.
 * Small helpers build rows, a detail and a model with a selected row; a test alters that model,
 * hands it over with setModel and reads the child widgets back. In the other direction, clicks and
 * keys reach the fixture through the panel's callbacks, which append to vectors or raise counters.
 * The callbacks change no model, so a test that needs the controller's answer pushes the next
 * model itself. Tests that measure geometry process pending events first, so that layout has run.
 */
#include "MorseApp/Library/LibraryPanel.h"

#include "MorseWidgets/LinedTextView.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Library/LibraryEmpty.h"
#include "MorseApp/Library/LibraryItemView.h"
#include "MorseApp/Library/LibraryList.h"
#include "MorseApp/Library/LibraryListModel.h"
#include "MorseApp/Library/LibraryRowDelegate.h"
#include "MorseApp/Library/LibraryWords.h"
#include "MorseApp/Library/NameField.h"
#include "MorseApp/Library/SymbolButton.h"

#include "MorseCore/MorseTable.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QtMath>
#include <QWheelEvent>
#include <QListView>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace kestrune {
namespace {

// Fixed ids let a test tell which row a selection, an edit or a draft belongs to. Rows whose
// identity does not matter get a random id instead.
const QUuid idA = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
const QUuid idB = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));

// An unreadable row keeps its name, kind and date but has an empty text, so whatever the panel
// shows for its content has to come from elsewhere.
LibraryRow rowOf(QUuid id, const QString& name, bool readable = true,
                 LibraryKind kind = LibraryKind::message) {
    return LibraryRow{id,
                      name,
                      kind,
                      QDateTime(QDate(2026, 3, 9), QTime(17, 5), Qt::UTC),
                      readable ? QStringLiteral("the whole text") : QString(),
                      readable};
}

// Copies id, name, date and readability from the row, so that list and detail cannot disagree. A
// readable item gets a single E of one dit, which keeps its tape short; an unreadable one gets
// neither text nor glyphs.
LibraryDetail detailOf(const LibraryRow& row) {
    return LibraryDetail{row.id,
                         row.name,
                         row.readable ? QStringLiteral("the whole text") : QString(),
                         row.readable ? std::vector<GlyphFace>{{"E", {MorseSymbol::dit}}}
                                      : std::vector<GlyphFace>{},
                         LibrarySource::typed,
                         row.created,
                         row.readable};
}

// Row 0, "alpha", is selected and has its detail filled in. The readable flag applies to that row
// alone; "bravo" stays readable, so tests can move the selection to it.
LibraryModel selectedModel(bool readable = true) {
    LibraryModel model;
    model.rows = {rowOf(idA, "alpha", readable), rowOf(idB, "bravo")};
    model.selected = idA;
    model.detail = detailOf(model.rows[0]);
    return model;
}

// Whether the widget would show when the panel shows.
bool shown(const QWidget* widget) {
    // isVisibleTo leaves aside whether the window itself is on screen, but a hidden parent between
    // the widget and the window still makes the answer false.
    return widget->isVisibleTo(widget->window());
}

// The recorders stand before the panel because members are built in order and destroyed in
// reverse: the callbacks capture this, and what they write to must exist for as long as the panel
// does.
struct LibraryPanelView : testing::Test {
    // Optional, because the panel can also report that no row is selected.
    std::vector<std::optional<QUuid>> selections;
    std::vector<std::pair<QUuid, QString>> edits;
    int commits = 0;
    int replays = 0;
    int stops = 0;
    int undos = 0;
    // Delete, copy and share get no callback, since the tests look at those buttons' visibility,
    // enabled state and tab order but do not press them. A test that clicks one must supply its
    // callback here.
    LibraryPanel panel{LibraryActions{
        .onSelect = [this](std::optional<QUuid> id) { selections.push_back(id); },
        .onReplay = [this] { ++replays; },
        .onStop = [this] { ++stops; },
        .onNameEdit = [this](QUuid id, const QString& text) { edits.emplace_back(id, text); },
        .onNameCommit = [this] { ++commits; },
        .onDelete = {},
        .onUndo = [this] { ++undos; },
        .onCopyText = {},
        .onCopyMorse = {},
        .onShare = {},
    }};

    void SetUp() override {
        panel.resize(900, 560);
        panel.show();
        // Geometry, focus and visibility settle once the window is exposed. A failed assertion in
        // SetUp also keeps the test body from running on a panel that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
};

// A tape longer than the detail runs at its whole length and scrolls sideways: by dragging the
// paper and by the wheel. A short one does not scroll, and takes no room for a scroll bar.
TEST_F(LibraryPanelView, ALongTapeScrollsByDraggingAndByTheWheel) {
    LibraryModel model = selectedModel();
    model.detail->faces.clear();
    // A space becomes a face with no symbols, and a character the table has no code for would be
    // left out. The result replaces the one-letter tape that selectedModel gives.
    for (const QChar c : QStringLiteral("CQ CQ DE KESTRUNE KESTRUNE K")) {
        if (c == u' ') {
            model.detail->faces.push_back({QStringLiteral(" "), {}});
        } else if (const auto code = MorseTable::code(QString(c))) {
            model.detail->faces.push_back({QString(c), *code});
        }
    }
    panel.resize(610, 300);
    panel.setModel(model);
    // Layout requests are posted events; without this the sizes and the bar's range read below
    // could still be those from before the model was set.
    QApplication::processEvents();
    QScrollArea* scroll = panel.detail()->tapeScroll();
    BleedingTape* tape = panel.detail()->tape();
    QScrollBar* bar = scroll->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the tape is longer than the detail";
    EXPECT_EQ(tape->width(), tape->sizeHint().width()) << "the whole tape, not cut";
    EXPECT_EQ(bar->value(), 0);

    // The press lies an eighth of the way along the tape, and the drag then goes 60 pixels left.
    // One pixel of hand movement is expected to be one unit of the bar, so it goes from 0 to 60.
    const QPoint from(tape->width() / 8, tape->height() / 2);
    QTest::mousePress(tape, Qt::LeftButton, {}, from);
    // A move event names no button that caused it; the held left button goes in the buttons
    // argument, which is how a widget tells a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(60, 0)),
                     QPointF(tape->mapToGlobal(from - QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tape, &move);
    QTest::mouseRelease(tape, Qt::LeftButton, {}, from - QPoint(60, 0));
    EXPECT_EQ(bar->value(), 60) << "dragging the paper left moves the tape along";

    // One notch of an ordinary vertical wheel is an angle delta of 120, negative towards the user.
    // It has to move this horizontal bar, here by 60 more, from 60 to 120.
    QWheelEvent wheel(QPointF(10, 5), QPointF(tape->mapToGlobal(QPoint(10, 5))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tape, &wheel);
    EXPECT_EQ(bar->value(), 120);

    // A short tape: nothing to scroll, no room kept for the bar.
    LibraryModel brief = selectedModel();
    // The same panel is reused on purpose: the range and height left by the long tape have to
    // shrink again when a short one replaces it.
    panel.setModel(brief);
    QApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(scroll->height(), tape->sizeHint().height());
}

// A long text scrolled by the wheel, a step at a time or in a swipe, or by its bar dragged
// anywhere, stops at a line's top: it never shows part of a line.
TEST_F(LibraryPanelView, ALongTextScrollsToWholeLinesOnly) {
    LibraryModel model = selectedModel();
    QStringList words;
    // "word0" to "word159" wrap into far more lines than a panel 360 high can hold.
    for (int i = 0; i < 160; ++i) {
        words << QStringLiteral("word%1").arg(i);
    }
    model.detail->text = words.join(u' ');
    panel.resize(610, 360);
    panel.setModel(model);
    QApplication::processEvents();
    QTextEdit* text = panel.detail()->text();
    QScrollBar* bar = text->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the text is longer than its view";
    // Checks the first and last visible lines at the current scroll position. It expects rather
    // than asserts, so one bad stop does not hide the others, and the step's name tells them apart
    // in the log.
    const auto whole = [&](const std::string& step) {
        const LinedTextView::ShownLines shown = LinedTextView::shownLines(*text);
        EXPECT_TRUE(shown.firstWhole && shown.lastWhole)
            << step << ": lines " << shown.first << " to " << shown.last << " at " << bar->value();
    };
    whole("shown");
    // Whole notches, parts of a notch as a touchpad sends them, a swipe of three notches and moves
    // back up, run one after another so that each starts from where the last one stopped.
    for (const int delta : {-120, -120, -40, -360, 120, -15, 240}) {
        const int before = bar->value();
        QWheelEvent wheel(QPointF(10, 5), QPointF(text->viewport()->mapToGlobal(QPoint(10, 5))),
                          QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(text->viewport(), &wheel);
        whole("wheel " + std::to_string(delta));
        // Progress is demanded for a full notch down with room left. A smaller delta such as -40
        // may leave the text where it is, and at the maximum there is nowhere further to go.
        if (delta <= -120 && before < bar->maximum()) {
            EXPECT_GT(bar->value(), before) << "a notch down moves on";
        }
    }
    // Values such as 1 and 17 need not be the top of a line, yet setting them must still leave
    // whole lines showing. One short of the maximum and the jump back from the end to 5 are tried
    // as well.
    for (const int value : {1, 17, bar->maximum() / 2, bar->maximum() - 1, bar->maximum(), 5}) {
        bar->setValue(value);
        whole("bar at " + std::to_string(value));
    }
    bar->setValue(bar->maximum());
    EXPECT_EQ(LinedTextView::shownLines(*text).last,
              LinedTextView::shownLines(*text).lastOfDocument)
        << "the end of the range shows the last line";
    // The scroller may take a moment to appear or vanish, so its visibility is polled for up to
    // two seconds instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000))
        << "a scroller beside more to see";

    // Text that fits has nothing to scroll and no scroller beside it, down to a view of one
    // line (the smallest window's).
    model.detail->text = QStringLiteral("SOS");
    panel.setModel(model);
    std::set<int> lines;
    // Goes from 360 down to 200 in steps of 8, which makes 21 window heights. The view's height at
    // each is collected, so that the smallest one can be compared with a single line afterwards.
    for (int height = 360; height >= 200; height -= 8) {
        panel.resize(610, height);
        QApplication::processEvents();
        const int shown = text->viewport()->height();
        lines.insert(shown);
        EXPECT_EQ(bar->maximum(), 0) << "a view " << shown << " high";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 2000))
            << "a scroller beside \"SOS\" in a view " << shown << " high";
    }
    // A set is ordered, so its first element is the smallest view seen. It is rounded up because a
    // widget's height is a whole number while a line's height may be a fraction.
    EXPECT_EQ(*lines.begin(), qCeil(LibraryItemView::lineHeight())) << "down to one line";
}

TEST_F(LibraryPanelView, NoRowsShowTheEmptyStateEvenWithASelection) {
    LibraryModel model = selectedModel();
    // The selection and the detail still name "alpha" here; the absence of rows alone has to
    // decide for the empty state.
    model.rows.clear();
    panel.setModel(model);
    EXPECT_TRUE(shown(panel.empty()));
    EXPECT_FALSE(shown(panel.list()));

    panel.setModel(selectedModel());
    EXPECT_FALSE(shown(panel.empty()));
    EXPECT_TRUE(shown(panel.list()));
    EXPECT_TRUE(shown(panel.detail()->textArea()));
}

TEST_F(LibraryPanelView, TheNoticesAndActionsFollowTheModel) {
    struct Case {
        // The first five flags are what the panel is given, the next six what must show. The
        // "unreadable" row, for example, sets detail alone among its inputs and expects Delete as
        // the only action.
        const char* name;
        bool readable;
        bool detail;
        bool replaying;
        bool canUndo;
        bool savingFails;
        // What shows: saving notice, undo notice, replay, copies, delete, share.
        bool saving, undo, replay, copies, remove, share;
        const char* replayText;
    };
    const std::vector<Case> cases{
        {"readable", true, true, false, false, false, false, false, true, true, true, true,
         "Replay"},
        {"replaying", true, true, true, false, false, false, false, true, true, true, true, "Stop"},
        {"unreadable", false, true, false, false, false, false, false, false, false, true, false,
         "Replay"},
        {"no detail", true, false, false, true, false, false, true, false, false, false, false,
         "Replay"},
        {"both notices", true, true, false, true, true, true, false, true, true, true, true,
         "Replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryModel model = selectedModel(c.readable);
        // Selection and detail go together: a model with one but not the other would be a
        // different case from having nothing selected.
        if (!c.detail) {
            model.selected.reset();
            model.detail.reset();
        }
        model.replaying = c.replaying;
        model.canUndoDelete = c.canUndo;
        panel.setModel(model);
        // Failure to save reaches the panel through its own setter and not through the model, so
        // both notices can show at once, as the last case demands.
        panel.setSavingFails(c.savingFails);
        EXPECT_EQ(shown(panel.savingNotice()), c.saving);
        EXPECT_EQ(shown(panel.undoNotice()), c.undo);
        EXPECT_EQ(shown(panel.replayButton()), c.replay);
        EXPECT_EQ(shown(panel.copyTextButton()), c.copies);
        EXPECT_EQ(shown(panel.copyMorseButton()), c.copies);
        EXPECT_EQ(shown(panel.deleteButton()), c.remove);
        EXPECT_EQ(shown(panel.shareButton()), c.share);
        // The label is checked even where the button is hidden, so it has to read "Replay" with no
        // detail too.
        EXPECT_EQ(panel.replayButton()->text(), c.replayText);
        if (c.detail) {
            EXPECT_EQ(panel.detail()->nameField()->isEnabled(), c.readable);
            EXPECT_EQ(shown(panel.detail()->notice()), !c.readable);
            EXPECT_EQ(shown(panel.detail()->tape()), c.readable);
        }
        // One panel serves all the cases. The next setModel replaces the model but not this flag,
        // which would otherwise carry over into the next case.
        panel.setSavingFails(false);
    }
}

TEST_F(LibraryPanelView, ShareIsDisabledWithoutSharingWhileReplayingAndWhileBusy) {
    panel.setModel(selectedModel());
    // Before setShare is called, sharing counts as unavailable: the button shows, as for any
    // readable item, but is disabled.
    EXPECT_FALSE(panel.shareButton()->isEnabled());
    panel.setShare(true, false, false);
    EXPECT_TRUE(panel.shareButton()->isEnabled());
    // The third flag alone differs from the call above, and it is enough to disable the button.
    panel.setShare(true, false, true);
    EXPECT_FALSE(panel.shareButton()->isEnabled());
    // Puts the button back to enabled first, so that the replaying model is the one thing that can
    // disable it below.
    panel.setShare(true, false, false);
    LibraryModel replaying = selectedModel();
    replaying.replaying = true;
    panel.setModel(replaying);
    EXPECT_FALSE(panel.shareButton()->isEnabled());
}

TEST_F(LibraryPanelView, TheReplayButtonReplaysOrStopsAndUndoCallsUndo) {
    LibraryModel model = selectedModel();
    model.canUndoDelete = true;
    panel.setModel(model);
    panel.replayButton()->click();
    // A click does not turn the button into Stop by itself; the model with replaying set does. The
    // second click must therefore raise stops and leave replays at 1.
    model.replaying = true;
    panel.setModel(model);
    panel.replayButton()->click();
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(stops, 1);
    panel.undoButton()->click();
    EXPECT_EQ(undos, 1);
}

// Tab reaches the item's actions in the order they stand, Replay first, and the list, whose sheet
// rings while the list has the focus; Space on the focused Replay replays.
TEST_F(LibraryPanelView, TabReachesReplayAndTheActionsInOrderAndTheListShowsItsFocus) {
    panel.setModel(selectedModel());
    QCoreApplication::processEvents();
    // Keyboard focus belongs to the active window, so without this focusWidget might not be a
    // child of the panel.
    QApplication::setActiveWindow(&panel);
    panel.setFocus();
    std::vector<QWidget*> stops;
    // Tab wraps round, so meeting a widget for the second time, or losing the focus, ends the
    // walk. The limit of 20 keeps a broken tab order from looping forever.
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || std::ranges::find(stops, now) != stops.end()) {
            break;
        }
        stops.push_back(now);
        // The ring has to be checked during the walk, because the next Tab takes the focus away
        // from the list again.
        if (now == panel.list()->view()) {
            EXPECT_TRUE(panel.list()->isFocusRingShown());
        }
    }
    // Gives the position in the recorded walk, or its end when the widget was never reached.
    // Comparing two positions compares the order in which Tab came to them.
    const auto at = [&](const QWidget* widget) { return std::ranges::find(stops, widget); };
    ASSERT_NE(at(panel.replayButton()), stops.end()) << "Tab never reaches Replay";
    ASSERT_NE(at(panel.copyTextButton()), stops.end());
    ASSERT_NE(at(panel.list()->view()), stops.end());
    EXPECT_LT(at(panel.replayButton()), at(panel.copyTextButton()));
    EXPECT_LT(at(panel.copyTextButton()), at(panel.deleteButton()));
    EXPECT_FALSE(panel.list()->isFocusRingShown()) << "the ring stays after the list";

    panel.replayButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel.replayButton(), Qt::Key_Space);
    EXPECT_EQ(replays, 1);
}

TEST_F(LibraryPanelView, TheNameFieldShowsOnlyTheDraftOfTheShownItem) {
    panel.setModel(selectedModel());
    NameField* field = panel.detail()->nameField();
    EXPECT_EQ(field->text(), "alpha");
    // A draft carries the id of the item it was typed for. This one belongs to "bravo" while
    // "alpha" is shown, so the field must ignore it.
    panel.setNameDraft(LibraryController::NameDraft{idB, "other"});
    EXPECT_EQ(field->text(), "alpha");
    panel.setNameDraft(LibraryController::NameDraft{idA, "typed"});
    EXPECT_EQ(field->text(), "typed");
    // A commit clears the draft: the stored name shows again.
    panel.setNameDraft(std::nullopt);
    EXPECT_EQ(field->text(), "alpha");

    // Typing reports each change; Return commits.
    field->setFocus();
    // End moves the cursor behind the stored name, so the typed letter is appended and the
    // reported text is "alphaZ".
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "Z");
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back(), std::make_pair(idA, QStringLiteral("alphaZ")));
    QTest::keyClick(field, Qt::Key_Return);
    // Return has to commit at least once; a repeated report is accepted.
    EXPECT_GE(commits, 1);
}

// Not being edited, a name longer than the field ends in "…" after what fits; edited, the
// field shows its own text to scroll through.
TEST(NameFieldView, ALongNameEndsInAnEllipsisWhileNotEdited) {
    QWidget window;
    NameField field(&window);
    field.resize(160, 30);
    window.show();
    const QString name = QStringLiteral("A long pangram drill from the club meeting");
    // The third argument is the draft, absent here, so the field shows the stored name, which is
    // far too long for a width of 160.
    field.show(QUuid::createUuid(), name, std::nullopt, true);
    std::vector<DrawnText> drawn = field.texts();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn.front().text.endsWith(u'\u2026')) << drawn.front().text.toStdString();
    // Taking off the final character, the ellipsis, must leave an unchanged beginning of the name.
    EXPECT_TRUE(name.startsWith(drawn.front().text.chopped(1)));
    EXPECT_EQ(drawn.front().whole, name);
    // The drawn text has to stay within the room given to it, and that room within the field, so
    // nothing is painted over the edge.
    EXPECT_TRUE(drawn.front().room.contains(drawn.front().box));
    EXPECT_TRUE(QRectF(field.rect()).contains(drawn.front().room));
    field.show(QUuid::createUuid(), QStringLiteral("Short"), std::nullopt, true);
    drawn = field.texts();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.front().text, QStringLiteral("Short"));
    EXPECT_FALSE(drawn.front().cut());
    field.show(QUuid::createUuid(), name, std::nullopt, true);
    // Activating a window takes effect later on some platforms, and the field gets the focus only
    // in an active one, hence the wait before looking at the edited state.
    window.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }));
    // While it has the focus the field reports no text drawn on its own account, so no shortened
    // name lies over the one being edited.
    EXPECT_TRUE(field.texts().empty());
}

TEST_F(LibraryPanelView, TheTextAreaHoldsWholeLinesAndNeverLessThanOne) {
    // The expected heights fit 18 for the first line and 20 for each further one: 100 has room for
    // five lines, 18 + 4 * 20 = 98, and 39 for two, 38. Heights of 10 and 20, and one that is not
    // a number, give a single line.
    EXPECT_DOUBLE_EQ(LibraryItemView::textHeight(18, 100), 98);
    EXPECT_DOUBLE_EQ(LibraryItemView::textHeight(18, 10), 18);
    EXPECT_DOUBLE_EQ(LibraryItemView::textHeight(18, 20), 18);
    EXPECT_DOUBLE_EQ(LibraryItemView::textHeight(18, 39), 38);
    EXPECT_DOUBLE_EQ(LibraryItemView::textHeight(18, std::nan("")), 18);
    panel.setModel(selectedModel());
    QWidget* area = panel.detail()->textArea();
    const qreal line = LibraryItemView::lineHeight();
    // The same rule is applied to the real widget, with its height rounded to whole pixels.
    EXPECT_EQ(panel.detail()->text()->height(),
              qRound(LibraryItemView::textHeight(line, area->height())));
}

TEST_F(LibraryPanelView, RowsReadAloudTheirKindAndDateAndTellNewerFilesApart) {
    LibraryModel model = selectedModel();
    // The two added rows land at index 2, a transcript, and index 3, an unreadable message, after
    // "alpha" and "bravo".
    model.rows.push_back(rowOf(QUuid::createUuid(), "heard", true, LibraryKind::transcript));
    model.rows.push_back(rowOf(QUuid::createUuid(), LibraryText::newer, false));
    panel.setModel(model);
    LibraryListModel* rows = panel.list()->rows();
    const QString transcript = rows->data(rows->index(2), Qt::AccessibleDescriptionRole).toString();
    EXPECT_TRUE(transcript.startsWith("Transcript, ")) << transcript.toStdString();
    EXPECT_TRUE(transcript.endsWith(LibraryWords::dateTime(model.rows[2].created)));
    EXPECT_TRUE(rows->data(rows->index(0), Qt::AccessibleDescriptionRole)
                    .toString()
                    .startsWith("Message, "));
    // A readable row's tooltip is its text. An unreadable one has no text to offer, so its tooltip
    // is the notice about newer files.
    EXPECT_EQ(rows->data(rows->index(0), Qt::ToolTipRole).toString(), "the whole text");
    EXPECT_EQ(rows->data(rows->index(3), Qt::ToolTipRole).toString(), LibraryText::newer);
    EXPECT_EQ(LibraryRowDelegate::symbol(model.rows[2]), LibrarySymbols::Symbol::transcript);
    // This row's kind is message by default, so being unreadable takes precedence over the kind
    // when the symbol is chosen.
    EXPECT_EQ(LibraryRowDelegate::symbol(model.rows[3]), LibrarySymbols::Symbol::unreadable);
}

TEST_F(LibraryPanelView, ArrowKeysSelectThroughTheActionAndTheHighlightFollowsTheModel) {
    panel.setModel(selectedModel());
    QListView* view = panel.list()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    // Exactly one report: setting the model highlighted row 0 without calling onSelect, and the
    // Down key alone caused the entry for "bravo".
    ASSERT_EQ(selections.size(), 1U);
    EXPECT_EQ(selections[0], idB);
    // The controller publishes the choice; later it selects another row itself: the highlight
    // follows the model, and nothing more is reported.
    LibraryModel model = selectedModel();
    model.selected = idB;
    model.detail = detailOf(model.rows[1]);
    panel.setModel(model);
    EXPECT_EQ(view->currentIndex().row(), 1);
    panel.setModel(selectedModel());
    EXPECT_EQ(view->currentIndex().row(), 0);
    // Qt keeps the current index and the selection apart, so a view can have the right current row
    // with nothing highlighted.
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
    EXPECT_EQ(selections.size(), 1U);
}

TEST_F(LibraryPanelView, ALongNameIsCutAtTheEndWithAnEllipsisAndAShortOneIsNot) {
    const qreal width = 180;
    // Eighty capital W's are far wider than 180, whichever font the row uses.
    const QString cut = LibraryRowDelegate::shownName(QString(80, QLatin1Char('W')), width);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("WW")));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // Measured in the font the rows are drawn with and including the ellipsis, so the cut has to
    // leave room for it.
    EXPECT_LE(QFontMetricsF(LibraryRowDelegate::nameFont()).horizontalAdvance(cut), width);
    EXPECT_EQ(LibraryRowDelegate::shownName(QStringLiteral("short"), width), "short");
}

} // namespace
} // namespace kestrune
