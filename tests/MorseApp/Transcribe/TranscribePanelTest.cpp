#include "TranscribeRig.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseApp/Kit/OverlayScroller.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseWidgets/PlainTextView.h"
#include "Support/TextLines.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribePanel.h"
#include "MorseApp/Transcribe/TranscriptSheet.h"
#include "MorseApp/Transcribe/TranscriptText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace kestrune::test {
namespace {

KeyEvent key(const QString& characters) {
    KeyEvent event;
    event.characters = characters;
    return event;
}

KeyEvent deleteKey() {
    KeyEvent event;
    event.keyCode = KeyEvent::deleteKey;
    return event;
}

// The panel of a rig's controller, shown, the routed keys typed through the controller.
struct Place {
    Place() {
        panel = std::make_unique<TranscribePanel>(*rig.transcribe);
        panel->resize(760, 360);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~Place() { panel.reset(); }

    void typeKeys(const QString& keys) {
        for (const QChar character : keys) {
            ASSERT_TRUE(rig.transcribe->typeKey(key(QString(character))));
        }
    }
    void choose(TranscribeDirection direction) {
        panel->directionPicker()
            ->segment(direction == TranscribeDirection::morseToText ? 0 : 1)
            ->click();
        QCoreApplication::processEvents();
    }
    MorseInputView& field() { return *panel->inputSheet()->field(); }
    TranscriptText& transcript() { return *panel->transcriptSheet()->text(); }

    TranscribeRig rig;
    std::unique_ptr<TranscribePanel> panel;
};

TEST(MorseInputViewTest, EachRoutedKeyIsOneUndoStepAndOnlyTheNewPieceIsRewritten) {
    Place place;
    place.typeKeys(QStringLiteral("... --- .."));
    EXPECT_EQ(place.rig.transcribe->model().text(), QStringLiteral("SOI"));

    // The last dit: the view rewrites only from the changed letter on.
    place.typeKeys(QStringLiteral("."));
    EXPECT_EQ(place.transcript().toPlainText(), QStringLiteral("SOS"));
    EXPECT_EQ(place.transcript().rewrittenFrom(), 2);
    // A new word: its separator and letter are written after the old text.
    place.typeKeys(QStringLiteral("   -"));
    EXPECT_EQ(place.transcript().toPlainText(), QStringLiteral("SOS T"));
    EXPECT_EQ(place.transcript().rewrittenFrom(), 3);
    place.typeKeys(QStringLiteral(".-."));
    EXPECT_EQ(place.transcript().toPlainText(), QStringLiteral("SOS C"));
    EXPECT_EQ(place.transcript().rewrittenFrom(), 4);

    // Each key undoes on its own.
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -.-"));
    EXPECT_EQ(place.rig.transcribe->model().text(), QStringLiteral("SOS K"));
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -."));
    place.field().redo();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -.-"));

    // Delete deletes backward, a step of its own too.
    ASSERT_TRUE(place.rig.transcribe->typeKey(deleteKey()));
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -."));
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -.-"));
    // Keys typed straight into the field are steps of their own as well.
    QTest::keyClicks(&place.field(), QStringLiteral(".."));
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -.-.."));
    EXPECT_EQ(place.rig.transcribe->model().text(), QStringLiteral("SOS ?"));
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ...   -.-."));
}

TEST(MorseInputViewTest, ClearIsOneUndoStepOfItsOwnAndAnEmptyFieldRecordsNone) {
    Place place;
    place.typeKeys(QStringLiteral(".-"));
    place.panel->clearButton()->click();
    EXPECT_TRUE(place.field().text().isEmpty());
    EXPECT_TRUE(place.rig.transcribe->model().morse.isEmpty());
    const int steps = place.field().document()->availableUndoSteps();
    place.rig.transcribe->clear();
    EXPECT_EQ(place.field().document()->availableUndoSteps(), steps);
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral(".-"));
    EXPECT_EQ(place.rig.transcribe->model().text(), QStringLiteral("A"));
    place.field().undo();
    EXPECT_EQ(place.field().text(), QStringLiteral("."));
}

TEST(MorseInputViewTest, TheModelsOwnTextIsNotWrittenBackAndTheCaretStays) {
    Place place;
    place.typeKeys(QStringLiteral("...---"));
    QTextCursor caret = place.field().textCursor();
    caret.setPosition(3);
    place.field().setTextCursor(caret);
    place.typeKeys(QStringLiteral(" "));
    EXPECT_EQ(place.field().text(), QStringLiteral("... ---"));
    EXPECT_EQ(place.field().selection(), (TextRange{4, 4}));
    EXPECT_EQ(place.rig.transcribe->model().text(), QStringLiteral("SO"));
}

TEST(MorseInputViewTest, EachDirectionHasItsFontPlaceholderAndName) {
    const QFont morse = MorseInputView::attributes(TranscribeDirection::morseToText).font();
    EXPECT_TRUE(QFontInfo(morse).fixedPitch());
    EXPECT_DOUBLE_EQ(morse.letterSpacing(), MorseInputView::morseKern);
    const QFont message = MorseInputView::attributes(TranscribeDirection::textToMorse).font();
    EXPECT_FALSE(QFontInfo(message).fixedPitch());
    EXPECT_DOUBLE_EQ(message.letterSpacing(), 0);
    EXPECT_EQ(MorseInputView::placeholder(TranscribeDirection::morseToText),
              QStringLiteral("Type or paste dots and dashes, like .... . .-.. .-.. ---"));

    Place place;
    EXPECT_EQ(place.field().accessibleName(), QStringLiteral("Morse"));
    EXPECT_EQ(place.panel->inputSheet()->height() > MorseSheet::fieldHeight(), true);
    // The empty field draws its placeholder in the tertiary colour.
    const QImage empty = place.field().viewport()->grab().toImage();
    place.typeKeys(QStringLiteral("."));
    QCoreApplication::processEvents();
    const QImage typed = place.field().viewport()->grab().toImage();
    EXPECT_NE(empty, typed);
    place.choose(TranscribeDirection::textToMorse);
    EXPECT_EQ(place.field().accessibleName(), QStringLiteral("Message"));
}

// The placeholder wraps at words onto as many lines as the field holds and truncates only the
// last one it shows.
TEST(MorseInputViewTest, ThePlaceholderWrapsAndTruncatesOnlyItsLastShownLine) {
    const auto direction = TranscribeDirection::morseToText;
    const QString whole = MorseInputView::placeholder(direction);
    const qreal line = QFontMetricsF(MorseInputView::placeholderFont()).lineSpacing();
    const qreal wide = QFontMetricsF(MorseInputView::placeholderFont()).horizontalAdvance(whole);
    EXPECT_EQ(MorseInputView::placeholderLines(direction, QSizeF(wide + 10, 2 * line)),
              QStringList{whole});
    const QStringList two =
        MorseInputView::placeholderLines(direction, QSizeF(wide * 0.6, 2 * line));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.join(u' '), whole);
    const QStringList cut =
        MorseInputView::placeholderLines(direction, QSizeF(wide * 0.3, 2 * line));
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(whole.startsWith(cut[0]));
    EXPECT_TRUE(cut[1].endsWith(u'\u2026'));
    // Too short for a line: still the first one, truncated.
    const QStringList one = MorseInputView::placeholderLines(direction, QSizeF(wide * 0.6, 4));
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].endsWith(u'\u2026'));
}

