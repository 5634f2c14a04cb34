/*
 * Drives the message field as keyed letters, the keyboard, the mouse and program edits do, and
 * checks the text, selection, undo steps and drawing that result. Most tests go through Field,
 * whose onEdit handler stores each report together with the flags the view shows at that moment,
 * so a test can tell a keyed edit from typing or an undo. The caret, placeholder and timing tests
 * need a window that is really exposed, and some of them an active one with the focus. Positions
 * and ranges count UTF-16 units, as QString does.
 */
#include "MorseApp/Write/ComposeTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

#include <vector>

namespace kestrune::test {
namespace {

TextEvent letter(const QString& text) {
    return TextEvent::makeLetter(text, MorseGlyph::character(text), {});
}

// A view of fixed size and the edits it reported. The handler holds a pointer to this object, so a
// Field must not be copied or moved.
struct Field {
    Field() {
        view.resize(480, 200);
        view.onEdit = [this](const QString& text, TextRange selection) {
            // The two flags are read inside the handler, because they describe the edit in
            // progress and may be different once it has returned.
            reports.emplace_back(text, selection, view.applying(), view.undoing());
        };
    }
    struct Report {
        // Lets emplace_back() build a report in place from the four values.
        Report(QString text, TextRange selection, bool applying, bool undoing)
            : text(std::move(text))
            , selection(selection)
            , applying(applying)
            , undoing(undoing) {}
        QString text;
        TextRange selection;
        bool applying;
        bool undoing;
    };
    ComposeTextView view;
    std::vector<Report> reports;
};

TEST(ComposeTextViewTest, KeyedLettersLandAtTheCaretEachOneUndoStep) {
    Field field;
    field.view.setText(QStringLiteral("AC"));
    QTextCursor caret = field.view.textCursor();
    caret.setPosition(1);
    field.view.setTextCursor(caret);
    // Forgets what setting up the text may have reported, so that the count below covers the two
    // keyed letters alone.
    field.reports.clear();
    ASSERT_TRUE(field.view.apply(letter(QStringLiteral("B"))));
    ASSERT_TRUE(field.view.apply(letter(QStringLiteral("X"))));
    EXPECT_EQ(field.view.text(), QStringLiteral("ABXC"));
    // The caret went from 1 to 3, past each inserted letter, so X landed after B and not before
    // it.
    EXPECT_EQ(field.view.selection(), (TextRange{3, 3}));
    // One report per edit, marked as the field's own.
    ASSERT_EQ(field.reports.size(), 2u);
    EXPECT_TRUE(field.reports[0].applying);
    EXPECT_EQ(field.reports[1].text, QStringLiteral("ABXC"));
    // Typing after a keyed letter is a step of its own.
    QTest::keyClicks(&field.view, QStringLiteral("yz"));
    EXPECT_EQ(field.view.text(), QStringLiteral("ABXyzC"));
    EXPECT_FALSE(field.reports.back().applying);
    field.reports.clear();
    // The two typed letters go together as one step, while X and B below each take an undo of
    // their own. Had typing merged with the keyed letter, this undo would have removed X as well.
    field.view.undo();
    EXPECT_EQ(field.view.text(), QStringLiteral("ABXC"));
    ASSERT_FALSE(field.reports.empty());
    EXPECT_TRUE(field.reports.front().undoing);
    field.view.undo();
    EXPECT_EQ(field.view.text(), QStringLiteral("ABC"));
    field.view.undo();
    EXPECT_EQ(field.view.text(), QStringLiteral("AC"));
    field.view.redo();
    EXPECT_EQ(field.view.text(), QStringLiteral("ABC"));
}

TEST(ComposeTextViewTest, KeyedEraseDeletesTheSelectionElseTheLastWord) {
    Field field;
    field.view.setText(QStringLiteral("ONE TWO"));
    QTextCursor cursor = field.view.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    field.view.setTextCursor(cursor);
    ASSERT_TRUE(field.view.apply(TextEvent::makeErase()));
    // The selection from 0 to 2 covered ON. With a selection present, the erase takes just that
    // and leaves the rest of the word.
    EXPECT_EQ(field.view.text(), QStringLiteral("E TWO"));
    // Setting the position without an anchor drops the selection, and 5 is the end of E TWO, so
    // the next erase has to find the word itself.
    cursor.setPosition(5);
    field.view.setTextCursor(cursor);
    ASSERT_TRUE(field.view.apply(TextEvent::makeErase()));
    // Only TWO goes; the blank before it stays, so the next keyed word starts apart from E.
    EXPECT_EQ(field.view.text(), QStringLiteral("E "));
    // A word gap after a blank changes nothing.
    EXPECT_FALSE(field.view.apply(TextEvent::makeWordGap()));
    // A letter without a glyph was not recognised, so nothing is inserted for it, not even the
    // question mark it carries.
    EXPECT_FALSE(field.view.apply(TextEvent::makeLetter(QStringLiteral("?"), std::nullopt, {})));
}

TEST(ComposeTextViewTest, ReturnAsksTheOwnerFirst) {
    // When the owner takes the key, the text stays as it is; when it declines, Return breaks the
    // line as usual. It is asked once either way.
    for (const bool takes : {true, false}) {
        Field field;
        int asked = 0;
        field.view.onReturn = [&] {
            ++asked;
            return takes;
        };
        field.view.setText(QStringLiteral("HI"));
        QTest::keyClick(&field.view, Qt::Key_Return);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(field.view.text(), takes ? QStringLiteral("HI") : QStringLiteral("HI\n"));
    }
}

TEST(ComposeTextViewTest, ProgrammaticEditsOutsideTheTextOrReadOnlyChangeNothing) {
    Field field;
    field.view.setText(QStringLiteral("AB"));
    // The text has two characters, so an end of 3 lies outside it, as does a start of -1 below.
    // Such a range is refused whole, not cut to fit.
    EXPECT_FALSE(field.view.replace({1, 3}, QStringLiteral("X")));
    EXPECT_FALSE(field.view.replace({-1, 0}, QStringLiteral("X")));
    field.view.setReadOnly(true);
    EXPECT_FALSE(field.view.apply(letter(QStringLiteral("C"))));
    EXPECT_EQ(field.view.text(), QStringLiteral("AB"));
}

TEST(ComposeTextViewTest, SmallestDifference) {
    // From ABC to ABXC the shared start AB and the shared end C leave an empty range at 2 and the
    // insertion X. Equal texts give an empty range at the end. From AAA to AA any A could be the
    // missing one, and the last is named. The emoji takes two units, so its removal spans 1 to 3
    // and never splits the pair.
    const struct {
        QString old;
        QString now;
        TextRange range;
        QString replacement;
    } cases[] = {
        {QStringLiteral("ABC"), QStringLiteral("ABXC"), {2, 2}, QStringLiteral("X")},
        {QStringLiteral("ABC"), QStringLiteral("ABC"), {3, 3}, QString()},
        {QStringLiteral("AAA"), QStringLiteral("AA"), {2, 3}, QString()},
        {QString(), QStringLiteral("HI"), {0, 0}, QStringLiteral("HI")},
        {QStringLiteral("A\U0001F600B"), QStringLiteral("AB"), {1, 3}, QString()},
    };
    for (const auto& c : cases) {
        const auto [range, replacement] = ComposeTextView::difference(c.old, c.now);
        EXPECT_EQ(range, c.range) << c.old.toStdString() << " -> " << c.now.toStdString();
        EXPECT_EQ(replacement, c.replacement);
    }
}

TEST(ComposeTextViewTest, TheHighlightFollowsTheRangeBeingSent) {
    Field field;
    field.view.setText(QStringLiteral("HELLO"));
    const QString before = field.view.text();
    field.view.showSending(TextRange{0, 1});
    ASSERT_EQ(field.view.extraSelections().size(), 1);
    EXPECT_EQ(field.view.extraSelections().front().cursor.selectionStart(), 0);
    field.view.showSending(TextRange{1, 2});
    // Still one: the new range replaces the highlight of the letter before it instead of adding to
    // it.
    ASSERT_EQ(field.view.extraSelections().size(), 1);
    EXPECT_EQ(field.view.extraSelections().front().cursor.selectionStart(), 1);
    // No range, an empty range and one that runs past the five letters of HELLO all clear the
    // highlight.
    for (const std::optional<TextRange> none :
         {std::optional<TextRange>(), std::optional(TextRange{2, 2}),
          std::optional(TextRange{3, 9})}) {
        field.view.showSending(none);
        EXPECT_TRUE(field.view.extraSelections().isEmpty());
        // The range asked for is remembered as passed, even when it could not be drawn. The outer
        // optional is set and the inner one holds that value.
        EXPECT_EQ(field.view.shownSending(), std::optional<std::optional<TextRange>>(none));
    }
    EXPECT_EQ(field.view.text(), before);
    // The highlight lies over the text as an extra selection, so it leaves no step for the user to
    // undo.
    EXPECT_FALSE(field.view.document()->isUndoAvailable());
}

// The own caret: accent-coloured where the insertion point is, without the focus in Key mode,
// never over a selection or in a read-only field.
TEST(ComposeTextViewTest, TheCaretShowsWithoutFocusWhileAlwaysIsSet) {
    Field field;
    field.view.setText(QStringLiteral("HI"));
    field.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field.view));
    // Showing the window may have given the field the focus, which would show the caret for
    // another reason than the one tested.
    field.view.clearFocus();
    EXPECT_FALSE(field.view.caretShows());
    field.view.setCaretAlways(true);
    EXPECT_TRUE(field.view.caretShows());

