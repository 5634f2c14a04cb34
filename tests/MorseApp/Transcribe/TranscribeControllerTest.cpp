/*
 * Drives the transcribe controller with no panel on screen and checks both directions, Morse read
 * as text and a message turned into Morse. A test builds a rig, which holds the controller with
 * its settings, library, draft store, sender and scheduler, feeds it input, and then reads the
 * model, the copyable strings or what was stored. The two directions keep separate inputs in one
 * model, so several tests switch direction to see that the other input is left alone. Playback,
 * the saved mark and delayed draft writes depend on the scheduler, which a test has to advance or
 * run before it checks their outcome. The MessageMorse tests need no rig, as they call the
 * conversion directly.
 */
#include "TranscribeRig.h"

#include "MorseCore/ShareTape.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Kind = TranscriptPiece::Kind;

// Reduces a transcript to its kinds in order, so that a single comparison checks the number, the
// order and the sort of the pieces.
std::vector<Kind> kinds(const TranscribeModel& model) {
    std::vector<Kind> result;
    for (const TranscriptPiece& piece : model.transcript) {
        result.push_back(piece.kind);
    }
    return result;
}

// One input with its two expected outputs. The normalised form puts one space between letters and
// " / " between words, drops stray characters and turns typographic dots and dashes into ASCII; a
// code that reads as "?" is still written out in full.
struct ParseCase {
    const char* name;
    QString morse;
    QString text;
    QString normalised;
};

// Typed or pasted Morse as it reads, and as Copy Morse writes it back.
const ParseCase parseCases[] = {
    {"letters", QStringLiteral("... --- ..."), QStringLiteral("SOS"),
     QStringLiteral("... --- ...")},
    {"one space", QStringLiteral("... ---"), QStringLiteral("SO"), QStringLiteral("... ---")},
    {"two spaces", QStringLiteral("...  ---"), QStringLiteral("SO"), QStringLiteral("... ---")},
    {"three spaces", QStringLiteral("...   ---"), QStringLiteral("S O"),
     QStringLiteral("... / ---")},
    {"a run of spaces", QStringLiteral("....  ..      -.-."), QStringLiteral("HI C"),
     QStringLiteral(".... .. / -.-.")},
    {"bar", QStringLiteral("...|---"), QStringLiteral("S O"), QStringLiteral("... / ---")},
    {"slash among spaces", QStringLiteral("...  /   ---"), QStringLiteral("S O"),
     QStringLiteral("... / ---")},
    {"line break", QStringLiteral("...\n---"), QStringLiteral("S O"), QStringLiteral("... / ---")},
    {"tab", QStringLiteral("...\t---"), QStringLiteral("SO"), QStringLiteral("... ---")},
    {"tabs", QStringLiteral("\t...\t\t\t---\t"), QStringLiteral("S O"),
     QStringLiteral("... / ---")},
    {"stray character inside a letter", QStringLiteral("..x.."), QStringLiteral("H"),
     QStringLiteral("....")},
    {"stray characters between letters", QStringLiteral("ab ... c --- !..."), QStringLiteral("SOS"),
     QStringLiteral("... --- ...")},
    {"six dits", QStringLiteral("......"), QStringLiteral("?"), QStringLiteral("......")},
    {"eight dits", QStringLiteral("........"), QStringLiteral("<HH>"), QStringLiteral("........")},
    {"sk", QStringLiteral("...-.-"), QStringLiteral("<SK>"), QStringLiteral("...-.-")},
    {"prosign in brackets is skipped", QStringLiteral("... --- ... <SK>"), QStringLiteral("SOS"),
     QStringLiteral("... --- ...")},
    {"prosign's code in brackets", QStringLiteral("<...-.->"), QStringLiteral("<SK>"),
     QStringLiteral("...-.-")},
    {"middle dots and en dash", QStringLiteral("\u00B7\u2013\u00B7"), QStringLiteral("R"),
     QStringLiteral(".-.")},
    {"bullets and en dash", QStringLiteral("\u2022\u2013\u2022"), QStringLiteral("R"),
     QStringLiteral(".-.")},
    {"underscores", QStringLiteral("._._"), QStringLiteral("?"), QStringLiteral(".-.-")},
    {"letters only", QStringLiteral("abc"), QString(), QString()},
    {"spaces only", QStringLiteral("    "), QString(), QString()},
};