// The result's scroller lies in room of its own right of the text, over no letter (at twice
// the scale it covered a line's last one); it shows while the text scrolls and hides itself a
// moment after, and never shows for text that fits.
TEST(TranscriptTextTest, TheScrollerShowsWhileScrollingAndHidesItself) {
    TranscriptText view(TranscriptText::transcriptFont(), 0, QStringLiteral("Transcript"));
    view.resize(300, 60);
    view.show();
    auto* scroller = view.findChild<OverlayScroller*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(view.viewport()->width(), view.width() - OverlayScroller::room);
    view.setPieces({TranscriptPiece{QStringLiteral("SOS"), TranscriptPiece::Kind::sure, {}}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroller->scrolls());
    EXPECT_FALSE(scroller->isVisible());

    TranscriptPieces many;
    for (int k = 0; k < 40; ++k) {
        many.push_back({QStringLiteral("PARIS "), TranscriptPiece::Kind::sure, {}});
    }
    view.setPieces(many);
    QCoreApplication::processEvents();
    ASSERT_TRUE(scroller->scrolls());
    EXPECT_TRUE(scroller->isVisible()) << "the newest text scrolled into view";
    EXPECT_EQ(scroller->value(), view.verticalScrollBar()->value());
    EXPECT_GT(scroller->geometry().left(), view.viewport()->geometry().right());
    EXPECT_LE(scroller->geometry().right(), view.rect().right());
    EXPECT_TRUE(waitUntil([&] { return !scroller->isVisible(); }));
    // Dragging it scrolls the text.
    scroller->setValue(0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST(TranscriptTextTest, AnUnknownPieceIsFaintWithItsCodeAsToolTip) {
    TranscriptText view(TranscriptText::transcriptFont(), 0, QStringLiteral("Transcript"));
    view.resize(400, 120);
    view.show();
    const auto letter = [](const char* text, MorseCode code) {
        return TranscriptPiece{QString::fromLatin1(text), TranscriptPiece::Kind::sure, code};
    };
    const auto unknown = [](MorseCode code) {
        return TranscriptPiece{QStringLiteral("?"), TranscriptPiece::Kind::unknown, code};
    };
    using enum MorseSymbol;
    view.setPieces({letter("H", {dit, dit, dit, dit}), letter("E", {dit}),
                    unknown({dit, dit, dah, dah}), unknown({dit, dah, dit, dah}),
                    letter("L", {dit, dah, dit, dit}), letter("O", {dah, dah, dah})});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HE??LO"));
    // Over either half of a character, its own piece's tool tip.
    const auto pointIn = [&view](int position, qreal share) {
        QTextCursor at(view.document());
        at.setPosition(position);
        const QRect left = view.cursorRect(at);
        at.setPosition(position + 1);
        const QRect right = view.cursorRect(at);
        return QPoint(qRound(left.x() + share * (right.x() - left.x())), left.center().y());
    };
    const struct {
        int position;
        QString tip;
    } tips[] = {
        {1, QString()}, {2, QStringLiteral("..--")}, {3, QStringLiteral(".-.-")}, {4, QString()}};
    for (const auto& expected : tips) {
        for (const qreal share : {0.2, 0.8}) {
            EXPECT_EQ(view.toolTipAt(pointIn(expected.position, share)), expected.tip)
                << "character " << expected.position << ", at " << share << " of its width";
        }
    }
    QTextCursor cursor(view.document());
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Theme::tertiaryLabel());
    cursor.setPosition(5);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Theme::label());

    // Deleting the last letter removes only its text.
    TranscriptPieces shorter;
    for (qsizetype k = 0; k + 1 < view.shown().size(); ++k) {
        shorter.push_back(view.shown().at(k));
    }
    view.setPieces(shorter);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HE??L"));
    EXPECT_EQ(view.rewrittenFrom(), 5);
}

// The distances between the tops of a view's laid-out lines, top to bottom.
std::vector<qreal> linePitches(const QTextEdit& view) {
    const std::vector<qreal> tops = lineTops(view);
    std::vector<qreal> pitches;
    for (std::size_t k = 1; k < tops.size(); ++k) {
        pitches.push_back(tops[k] - tops[k - 1]);
    }
    return pitches;
}

// The Morse field's lines lie the font's line height rounded up plus 2 apart (they lay 19 apart
// where that is 21), the message field's likewise with its own font, and the results' the
// font's plus 4, within a paragraph and across paragraphs.
TEST(TranscribePanelTest, TheFieldsAndTheResultsSpaceTheirLines) {
    Place place;
    const QString morseLine = QStringLiteral(
        ".-- .... .- - / .... .- - .... / --. --- -.. / .-- .-. --- ..- --. .... - / "
        "-- --- .-. ... . / -.-. --- -.. . / .. ... / ..-. ..- -.\n.- -. -.. / ... --- / "
        ".. ... / - .... .. ... / .-.. .. -. . / --- ..-. / - . -..- -");
    const QString morse = morseLine + QStringLiteral(" / ") + morseLine;
    const QString messageLine = QStringLiteral(
        "What hath God wrought, the first message sent over the wire\nand a second paragraph "
        "long enough to wrap over a line or two of the result");
    const QString message = messageLine + u' ' + messageLine;
    struct Case {
        TranscribeDirection direction;
        QString input;
        QFont font;
        QFont resultFont;
    };
    for (const Case& c : {Case{TranscribeDirection::morseToText, morse, MorseInputView::font(),
                               TranscriptText::transcriptFont()},
                          Case{TranscribeDirection::textToMorse, message,
                               MorseInputView::messageFont(), TranscriptText::morseFont()}}) {
        place.choose(c.direction);
        place.field().setText(c.input);
        QCoreApplication::processEvents();
        const int field = static_cast<int>(std::ceil(QFontMetricsF(c.font).lineSpacing())) + 2;
        const std::vector<qreal> fieldPitches = linePitches(place.field());
        ASSERT_GE(fieldPitches.size(), 3u) << place.field().accessibleName().toStdString();
        EXPECT_THAT(fieldPitches, ::testing::Each(field))
            << place.field().accessibleName().toStdString();
        const TranscriptText& result = c.direction == TranscribeDirection::morseToText
                                           ? place.transcript()
                                           : *place.panel->messageSheet()->text();
        const int pitch =
            static_cast<int>(std::ceil(QFontMetricsF(c.resultFont).lineSpacing())) + 4;
        const std::vector<qreal> resultPitches = linePitches(result);
        ASSERT_GE(resultPitches.size(), 2u) << result.accessibleName().toStdString();
        EXPECT_THAT(resultPitches, ::testing::Each(pitch)) << result.accessibleName().toStdString();
    }
    EXPECT_EQ(MorseInputView::lineHeight(),
              static_cast<int>(std::ceil(QFontMetricsF(MorseInputView::font()).lineSpacing())) + 2);
}

// A field whose paragraphs were broken and then all deleted keeps its line spacing, and with it
// its caret's line whole at the bottom of the field, as the user types a long message on: the
// deleted paragraph left the rest in the plain format, 19 apart in a field made for 21.
TEST(TranscribePanelTest, AFieldEmptiedAfterParagraphsKeepsItsLinesAndItsCaretsLine) {
    Place place;
    for (const TranscribeDirection direction :
         {TranscribeDirection::morseToText, TranscribeDirection::textToMorse}) {
        place.choose(direction);
        MorseInputView& field = place.field();
        const std::string name = field.accessibleName().toStdString();
        const QFont font = direction == TranscribeDirection::morseToText
                               ? MorseInputView::font()
                               : MorseInputView::messageFont();
        const int pitch = static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing())) + 2;
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClicks(&field, QStringLiteral("... . -.-. --- -. -.. / .--. .- .-. .-"));
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Delete);
        for (int k = 0; k < 14; ++k) {
            QTest::keyClicks(&field, QStringLiteral("- .... . / --.- ..- .. -.-. -.- / "));
        }
        QCoreApplication::processEvents();
        const std::vector<qreal> pitches = linePitches(field);
        ASSERT_GE(pitches.size(), 2u) << name;
        EXPECT_THAT(pitches, ::testing::Each(pitch)) << name;
        const LinedTextView::ShownLines shown = field.shownLines();
        EXPECT_TRUE(shown.firstWhole && shown.lastWhole && shown.last == shown.lastOfDocument)
            << name << ": lines " << shown.first << " to " << shown.last << " of "
            << shown.lastOfDocument;
        const QRect caret = field.cursorRect();
        EXPECT_TRUE(caret.top() >= 0 && caret.bottom() < field.viewport()->height())
            << name << ": caret " << caret.top() << " to " << caret.bottom() << " in "
            << field.viewport()->height();
        place.rig.transcribe->clear();
        QCoreApplication::processEvents();
    }
}

