#include "TranscribeRig.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/SegmentedPicker.h"
#include "MorseApp/Kit/Theme.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribePanel.h"
#include "MorseApp/Transcribe/TranscriptSheet.h"
#include "MorseApp/Transcribe/TranscriptText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBlock>

#include <gmock/gmock.h>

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

TEST(TranscriptTextTest, AnUnknownPieceIsFaintWithItsCodeAsToolTip) {
    TranscriptText view(TranscriptText::transcriptFont(), 0, QStringLiteral("Transcript"));
    const auto letter = [](const char* text, MorseCode code) {
        return TranscriptPiece{QString::fromLatin1(text), TranscriptPiece::Kind::sure, code};
    };
    using enum MorseSymbol;
    view.setPieces({letter("H", {dit, dit, dit, dit}), letter("E", {dit}),
                    TranscriptPiece{QStringLiteral("?"), TranscriptPiece::Kind::unknown,
                                    MorseCode{dit, dit, dah, dah}},
                    letter("L", {dit, dah, dit, dit}), letter("O", {dah, dah, dah})});
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HE?LO"));
    EXPECT_EQ(view.toolTipAt(2), QStringLiteral("..--"));
    EXPECT_EQ(view.toolTipAt(1), QString());
    QTextCursor cursor(view.document());
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Theme::tertiaryLabel());
    cursor.setPosition(4);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Theme::label());

    // Deleting the last letter removes only its text.
    std::vector<TranscriptPiece> shorter = view.shown();
    shorter.pop_back();
    view.setPieces(shorter);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HE?L"));
    EXPECT_EQ(view.rewrittenFrom(), 4);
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

} // namespace
} // namespace kestrune::test