// One rig serves the whole table, so each typed input must replace the one before it completely.
// The model keeps the input exactly as typed, and only copyableMorse tidies it: "...\t---" stays
// in the model with its tab but is copied with a space. A tab weighs as much as a space, so one
// parts letters and three part words, while a line break parts words by itself.
TEST(TranscribeControllerTest, MorseReadsAsTheParserAndTheCodeTableGiveIt) {
    TranscribeRig rig;
    for (const ParseCase& c : parseCases) {
        // Names the case in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        rig.type(c.morse);
        const TranscribeModel& model = rig.transcribe->model();
        EXPECT_EQ(model.morse, c.morse);
        EXPECT_EQ(model.text(), c.text);
        // Emptiness follows the reading and not the input: "abc" is kept as typed, yet the model
        // counts as empty because nothing in it reads as Morse.
        EXPECT_EQ(model.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(rig.transcribe->copyableText(), c.text);
        EXPECT_EQ(rig.transcribe->copyableMorse(), c.normalised);
        for (const TranscriptPiece& piece : model.transcript) {
            // Letters keep their code for the tool tip; separators have none.
            EXPECT_EQ(piece.kind == Kind::space, !piece.code.has_value());
            // This holds in both directions only while no case contains ..--.., the question mark
            // in International Morse, which could read as a known letter with the same text.
            EXPECT_EQ(piece.kind == Kind::unknown, piece.text == QStringLiteral("?"));
        }
    }
}

// A run of three spaces becomes one separator piece, so the input gives five pieces: S, separator,
// O, separator and the unknown code. There is no piece for the gap between two letters of a word.
TEST(TranscribeControllerTest, WordsAreSplitByOneSeparatorPiece) {
    TranscribeRig rig;
    rig.type(QStringLiteral("...   ---   ......"));
    EXPECT_EQ(kinds(rig.transcribe->model()),
              (std::vector{Kind::sure, Kind::space, Kind::sure, Kind::space, Kind::unknown}));
    // A count and a value: six dits. The unknown piece shows "?" but must still carry the code
    // that was typed.
    EXPECT_EQ(rig.transcribe->model().transcript.back().code, MorseCode(6, MorseSymbol::dit));
}

// Each round adds 26 characters, so the loop stops after 3847 rounds with 100022 characters and
// 7694 words. That makes 3847 * 7 - 1 = 26928 pieces. The tab and two spaces inside a round count
// as three spaces and so part words, and the spaces at the very end add no separator.
TEST(TranscribeControllerTest, AHundredKilobytePasteReadsWholeAndIsKeptAsADraft) {
    TranscribeRig rig;
    QString pasted;
    int words = 0;
    while (pasted.size() < 100000) {
        pasted += QStringLiteral("... --- ...\t  -.-. --.-   ");
        words += 2;
    }
    rig.type(pasted);
    const TranscribeModel& model = rig.transcribe->model();
    // Each pair: SOS, a separator, CQ, a separator (none after the last).
    EXPECT_EQ(model.transcript.size(), static_cast<std::size_t>(words / 2 * 7 - 1));
    EXPECT_TRUE(model.text().startsWith(QStringLiteral("SOS CQ SOS CQ")));
    EXPECT_TRUE(model.text().endsWith(QStringLiteral("SOS CQ")));
    // Typing does not write the draft at once; the scheduler has to pass this delay first.
    rig.scheduler.advance(DraftStore::typedDelay);
    const QJsonObject file = QJsonDocument::fromJson(rig.draftAfter(1)).object();
    // The draft holds the raw input, tabs and trailing spaces included, not the normalised Morse.
    EXPECT_EQ(file[QStringLiteral("transcribe")][QStringLiteral("morse")].toString(), pasted);
}

// A message's Morse in ASCII, whether it has any, and its characters without a code (each once,
// in order of first appearance); the shown pieces are the ASCII in middle dots and en dashes.
TEST(MessageMorseTest, AsciiAndCharactersWithoutCode) {
    struct Case {
        QString text;
        QString ascii;
        QStringList uncoded;
    };
    // The cases cover a prosign in angle brackets, sent as one code here although the Morse input
    // skips it; a character outside the basic plane, which is two UTF-16 units but gives a single
    // "?"; and runs of white space, which shrink to one word gap and vanish at either end. In
    // "##%#" the ASCII keeps four question marks while the list names # and % once each.
    const Case cases[] = {
        {QStringLiteral("Hi, you"), QStringLiteral(".... .. --..-- / -.-- --- ..-"), {}},
        {QStringLiteral("<SK> ~"), QStringLiteral("...-.- / ?"), {QStringLiteral("~")}},
        {QStringLiteral("e\U0001F600"), QStringLiteral(". ?"), {QStringLiteral("\U0001F600")}},
        {QStringLiteral("  e \t\n t  "), QStringLiteral(". / -"), {}},
        {QStringLiteral("##%#"),
         QStringLiteral("? ? ? ?"),
         {QStringLiteral("#"), QStringLiteral("%")}},
        {QStringLiteral("a~ b# ~c"),
         QStringLiteral(".- ? / -... ? / ? -.-."),
         {QStringLiteral("~"), QStringLiteral("#")}},
        {QStringLiteral(" \r\n "), QString(), {}},
        {QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const MessageMorse message = MessageMorse::of(c.text);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.ascii, c.ascii);
        EXPECT_EQ(message.uncoded, c.uncoded);
        // Text made up of nothing but uncoded characters gives only "?" and separators, so it has
        // no Morse even though its ASCII is not empty.
        EXPECT_EQ(message.hasMorse, c.ascii.contains(u'.') || c.ascii.contains(u'-'));
        QString shown;
        for (const TranscriptPiece& piece : message.pieces) {
            shown += piece.text;
        }
        // The expected string is copied first because replace changes a QString in place and the
        // case is const. The question marks, spaces and slashes are the same in both forms.
        EXPECT_EQ(shown, QString(c.ascii).replace(u'.', u'\u00B7').replace(u'-', u'\u2013'));
    }
}

// The range has 0x9FA0 - 0x4E00 = 20896 characters, each a single UTF-16 unit, so text.size() is
// also the number of characters. The text is passed twice over, and the second half must add
// nothing to the list.
TEST(MessageMorseTest, LongTextOfDistinctCharactersWithoutCode) {
    // Every CJK ideograph once: the list of distinct characters keeps them all, in order.
    QString text;
    for (char16_t unit = 0x4E00; unit < 0x9FA0; ++unit) {
        text += QChar(unit);
    }
    const MessageMorse message = MessageMorse::of(text + text);
    // Stops the test on a wrong size, so that front and back below are not called on an empty
    // list.
    ASSERT_EQ(message.uncoded.size(), text.size());
    EXPECT_EQ(message.uncoded.front(), QString(QChar(0x4E00)));
    EXPECT_EQ(message.uncoded.back(), QString(QChar(0x9F9F)));
    EXPECT_FALSE(message.hasMorse);
}

TEST(TranscribeControllerTest, AMessageShowsItsMorseAndTheCharactersWithoutCode) {
    TranscribeRig rig;
    rig.transcribe->editedMessage(QStringLiteral("Hi \u00E9"));
    const MessageMorse& message = rig.transcribe->model().message;
    EXPECT_EQ(message.uncoded, QStringList{QStringLiteral("\u00E9")});
    EXPECT_TRUE(message.hasMorse);
    EXPECT_EQ(message.ascii, QStringLiteral(".... .. / ?"));
    QStringList texts;
    for (const TranscriptPiece& piece : message.pieces) {
        texts.append(piece.text);
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("\u00B7\u00B7\u00B7\u00B7"), QStringLiteral(" "),
                                  QStringLiteral("\u00B7\u00B7"), QStringLiteral(" / "),
                                  QStringLiteral("?")}));
    EXPECT_EQ(message.pieces.back().kind, Kind::unknown);

    rig.transcribe->editedMessage(QStringLiteral("\u00E9 \u00FC"));
    EXPECT_FALSE(rig.transcribe->model().message.hasMorse);
    // Two question marks and the separator between them.
    EXPECT_EQ(rig.transcribe->model().message.pieces.size(), 3u);
    EXPECT_EQ(rig.transcribe->model().message.pieces[1].text, QStringLiteral(" / "));
    // The Morse input was not touched.
    EXPECT_TRUE(rig.transcribe->model().morse.isEmpty());
}