// A long input's result shows its end, whole lines only, in both directions, and still does
// once the other direction and back have built the sheets anew (it showed its beginning).
TEST(TranscribePanelTest, TheResultShowsItsEndAfterTheOtherDirectionAndBack) {
    Place place;
    QString morse;
    QString message;
    for (int k = 0; k < 30; ++k) {
        morse += QStringLiteral("- .... . / --.- ..- .. -.-. -.- / -... .-. --- .-- -. / ");
        message += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    }
    const auto atEnd = [&place](TranscribeDirection direction) {
        const TranscriptText& result = direction == TranscribeDirection::morseToText
                                           ? place.transcript()
                                           : *place.panel->messageSheet()->text();
        const LinedTextView::ShownLines shown = result.shownLines();
        return shown.last == shown.lastOfDocument && shown.lastWhole && shown.firstWhole &&
               shown.first > 0;
    };
    for (const TranscribeDirection direction :
         {TranscribeDirection::morseToText, TranscribeDirection::textToMorse}) {
        const std::string name =
            direction == TranscribeDirection::morseToText ? "Morse to text" : "text to Morse";
        place.choose(direction);
        place.field().setText(direction == TranscribeDirection::morseToText ? morse : message);
        EXPECT_TRUE(waitUntil([&] { return atEnd(direction); })) << name;
        place.choose(direction == TranscribeDirection::morseToText
                         ? TranscribeDirection::textToMorse
                         : TranscribeDirection::morseToText);
        place.choose(direction);
        EXPECT_TRUE(waitUntil([&] { return atEnd(direction); })) << name << ", and back";
        // As the window changes size.
        place.panel->resize(560, 300);
        EXPECT_TRUE(waitUntil([&] { return atEnd(direction); })) << name << ", smaller";
        place.panel->resize(760, 360);
    }
}