    const QImage picture = field.view.viewport()->grab().toImage();
    const QRectF caret = field.view.caretRect();
    EXPECT_NEAR(caret.width(), ComposeTextView::caretWidth, 1e-9);
    // The centre is sampled because the edges of a narrow caret may be blended with the
    // background.
    const QColor middle = picture.pixelColor(caret.center().toPoint());
    EXPECT_EQ(middle.rgb(), ComposeTextView::accent().rgb());

    QTextCursor cursor = field.view.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    field.view.setTextCursor(cursor);
    EXPECT_FALSE(field.view.caretShows());
    // Takes the selection away again, so that being read-only is the one thing left that can hide
    // the caret below.
    cursor.clearSelection();
    field.view.setTextCursor(cursor);
    field.view.setReadOnly(true);
    EXPECT_FALSE(field.view.caretShows());
}

TEST(ComposeTextViewTest, ThePlaceholderLeavesRoomForTheCaret) {
    Field field;
    field.view.setPlaceholder(QStringLiteral("Key a message. It appears here as you go."));
    field.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field.view));
    // Finds the leftmost pixel column with text in it, or -1 if there is none. Columns are scanned
    // from the left, each from top to bottom, so the first hit is the leftmost.
    const auto firstInk = [&] {
        QImage picture(field.view.viewport()->size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        field.view.viewport()->render(&picture);
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                const QColor seen = picture.pixelColor(x, y);
                // Grey text has equal red and blue. A tinted pixel, such as the accent-coloured
                // caret, is passed over, and so is anything nearly white.
                if (seen.red() == seen.blue() && seen.lightness() < 235) {
                    return x;
                }
            }
        }
        return -1;
    };
    field.view.clearFocus();
    const int typing = firstInk();
    field.view.setCaretAlways(true);
    const int keying = firstInk();
    ASSERT_GE(typing, 0);
    // The text must move right by the indent once the caret is shown. Whole columns are compared,
    // hence the tolerance of a pixel and a half.
    EXPECT_NEAR(keying - typing, ComposeTextView::placeholderIndent, 1.5);
}