// Follows one library item through its life: the first save creates it, later saves of the edited
// input update it under the same id, and emptying the field cuts the tie, so that the next save
// creates another.
TEST(TranscribeControllerTest, SavingKeepsOneItemUntilTheFieldIsEmptied) {
    TranscribeRig rig;
    EXPECT_FALSE(rig.transcribe->save()) << "nothing to save";
    rig.type(QStringLiteral("... --- ..."));
    const std::optional<QUuid> first = rig.transcribe->save();
    // Needed for the comparison further down too: two empty optionals are equal, so without this
    // check two failed saves would pass as the same item.
    ASSERT_TRUE(first);
    ASSERT_EQ(rig.library->items().size(), 1u);
    const LibraryItem& item = rig.library->items().front();
    EXPECT_EQ(item.kind, LibraryKind::transcript);
    EXPECT_EQ(item.source, LibrarySource::pasted);
    EXPECT_EQ(item.text, QStringLiteral("SOS"));
    EXPECT_EQ(item.name, QStringLiteral("SOS"));
    EXPECT_EQ(ShareTape::text(item.tape), QStringLiteral("SOS"));
    EXPECT_EQ(item.timing, rig.settings->settings().instrument.timing);
    EXPECT_TRUE(rig.transcribe->model().saved);

    // A selection change is no edit; a new letter ends "Saved" at once.
    rig.transcribe->edited(QStringLiteral("... --- ..."), {0, 3});
    EXPECT_TRUE(rig.transcribe->model().saved);
    rig.type(QStringLiteral("... --- ...   -.-."));
    EXPECT_FALSE(rig.transcribe->model().saved);
    rig.date = rig.date.addSecs(60);
    // The same id comes back and the library still has one item, now with the longer text.
    EXPECT_EQ(rig.transcribe->save(), first);
    ASSERT_EQ(rig.library->items().size(), 1u);
    EXPECT_EQ(rig.library->items().front().text, QStringLiteral("SOS C"));
    EXPECT_EQ(rig.library->items().front().created, item.created);
    // The saved mark outlasts 1.0 after the save and is gone by 1.5, so a change to how long it is
    // shown must stay between these or change this test.
    rig.scheduler.advance(1.0);
    EXPECT_TRUE(rig.transcribe->model().saved);
    rig.scheduler.advance(0.5);
    EXPECT_FALSE(rig.transcribe->model().saved);

    // The empty input in between is what matters. Had "-- -" simply replaced the old Morse, the
    // save would have gone to the first item again.
    rig.type(QString());
    rig.type(QStringLiteral("-- -"));
    const std::optional<QUuid> second = rig.transcribe->save();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.library->items().size(), 2u);
}