// The caption's standing hint is not there for a screen reader at all, news is: a label with an
// empty accessible name still gave a screen reader its text.
TEST(TranscribePanelTest, OnlyACaptionWithNewsIsThereForAScreenReader) {
    Place place;
    const auto read = [&place] {
        return QAccessible::queryAccessibleInterface(place.panel->inputSheet()->caption());
    };
    ASSERT_NE(read(), nullptr);
    ASSERT_FALSE(place.panel->inputSheet()->caption()->text().trimmed().isEmpty());
    EXPECT_TRUE(read()->state().invisible);
    EXPECT_EQ(read()->text(QAccessible::Name), QString());
    EXPECT_EQ(read()->text(QAccessible::Value), QString());
    EXPECT_EQ(read()->childCount(), 0);

    place.choose(TranscribeDirection::textToMorse);
    place.typeKeys(QStringLiteral("Hi \u00E9"));
    ASSERT_TRUE(place.panel->inputSheet()->lineSays());
    EXPECT_FALSE(read()->state().invisible);
    EXPECT_EQ(read()->text(QAccessible::Name), QStringLiteral("Morse has no code for \u00E9."));

    place.rig.transcribe->clear();
    EXPECT_TRUE(read()->state().invisible) << "the standing hint again";
    EXPECT_EQ(read()->text(QAccessible::Name), QString());
}