TEST(ComposeTextViewTest, AHundredKilobytePasteArrivesWhole) {
    Field field;
    QString text;
    // Each round adds 12 units: six for the word and its blank, two for the emoji, one blank, two
    // for the letter with its combining accent, and one blank. The loop stops after 8334 rounds at
    // 100008 units, so any cut in the paste could also fall inside a pair or before an accent.
    while (text.size() < 100000) {
        text += QStringLiteral("PARIS \U0001F600 e\u0301 ");
    }
    field.view.insertPlainText(text);
    ASSERT_FALSE(field.reports.empty());
    // The last report must hold the whole text, with the caret after it; earlier ones are not
    // looked at.
    EXPECT_EQ(field.reports.back().text, text);
    EXPECT_EQ(field.reports.back().selection, (TextRange{text.size(), text.size()}));
}

// Counts the timer events that reach a widget or anything under it.
struct TimerCount final : QObject {
    explicit TimerCount(QWidget& under)
        : under(under) {
        // Filtering on the application instead of the widget sees timer events for objects made
        // later, too.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TimerCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            // Walks up the parents, since a timer may belong to a child such as the viewport or
            // the text control.
            for (QObject* at = watched; at != nullptr; at = at->parent()) {
                if (at == &under) {
                    ++count;
                    break;
                }
            }
        }
        // Lets the event go on, so that counting does not change what the field does.
        return false;
    }
    QWidget& under;
    int count = 0;
};