// The input is not empty, but it holds no code, only stray characters and separators. A refused
// save returns nothing, adds no item and leaves the saved mark off.
TEST(TranscribeControllerTest, SeparatorsAloneAreNotSaved) {
    TranscribeRig rig;
    rig.type(QStringLiteral("abc / |"));
    EXPECT_FALSE(rig.transcribe->save());
    EXPECT_TRUE(rig.library->items().empty());
    EXPECT_FALSE(rig.transcribe->model().saved);
}

// The draft is read while the rig is built, before any typing. A part that the file lacks, here
// the message, starts empty.
TEST(TranscribeControllerTest, ADraftRestoresTheTranscriptAndIsWrittenBackOnce) {
    TranscribeRig rig(QByteArray(R"({"version": 1, "transcribe": {"morse": "-- -"}})"));
    EXPECT_EQ(rig.transcribe->model().text(), QStringLiteral("MT"));
    EXPECT_TRUE(rig.transcribe->model().message.text.isEmpty());
    rig.scheduler.advance(DraftStore::typedDelay);
    EXPECT_THAT(rig.draftAfter(1).toStdString(), HasSubstr("\"morse\": \"-- -\""));
}

// Saving the transcript takes its Morse out of the draft, since the library now has it, while the
// message is not part of that save and stays. The draft is checked here without advancing the
// scheduler.
TEST(TranscribeControllerTest, ASavedInputIsNoDraftButTheMessageAlwaysIs) {
    TranscribeRig rig(QByteArray(
        R"({"version": 1, "transcribe": {"morse": "... --- ...", "text": "Hi there"}})"));
    EXPECT_EQ(rig.transcribe->model().message.ascii, QStringLiteral(".... .. / - .... . .-. ."));
    ASSERT_TRUE(rig.transcribe->save());
    const QByteArray written = rig.draftAfter(1);
    EXPECT_THAT(written.toStdString(), HasSubstr("\"text\": \"Hi there\""));
    EXPECT_THAT(written.toStdString(), HasSubstr("\"morse\": \"\""));

    // Both inputs must go before the draft loses its transcribe part. As clear acts on the
    // direction shown, which is Morse to text here, the message is emptied separately.
    rig.transcribe->editedMessage(QString());
    rig.transcribe->clear();
    EXPECT_THAT(rig.draftAfter(2).toStdString(), Not(HasSubstr("transcribe")));
}