// The empty result's C and Q on paper are faint as a whole, paper and marks as well as the
// letters, and there for no screen reader.
TEST(TranscribePanelTest, TheEmptyResultsPictureIsFaintAsAWholeAndUnspoken) {
    for (const TranscribeDirection direction :
         {TranscribeDirection::morseToText, TranscribeDirection::textToMorse}) {
        Place place;
        place.choose(direction);
        place.rig.transcribe->clear();
        QCoreApplication::processEvents();
        const ResultSheet* sheet = direction == TranscribeDirection::morseToText
                                       ? static_cast<ResultSheet*>(place.panel->transcriptSheet())
                                       : place.panel->messageSheet();
        ASSERT_TRUE(sheet->showsEmpty());
        auto* picture = sheet->findChild<MorseOnPaper*>();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->model().letterColor, Theme::tertiaryLabel());
        const auto* faint = qobject_cast<QGraphicsOpacityEffect*>(picture->graphicsEffect());
        ASSERT_NE(faint, nullptr);
        EXPECT_DOUBLE_EQ(faint->opacity(), 0.55);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(picture);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->state().invisible);
        EXPECT_EQ(read->text(QAccessible::Name), QString());
    }
}

// Tab goes from the direction picker to Play and on to the actions, and Space on the focused
// Play plays.
TEST(TranscribePanelTest, TabReachesPlayAfterTheDirectionAndSpacePlays) {
    Place place;
    TranscribePanel& panel = *place.panel;
    place.typeKeys(QStringLiteral("..."));
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&panel);
    panel.directionPicker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel.directionPicker(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel.playButton());
    QTest::keyClick(panel.playButton(), Qt::Key_Space);
    EXPECT_EQ(panel.playButton()->text(), QStringLiteral("Stop"));
    QTest::keyClick(panel.playButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel.clearButton());
}