// The field's caret is its own and does not blink: with the focus and nothing happening, nothing
// under the field asks for a redraw (Qt's own caret would, twice a second, measuring a long
// message's paragraph each time to find its rectangle), and no timer wakes it. The caret still
// follows the keys, and the desktop's blink is given back when the focus leaves.
TEST(ComposeTextViewTest, AFocusedFieldAtRestAsksForNoRedraw) {
    Field field;
    field.view.setText(QStringLiteral("PARIS ").repeated(2000));
    // Read before the field has the focus, because the field changes this application-wide value
    // while it holds it.
    const int desktopFlashTime = QApplication::cursorFlashTime();
    ASSERT_GE(desktopFlashTime, 2) << "a desktop caret that blinks";
    field.view.show();
    QApplication::setActiveWindow(&field.view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field.view));
    field.view.setFocus();
    ASSERT_TRUE(field.view.focusShows());
    // Lets the redraws from showing and focusing pass first, so that the counts below start from
    // rest.
    QCoreApplication::processEvents();
    QObject* control = nullptr;
    for (QObject* child : field.view.children()) {
        // The text control is a private Qt class, so it is found by its class name among the
        // children and its signal is named as a string. The validity check below catches a signal
        // of another name, which would otherwise count zero and pass.
        if (child->inherits("QWidgetTextControl")) {
            control = child;
        }
    }
    ASSERT_NE(control, nullptr);
    QSignalSpy redraws(control, SIGNAL(updateRequest(QRectF)));
    ASSERT_TRUE(redraws.isValid());
    const TimerCount timers(field.view);
    // Three half-periods of the desktop's caret blink, and then some.
    QTest::qWait(3 * desktopFlashTime / 2 + 100);
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(timers.count, 0);

    const QRectF before = field.view.caretRect();
    QTest::keyClick(&field.view, Qt::Key_Home);
    EXPECT_LT(field.view.caretRect().left(), before.left());
    // Also shows that the spy works, and so that the zero above meant silence.
    EXPECT_GT(redraws.count(), 0);

    field.view.clearFocus();
    // The flash time belongs to the whole application, so other fields would stop blinking if it
    // were not given back.
    EXPECT_EQ(QApplication::cursorFlashTime(), desktopFlashTime);
}

// A double click leaves Qt a double-click interval for a third click to select the paragraph.
// When the main thread is held long past that (a large paste, a layout), a later click at the
// same point still only places the caret.
TEST(ComposeTextViewTest, AClickLongAfterADoubleClickPlacesTheCaret) {
    Field field;
    field.view.setText(QStringLiteral("ONE TWO THREE"));
    field.view.show();
    QApplication::setActiveWindow(&field.view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field.view));
    field.view.setFocus();
    QTextCursor inTwo(field.view.document());
    // Position 5 lies between T and W, inside TWO, so the double click selects that word and a
    // single click there gives a caret at 5.
    inTwo.setPosition(5);
    const QPoint at = field.view.cursorRect(inTwo).center();
    QWidget* viewport = field.view.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    ASSERT_EQ(field.view.textCursor().selectedText(), QStringLiteral("TWO"));

    // Held, as by a long layout, well past twice the interval and half a second.
    QElapsedTimer held;
    held.start();
    // A busy loop, because QTest::qWait() would handle events and let the double-click timer run
    // out in time. With an interval of 400 ms it holds for 1600 ms.
    while (held.elapsed() < 2 * QApplication::doubleClickInterval() + 800) {
    }
    // The overdue timers get their turn here, before the click arrives.
    QCoreApplication::processEvents();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(field.view.textCursor().selectedText(), QString());
    EXPECT_EQ(field.view.selection(), (TextRange{5, 5}));
}

TEST(ComposeTextViewTest, TheLookIsSemiboldTwentyFourWithKerning) {
    const QFont font = ComposeTextView::textFont();
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_NEAR(font.letterSpacing(), 1.44, 0.01);
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    // The line spacing is rounded up before the 3 is added: a spacing of 28.2 would give 29 + 3 =
    // 32.
    EXPECT_EQ(ComposeTextView::lineHeight(),
              static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing())) + 3);
    {
        // Laid out so: within a paragraph and across paragraphs.
        ComposeTextView lines;
        // Narrow enough for the first paragraph to wrap, so that pitch is measured inside a
        // paragraph as well as between two.
        lines.resize(200, 300);
        lines.show();
        lines.setText(QStringLiteral("A message that wraps over lines\nand on"));
        EXPECT_EQ(lines.linePitch(), ComposeTextView::lineHeight());
        const LinedTextView::ShownLines shown = lines.shownLines();
        EXPECT_GE(shown.lastOfDocument, 2);
        QTextCursor second(lines.document());
        second.movePosition(QTextCursor::NextBlock);
        QTextCursor first(lines.document());
        first.movePosition(QTextCursor::EndOfBlock);
        // From the last line of the first paragraph to the first line of the second. Any extra
        // space between paragraphs would make this more than one line height.
        const int across = lines.cursorRect(second).top() - lines.cursorRect(first).top();
        EXPECT_EQ(across, ComposeTextView::lineHeight());
    }
    EXPECT_NEAR(ComposeTextView::sendingBackground().alphaF(), 0.18, 0.001);
    ComposeTextView view;
    // Zero width hides the caret Qt would draw, which leaves the field's own as the one on screen.
    EXPECT_EQ(view.cursorWidth(), 0) << "the system caret blinks; ours does not";
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Message"));
}

} // namespace
} // namespace kestrune::test