TEST(TranscribeControllerTest, ADamagedDraftIsSetAsideAndTheInputStartsEmpty) {
    // The JSON breaks off inside a string, so it cannot be parsed at all, unlike the draft of the
    // wrong shape in the next test.
    const QByteArray damaged = QByteArray(R"({"version": 1, "transcribe": {"morse": "-- )");
    TranscribeRig rig(damaged);
    EXPECT_TRUE(rig.transcribe->model().morse.isEmpty());
    EXPECT_TRUE(rig.transcribe->model().transcript.empty());
    // The copy set aside must match the damaged file byte for byte.
    EXPECT_EQ(rig.read(QStringLiteral("draft.json.bak")), damaged);
    // The next draft is written afresh; the set-aside copy stays as it was.
    rig.type(QStringLiteral(".-"));
    rig.scheduler.advance(DraftStore::typedDelay);
    EXPECT_THAT(rig.draftAfter(1).toStdString(), HasSubstr("\"morse\": \".-\""));
    EXPECT_EQ(rig.read(QStringLiteral("draft.json.bak")), damaged);
}

// Well-formed JSON with a number where the Morse string belongs. Only the part with the wrong type
// is dropped; the write part beside it still loads.
TEST(TranscribeControllerTest, ADraftOfTheWrongShapeRestoresNothingAndKeepsTheWriteDraft) {
    TranscribeRig rig(QByteArray(
        R"({"version": 1, "transcribe": {"morse": 5}, "write": {"text": "HI", "mode": "type", "keyed": false, "typed": true}})"));
    EXPECT_TRUE(rig.transcribe->model().morse.isEmpty());
    ASSERT_TRUE(rig.drafts->loaded().write);
    EXPECT_EQ(rig.drafts->loaded().write->text, QStringLiteral("HI"));
}

TEST(TranscribeControllerTest, TheDirectionIsKeptInTheSettings) {
    // The first argument is the draft and the second the settings, so this rig starts with a
    // stored direction and no draft.
    TranscribeRig rig(std::nullopt,
                      QByteArray(R"({"version": 1, "transcribeDirection": "textToMorse"})"));
    EXPECT_EQ(rig.transcribe->model().direction, TranscribeDirection::textToMorse);
    rig.transcribe->setDirection(TranscribeDirection::morseToText);
    EXPECT_EQ(rig.settings->settings().transcribeDirection, TranscribeDirection::morseToText);
    rig.make();
    EXPECT_EQ(rig.transcribe->model().direction, TranscribeDirection::morseToText);
}

TEST(TranscribeControllerTest, AHalfTypedLetterOutlivesADirectionChange) {
    TranscribeRig rig;
    rig.type(QStringLiteral("... --- .."));
    EXPECT_EQ(rig.transcribe->model().text(), QStringLiteral("SOI"));
    rig.transcribe->setDirection(TranscribeDirection::textToMorse);
    rig.transcribe->editedMessage(QStringLiteral("HELLO"));
    rig.transcribe->clear();
    rig.transcribe->setDirection(TranscribeDirection::morseToText);
    EXPECT_EQ(rig.transcribe->model().morse, QStringLiteral("... --- .."));
    EXPECT_EQ(rig.transcribe->copyableMorse(), QStringLiteral("... --- .."));
    rig.type(QStringLiteral("... --- ..."));
    EXPECT_EQ(rig.transcribe->model().text(), QStringLiteral("SOS"));
}

TEST(TranscribeControllerTest, PlayingSoundsTheInputAndEndsWithItsOwnCompletion) {
    TranscribeRig rig;
    rig.transcribe->play();
    EXPECT_FALSE(rig.transcribe->model().playing) << "nothing to play";
    rig.type(QStringLiteral("... --- ..."));
    rig.transcribe->play();
    EXPECT_TRUE(rig.transcribe->model().playing);
    EXPECT_TRUE(rig.instrument.sender().isSending());
    // A second play is no toggle: the sound goes on and the flag stays set.
    rig.transcribe->play();
    EXPECT_TRUE(rig.transcribe->model().playing);
    rig.scheduler.advance(30);
    EXPECT_FALSE(rig.transcribe->model().playing);
    EXPECT_FALSE(rig.instrument.sender().isSending());

    // Changing direction stops the sound.
    rig.transcribe->play();
    ASSERT_TRUE(rig.transcribe->model().playing);
    rig.transcribe->setDirection(TranscribeDirection::textToMorse);
    // The flag is read after the due callbacks have run, because the completion of the send that
    // was cut off arrives through the scheduler.
    rig.scheduler.runDue();
    EXPECT_FALSE(rig.transcribe->model().playing);
    EXPECT_FALSE(rig.instrument.sender().isSending());

    // Text to Morse plays the message; without a code it plays nothing.
    rig.transcribe->editedMessage(QStringLiteral("\u00E9"));
    rig.transcribe->play();
    EXPECT_FALSE(rig.transcribe->model().playing);
    // One character with a code is enough to play a message, even beside one without.
    rig.transcribe->editedMessage(QStringLiteral("E \u00E9"));
    rig.transcribe->play();
    EXPECT_TRUE(rig.transcribe->model().playing);
    rig.transcribe->stop();
    rig.scheduler.runDue();
    EXPECT_FALSE(rig.transcribe->model().playing);
}