TEST(TranscribePanelTest, TheBarFollowsTheInput) {
    Place place;
    TranscribePanel& panel = *place.panel;
    EXPECT_TRUE(panel.playButton()->isHidden());
    for (QuietButton* button : {panel.clearButton(), panel.copyTextButton(),
                                panel.copyMorseButton(), panel.saveButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    EXPECT_TRUE(panel.transcriptSheet()->showsEmpty());
    EXPECT_EQ(panel.transcriptSheet()->guidance()->text(),
              QStringLiteral("The text appears here as you type."));

    place.typeKeys(QStringLiteral("abc"));
    EXPECT_TRUE(panel.transcriptSheet()->showsEmpty());
    EXPECT_EQ(panel.transcriptSheet()->guidance()->text(),
              QStringLiteral("No dots or dashes here yet. Morse looks like .... .. for HI."));
    EXPECT_TRUE(panel.clearButton()->isEnabled());
    EXPECT_FALSE(panel.saveButton()->isEnabled());

    place.rig.transcribe->clear();
    place.typeKeys(QStringLiteral("..."));
    EXPECT_FALSE(panel.transcriptSheet()->showsEmpty());
    EXPECT_FALSE(panel.playButton()->isHidden());
    EXPECT_EQ(panel.playButton()->text(), QStringLiteral("Play"));
    panel.playButton()->click();
    EXPECT_EQ(panel.playButton()->text(), QStringLiteral("Stop"));
    // The Morse field stays editable while it plays.
    EXPECT_FALSE(place.field().isReadOnly());
    panel.playButton()->click();
    place.rig.scheduler.runDue();
    EXPECT_EQ(panel.playButton()->text(), QStringLiteral("Play"));

    panel.saveButton()->click();
    EXPECT_EQ(panel.saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    place.rig.scheduler.advance(TranscribeController::savedFor);
    EXPECT_EQ(panel.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(panel.saveButton()->isEnabled());
}

TEST(TranscribePanelTest, TextToMorseSwapsTheSheetsAndTellsOfCharactersWithoutCode) {
    Place place;
    MorseInputView* morseField = &place.field();
    EXPECT_EQ(place.rig.transcribe->field(), morseField);
    place.typeKeys(QStringLiteral(".-"));
    place.choose(TranscribeDirection::textToMorse);
    TranscribePanel& panel = *place.panel;
    EXPECT_EQ(place.rig.transcribe->field(), nullptr);
    EXPECT_EQ(place.rig.transcribe->messageField(), &place.field());
    EXPECT_EQ(panel.transcriptSheet(), nullptr);
    ASSERT_NE(panel.messageSheet(), nullptr);
    EXPECT_TRUE(panel.clearButton()->isHidden());
    EXPECT_TRUE(panel.saveButton()->isHidden());

    place.typeKeys(QStringLiteral("\u00E9"));
    EXPECT_TRUE(panel.playButton()->isHidden());
    EXPECT_FALSE(panel.copyMorseButton()->isEnabled());
    EXPECT_EQ(panel.inputSheet()->line(), QStringLiteral("Morse has no code for \u00E9."));
    EXPECT_TRUE(panel.inputSheet()->lineSays());
    EXPECT_EQ(panel.messageSheet()->text()->toPlainText(), QStringLiteral("?"));

    place.rig.transcribe->clear();
    place.typeKeys(QStringLiteral("Hi \u00E9"));
    EXPECT_FALSE(panel.playButton()->isHidden());
    EXPECT_TRUE(panel.copyMorseButton()->isEnabled());
    EXPECT_TRUE(panel.inputSheet()->lineSays());
    EXPECT_EQ(panel.messageSheet()->text()->toPlainText(),
              QStringLiteral("\u00B7\u00B7\u00B7\u00B7 \u00B7\u00B7 / ?"));
    // The message cannot change while it plays.
    panel.playButton()->click();
    EXPECT_TRUE(place.field().isReadOnly());
    EXPECT_FALSE(place.rig.transcribe->typeKey(key(QStringLiteral("X"))));
    place.rig.scheduler.advance(30);
    EXPECT_FALSE(place.field().isReadOnly());

    // Back: the Morse input is as it was.
    place.choose(TranscribeDirection::morseToText);
    EXPECT_EQ(place.field().text(), QStringLiteral(".-"));
    EXPECT_EQ(panel.transcriptSheet()->text()->toPlainText(), QStringLiteral("A"));
}

// A paste longer than the field holds takes what fits, never half a character, keeps what the
// field held, and says in the caption what was left out (into a full field, that nothing was
// pasted) until the next change of the text.
TEST(TranscribePanelTest, APasteTooLongForTheFieldKeepsWhatFitsAndSaysWhatWasLeftOut) {
    Place place;
    place.typeKeys(QStringLiteral(".-"));
    const qsizetype room = PlainTextView::maxLength - 2;
    // The last character that would fit is the first half of a pair: it is left out whole.
    const QString offered = QString(room - 1, u'.') + QStringLiteral("\U0001F600 -.-.");
    QGuiApplication::clipboard()->setText(offered);
    place.field().paste();
    QCoreApplication::processEvents();
    const QString kept = place.field().text();
    EXPECT_EQ(kept.size(), PlainTextView::maxLength - 1);
    EXPECT_TRUE(kept.startsWith(QStringLiteral(".-.")));
    EXPECT_FALSE(kept.back().isHighSurrogate());
    EXPECT_EQ(place.rig.transcribe->model().morse, kept);
    MorseSheet& sheet = *place.panel->inputSheet();
    EXPECT_EQ(sheet.notice(), PlainTextView::clippedNotice(room - 1, offered.size(),
                                                           QStringLiteral("Morse field")));
    EXPECT_EQ(sheet.caption()->accessibleName(), sheet.notice());

    // The last unit of room, and then none: a full field keeps all it has.
    place.field().paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(place.field().text(), kept + u'.');
    EXPECT_EQ(sheet.notice(),
              PlainTextView::clippedNotice(1, offered.size(), QStringLiteral("Morse field")));
    place.field().paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(place.field().text(), kept + u'.');
    EXPECT_EQ(sheet.notice(), QStringLiteral("The Morse field is full: nothing was pasted."));

    // A paste over a selection has the selection's room too.
    QTextCursor all(place.field().document());
    all.select(QTextCursor::Document);
    place.field().setTextCursor(all);
    QGuiApplication::clipboard()->setText(QStringLiteral("... --- ..."));
    place.field().paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(place.field().text(), QStringLiteral("... --- ..."));
    EXPECT_TRUE(sheet.notice().isEmpty()) << "the next change ends the notice";
    EXPECT_EQ(sheet.caption()->accessibleName(), QString()) << "the standing hint is not news";
}

// Read-only, the transcript shows no caret with the focus: it would say that it can be edited.
// Its text still selects.
TEST(TranscriptTextTest, WithTheFocusTheTranscriptDrawsNoCaretAndStillSelects) {
    Place place;
    place.typeKeys(QStringLiteral(".... .."));
    TranscriptText& transcript = place.transcript();
    QApplication::setActiveWindow(place.panel.get());
    transcript.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(transcript.hasFocus());
    QTextCursor start(transcript.document());
    transcript.setTextCursor(start);
    const QImage focused = transcript.viewport()->grab().toImage();
    place.field().setFocus();
    ASSERT_FALSE(transcript.hasFocus());
    EXPECT_EQ(transcript.viewport()->grab().toImage(), focused);

    transcript.setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&transcript, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(transcript.textCursor().selectedText(), QStringLiteral("HI"));
}

// In both directions, the panel as short as the window gives it at its default size (which a
// 200 % scale keeps, in points), at its smallest and shorter still, shown in a plain widget:
// never a window of its own, whose layout would set the panel a minimum size that the window's
// place layout does not. `check` is asked with each.
void inShortPanels(const std::function<void(TranscribeRig&, TranscribePanel*, TranscribeDirection,
                                            int, const std::string&)>& check) {
    for (const TranscribeDirection direction :
         {TranscribeDirection::morseToText, TranscribeDirection::textToMorse}) {
        for (const int height : {245, 228, 210}) {
            const std::string name =
                std::to_string(height) +
                (direction == TranscribeDirection::morseToText ? " Morse" : " text");
            TranscribeRig rig;
            rig.transcribe->setDirection(direction);
            QWidget host;
            host.resize(610, height);
            auto* panel = new TranscribePanel(*rig.transcribe, &host);
            panel->setGeometry(0, 0, 610, height);
            host.show();
            QCoreApplication::processEvents();
            check(rig, panel, direction, height, name);
        }
    }
}

// A two-line paste into the input field, in a panel as short as the window gives it at its
// default size (a 200 % scale keeps it, in points), at its smallest and shorter still: the
// field keeps its two lines and scrolls beyond, neither its text nor the field overlaps the
// caption, and the result below gives way, with room for a line at the default size.
TEST(TranscribePanelTest, ATwoLinePasteNeverDrawsOverTheHint) {
    const QString twoLines = QStringLiteral(".... . .-.. .-.. --- / .-- --- .-. .-.. -.. /\n"
                                            "- .... .. ... / .. ... / .- / - . ... -");
    inShortPanels([&](TranscribeRig&, TranscribePanel* panel, TranscribeDirection direction,
                      int height, const std::string& name) {
        MorseSheet& sheet = *panel->inputSheet();
        MorseInputView& field = *sheet.field();
        QGuiApplication::clipboard()->setText(direction == TranscribeDirection::morseToText
                                                  ? twoLines
                                                  : QStringLiteral("Hello world\nthis is a test"));
        field.paste();
        QCoreApplication::processEvents();
        ASSERT_EQ(field.document()->blockCount(), 2) << name;

        const auto inPanel = [&](const QWidget* widget, QRect rect) {
            return rect.translated(widget->mapTo(panel, QPoint(0, 0)));
        };
        const QRect fieldRect = inPanel(&field, field.rect());
        const QRect caption = inPanel(sheet.caption(), sheet.caption()->rect());
        EXPECT_EQ(field.height(), MorseSheet::fieldHeight()) << name;
        EXPECT_FALSE(fieldRect.intersects(caption)) << name;
        EXPECT_TRUE(inPanel(&sheet, sheet.rect()).contains(caption)) << name;
        // The text as drawn: where each line starts and ends, clipped to the viewport.
        const QRect viewport = inPanel(field.viewport(), field.viewport()->rect());
        for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
            for (const int position : {block.position(), block.position() + block.length() - 1}) {
                QTextCursor at(field.document());
                at.setPosition(position);
                const QRect drawn =
                    inPanel(field.viewport(), field.cursorRect(at)).intersected(viewport);
                EXPECT_FALSE(drawn.intersects(caption)) << name << " at " << position;
            }
        }
        const ResultSheet* result = direction == TranscribeDirection::morseToText
                                        ? static_cast<const ResultSheet*>(panel->transcriptSheet())
                                        : static_cast<const ResultSheet*>(panel->messageSheet());
        // As drawn: the sheets' shadow margins overlap.
        EXPECT_EQ(inPanel(result, result->sheetRect()).top() -
                      inPanel(&sheet, sheet.sheetRect()).bottom() - 1,
                  TranscribePanel::sheetGap)
            << name << ": the result sheet stays below";
        if (direction == TranscribeDirection::morseToText && height >= 245) {
            // At the default size the result shows a line.
            EXPECT_GE(panel->transcriptSheet()->text()->viewport()->height(),
                      QFontMetrics(TranscriptText::transcriptFont()).height())
                << name;
        }
    });
}

// The field shows its two lines from the start: empty, with its first character and emptied
// again, in a panel as short as the window gives it, the field keeps its height and the caption
// stays under both lines, where it is (the empty result below once squeezed the input sheet, the
// caption over the second line).
TEST(TranscribePanelTest, NothingUnderTheFieldMovesAsTheFirstCharacterComesAndGoes) {
    inShortPanels([&](TranscribeRig& rig, TranscribePanel* panel, TranscribeDirection, int,
                      const std::string& name) {
        MorseSheet& sheet = *panel->inputSheet();
        // The field's rectangle and the caption's top, in the panel.
        const auto look = [&] {
            QCoreApplication::processEvents();
            const MorseInputView& field = *sheet.field();
            return std::pair(QRect(field.mapTo(panel, QPoint(0, 0)), field.size()),
                             sheet.caption()->mapTo(panel, QPoint(0, 0)).y());
        };
        const auto empty = look();
        EXPECT_EQ(empty.first.height(), MorseSheet::fieldHeight()) << name;
        EXPECT_GT(empty.second, empty.first.bottom()) << name << ": the caption under the field";
        ASSERT_TRUE(rig.transcribe->typeKey(key(QStringLiteral("."))));
        EXPECT_EQ(look(), empty) << name << ", one character";
        ASSERT_TRUE(rig.transcribe->typeKey(deleteKey()));
        ASSERT_TRUE(sheet.field()->text().isEmpty());
        EXPECT_EQ(look(), empty) << name << ", emptied again";
    });
}

} // namespace
} // namespace kestrune::test