TEST(TranscribeControllerTest, AnotherSendEndsThePlaybackAndANewOneStartsAgain) {
    TranscribeRig rig;
    rig.type(QStringLiteral("... --- ..."));
    rig.transcribe->play();
    // Another place's send cuts this one: its completion clears the flag.
    rig.instrument.sender().sendText(QStringLiteral("E"), MorseTiming(20));
    rig.scheduler.runDue();
    EXPECT_FALSE(rig.transcribe->model().playing);
    // Lets the other send run out, so that the next play starts on a quiet sender.
    rig.scheduler.advance(30);
    rig.transcribe->play();
    EXPECT_TRUE(rig.transcribe->model().playing);
    rig.scheduler.advance(30);
    EXPECT_FALSE(rig.transcribe->model().playing);
}

// What can be cleared also follows the direction shown: after the message is cleared the answer is
// no, although the Morse field still holds ".-", and it turns to yes on switching back.
TEST(TranscribeControllerTest, ClearEmptiesOnlyTheDirectionShown) {
    TranscribeRig rig;
    rig.type(QStringLiteral(".-"));
    rig.transcribe->setDirection(TranscribeDirection::textToMorse);
    rig.transcribe->editedMessage(QStringLiteral("HI"));
    EXPECT_TRUE(rig.transcribe->canClear());
    rig.transcribe->clear();
    EXPECT_TRUE(rig.transcribe->model().message.text.isEmpty());
    EXPECT_EQ(rig.transcribe->model().morse, QStringLiteral(".-"));
    EXPECT_EQ(rig.transcribe->model().text(), QStringLiteral("A"));
    EXPECT_FALSE(rig.transcribe->canClear());
    rig.transcribe->setDirection(TranscribeDirection::morseToText);
    EXPECT_TRUE(rig.transcribe->canClear());
    rig.transcribe->clear();
    EXPECT_TRUE(rig.transcribe->model().morse.isEmpty());
    EXPECT_TRUE(rig.transcribe->model().transcript.empty());
}

// Both copies are trimmed in both directions. Two spaces in the input part the letters of HI and
// three part the words, and the copied Morse of a message is plain ASCII, not the middle dots and
// en dashes that are shown.
TEST(TranscribeControllerTest, CopiesPutTheDirectionsTextOnTheClipboard) {
    TranscribeRig rig;
    QClipboard* clipboard = QApplication::clipboard();
    rig.type(QStringLiteral("  ....  ..   -.-.  "));
    rig.transcribe->copyText();
    EXPECT_EQ(clipboard->text(), QStringLiteral("HI C"));
    rig.transcribe->copyMorse();
    EXPECT_EQ(clipboard->text(), QStringLiteral(".... .. / -.-."));
    rig.transcribe->setDirection(TranscribeDirection::textToMorse);
    rig.transcribe->editedMessage(QStringLiteral(" Hi \u00E9 "));
    rig.transcribe->copyText();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Hi \u00E9"));
    rig.transcribe->copyMorse();
    EXPECT_EQ(clipboard->text(), QStringLiteral(".... .. / ?"));
}

// The key is a plain dot, which would be accepted with a field on screen. Without one typeKey
// returns false, and the model must not change behind the caller's back.
TEST(TranscribeControllerTest, ARoutedKeyNeedsAFieldOnScreen) {
    TranscribeRig rig;
    KeyEvent key;
    key.characters = QStringLiteral(".");
    EXPECT_FALSE(rig.transcribe->typeKey(key));
    EXPECT_TRUE(rig.transcribe->model().morse.isEmpty());
}

} // namespace
} // namespace kestrune::test
