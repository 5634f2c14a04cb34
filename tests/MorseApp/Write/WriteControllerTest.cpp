/*
 * Checks the Write controller without a panel: keyed and typed input builds a message, which is
 * then saved, shared, copied, sent or kept as a draft. Each test that needs state builds its own
 * WriteRig, which brings the controller, library, settings, drafts, instrument and a scheduler
 * whose clock moves only when the test advances it. Keyed input arrives through the instrument,
 * typed input through edited(), which takes the whole new text and the selection after the change.
 * Time limits are pinned by a check just before and one just after. Drafts are also written by a
 * thread of their own, so their tests wait with draftAfter() for a numbered write before reading
 * the file.
 */
#include "WriteRig.h"

#include "MorseCore/ShareTape.h"

#include <QApplication>
#include <QClipboard>

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace kestrune::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives null for an empty library and also for two or more items, so a test that asserts the
// result proves that exactly one item was stored. The pointer refers to the stored item and is no
// copy, so fetch it again after a save.
const LibraryItem* only(const LibraryStore& library) {
    return library.items().size() == 1 ? &library.items().front() : nullptr;
}

// The numbers in braces are the lengths of the marks in units: {1} is a dot, {3, 1} a dash and a
// dot. N follows E too soon for a word gap, while the silence before 110 puts a space in front of
// T.
TEST(WriteControllerTest, KeyedLettersEnterTheMessageAndSaveWithTheHandTape) {
    WriteRig rig;
    rig.enterWrite();
    EXPECT_EQ(rig.instrument.routing().keyContext, KeyContext::compose);
    rig.letter(101, {1});      // E
    rig.letter(101.9, {3, 1}); // N
    EXPECT_EQ(rig.write->model().text, QStringLiteral("EN"));
    // A long pause, then a word: the saved tape keeps the word gap but not the pause.
    rig.scheduler.advanceTo(110);
    rig.letter(110, {3});
    EXPECT_EQ(rig.write->model().text, QStringLiteral("EN T"));

    const std::optional<QUuid> id = rig.write->save();
    ASSERT_TRUE(id);
    const LibraryItem* item = only(*rig.library);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, *id);
    EXPECT_EQ(item->source, LibrarySource::keyed);
    EXPECT_EQ(item->kind, LibraryKind::message);
    EXPECT_EQ(item->text, QStringLiteral("EN T"));
    // A tape keyed by hand has no single speed to record, so the item leaves its timing empty. An
    // item with an encoded tape carries the timing of the settings instead.
    EXPECT_FALSE(item->timing);
    EXPECT_EQ(ShareTape::text(item->tape), QStringLiteral("EN T"));
    const SessionTape& keyed = rig.instrument.sessionTape();
    ASSERT_TRUE(keyed.handUnit());
    const double unit = *keyed.handUnit();
    // The limit for a pause is 10.5 units but at least one second, and the length it is cut to is
    // 7 units, the gap between words. With a unit of 0.1 s that is 1.05 s and 0.7 s; for units
    // under about 0.095 s the one-second floor takes over.
    EXPECT_EQ(item->tape, keyed.shorteningSilences(std::max(10.5 * unit, 1.0), 7 * unit));
    // The pause before T lasts over seven seconds and shrinks to a word gap, so the saved tape
    // must be more than five seconds shorter. This check would catch a case where neither tape was
    // shortened, which the comparison above could let through.
    EXPECT_LT(item->tape.duration(), keyed.duration() - 5);
}

TEST(WriteControllerTest, EnteringWriteStartsTheKeyedTapeAfresh) {
    WriteRig rig;
    // Keyed before Write is entered, so that there is something on the tape for enterWrite() to
    // clear.
    rig.letter(101, {1});
    EXPECT_FALSE(rig.instrument.sessionTape().isEmpty());
    rig.enterWrite();
    EXPECT_TRUE(rig.instrument.sessionTape().isEmpty());
    // Letters keyed elsewhere never reach the message.
    EXPECT_EQ(rig.write->model().text, QString());
}

TEST(WriteControllerTest, TypedCharacterMakesTheMessageMixedWithAnEncodedTape) {
    WriteRig rig;
    rig.enterWrite();
    rig.letter(101, {1});
    // The A comes in by typing after the keyed E. The hand tape then no longer covers the text, so
    // the save encodes a tape for the whole of "EA" at the speed in the settings.
    rig.write->edited(QStringLiteral("EA"), {2, 2});
    rig.write->save();
    const LibraryItem* item = only(*rig.library);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->source, LibrarySource::mixed);
    EXPECT_EQ(item->timing, rig.settings->settings().instrument.timing);
    EXPECT_EQ(ShareTape::text(item->tape), QStringLiteral("EA"));
}

// The source follows how the characters in the message got there, not which input was used last.
// Here the key only takes "CD" away, the space before it stays, and what is left was typed.
TEST(WriteControllerTest, AKeyedEraseDoesNotMarkTheMessageKeyed) {
    WriteRig rig;
    rig.enterWrite();
    rig.write->edited(QStringLiteral("AB CD"), {5, 5});
    rig.letter(101, {1, 1, 1, 1, 1, 1, 1, 1}); // the error prosign takes back the last word
    EXPECT_EQ(rig.write->model().text, QStringLiteral("AB "));
    rig.write->save();
    ASSERT_TRUE(only(*rig.library));
    EXPECT_EQ(only(*rig.library)->source, LibrarySource::typed);
}

// The counterpart for the other direction: edited() reports a text that has only lost a character,
// so no typed character has entered and the message still counts as keyed.
TEST(WriteControllerTest, DeletingByTypingDoesNotMarkTheMessageTyped) {
    WriteRig rig;
    rig.enterWrite();
    rig.letter(101, {1});
    rig.letter(101.9, {1});
    ASSERT_EQ(rig.write->model().text, QStringLiteral("EE"));
    rig.write->edited(QStringLiteral("E"), {1, 1});
    EXPECT_EQ(rig.write->save().has_value(), true);
    EXPECT_EQ(only(*rig.library)->source, LibrarySource::keyed);
}

TEST(WriteControllerTest, EmptyingTheMessageMakesTheNextSaveANewItem) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("ONE"), {3, 3});
    const auto first = rig.write->save();
    // An empty message ends the tie to the item saved before. Without this step "TWO" would update
    // the item of "ONE", and both saves would return the same id.
    rig.write->edited(QString(), {0, 0});
    rig.write->edited(QStringLiteral("TWO"), {3, 3});
    const auto second = rig.write->save();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(rig.library->items().size(), 2u);
}

TEST(WriteControllerTest, SavingTwiceUpdatesOneItemKeepingItsNameAndCreatedDate) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    // The text is 14 units long: 11 for the words, two spaces and a line break. The saved item
    // drops the last three.
    rig.write->edited(QStringLiteral("HELLO THERE  \n"), {14, 14});
    const auto id = rig.write->save();
    ASSERT_TRUE(id);
    EXPECT_EQ(only(*rig.library)->text, QStringLiteral("HELLO THERE"));
    rig.library->rename(*id, QStringLiteral("Greeting"));
    const QDateTime created = rig.date;
    // The rig's date moves on by a minute so that the created and modified dates can be told
    // apart: the second save must change only the latter.
    rig.date = rig.date.addSecs(60);
    rig.write->edited(QStringLiteral("HELLO THERE!"), {12, 12});
    EXPECT_EQ(rig.write->save(), id);
    const LibraryItem* item = only(*rig.library);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, QStringLiteral("Greeting"));
    EXPECT_EQ(item->created, created);
    EXPECT_EQ(item->modified, rig.date);
    EXPECT_EQ(item->text, QStringLiteral("HELLO THERE!"));
}

TEST(WriteControllerTest, SavedShowsForItsTimeOrUntilTheNextEdit) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("HI"), {2, 2});
    rig.write->save();
    EXPECT_TRUE(rig.write->model().saved);
    // 1.39 s and then 1.41 s after the save put the end of the "saved" state at about 1.4 s.
    rig.scheduler.advance(1.39);
    EXPECT_TRUE(rig.write->model().saved);
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(rig.write->model().saved);

    // Saved again with no time passing before the edit, so only the edit can have ended the state.
    rig.write->save();
    rig.write->edited(QStringLiteral("HIS"), {3, 3});
    EXPECT_FALSE(rig.write->model().saved);
}

TEST(WriteControllerTest, BlankMessagesAreNeitherSavedNorShared) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    // Spaces, a line break and a tab count as no message. Both calls return an empty optional, and
    // the library stays empty.
    rig.write->edited(QStringLiteral(" \n\t "), {4, 4});
    EXPECT_FALSE(rig.write->save());
    EXPECT_FALSE(rig.write->shareSubject());
    EXPECT_TRUE(rig.library->items().empty());
}

TEST(WriteControllerTest, ShareSubjectIsTheTrimmedMessageWithItsDefaultName) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    // Three results differ in what they trim: the text loses only its trailing blanks, the name is
    // made of the first four words, and the tape starts at the first word because leading blanks
    // make no sound.
    rig.write->edited(QStringLiteral("  ONE TWO THREE FOUR FIVE \n"), {27, 27});
    const std::optional<ShareSubject> subject = rig.write->shareSubject();
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->text, QStringLiteral("  ONE TWO THREE FOUR FIVE"));
    EXPECT_EQ(subject->name, QStringLiteral("ONE TWO THREE FOUR"));
    EXPECT_EQ(ShareTape::text(subject->tape), QStringLiteral("ONE TWO THREE FOUR FIVE"));
}

// Typing restarts the wait with each change, so a burst of edits ends in one write that holds the
// latest text.
TEST(WriteControllerTest, TypedChangesWriteTheDraftAfterAShortWait) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.scheduler.advance(1);
    // The mode change wrote a draft with no message.
    rig.draftAfter(1);
    const int before = 1;
    rig.write->edited(QStringLiteral("H"), {1, 1});
    rig.scheduler.advance(0.2);
    rig.write->edited(QStringLiteral("HI"), {2, 2});
    rig.scheduler.advance(0.29);
    // The first edit is now 0.49 s old and the second 0.29 s. That nothing has been written shows
    // that the second edit restarted the wait; the next 0.02 s take it past 0.3 s.
    EXPECT_EQ(rig.draftWrites, before);
    rig.scheduler.advance(0.02);
    const QByteArray file = rig.draftAfter(before + 1);
    EXPECT_THAT(file.toStdString(), HasSubstr("\"text\": \"HI\""));
    EXPECT_THAT(file.toStdString(), HasSubstr("\"mode\": \"type\""));
}

// Keyed letters do not restart the wait as typing does. Letters keyed steadily would otherwise put
// off the write for as long as the keying lasted.
TEST(WriteControllerTest, KeyedChangesWriteTheDraftAtMostOnceASecond) {
    WriteRig rig;
    rig.enterWrite();
    rig.scheduler.advanceTo(101);
    const int before = rig.draftWrites;
    rig.keyAt(true, 101);
    rig.keyAt(false, 101.1);
    // The one-second wait starts when E closes; find that moment to within 10 ms. (Checking
    // at exactly one second after it would race the drafts thread's write.)
    double firstChange = 101.1;
    // The clock goes in steps of 10 ms because the letter enters the message only after enough
    // silence, not at the release of the key. The bound at 102 ends the loop if no letter arrives,
    // and the assertion after it then fails.
    while (rig.write->model().text.isEmpty() && firstChange < 102) {
        firstChange += 0.01;
        rig.scheduler.advanceTo(firstChange);
    }
    ASSERT_EQ(rig.write->model().text, QStringLiteral("E"));
    rig.letter(101.6, {1}); // a second E keeps the pending write
    ASSERT_EQ(rig.write->model().text, QStringLiteral("EE"));
    // If E closed at 101.4, say, the checks would fall at 102.3 and 102.5. The second E closes
    // later than the first, so a wait restarted by it would still be running at the second check.
    rig.scheduler.advanceTo(firstChange + 0.9);
    EXPECT_EQ(rig.draftWrites, before);
    rig.scheduler.advanceTo(firstChange + 1.1);
    EXPECT_THAT(rig.draftAfter(before + 1).toStdString(), HasSubstr("\"keyed\": true"));
}

// A saved message needs no draft, so the save takes the "write" entry out of the file. The clock
// has not moved since the mode was set, so the first write can only come from the save.
TEST(WriteControllerTest, AfterSaveTheDraftHoldsNoWriteDraftUntilTheNextEdit) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("HI"), {2, 2});
    rig.write->save();
    // The save settles the drafts at once.
    EXPECT_THAT(rig.draftAfter(1).toStdString(), Not(HasSubstr("\"write\"")));
    const int before = rig.draftWrites;
    rig.write->edited(QStringLiteral("HIS"), {3, 3});
    rig.scheduler.advance(0.31);
    EXPECT_THAT(rig.draftAfter(before + 1).toStdString(), HasSubstr("\"text\": \"HIS\""));
}

// The tape has 4.9 s of silence between E and T, far beyond what a save of freshly keyed letters
// keeps. The restored tape must come through with its marks unchanged.
TEST(WriteControllerTest, ARestoredDraftKeepsItsTapeAsStored) {
    SessionTape tape;
    tape.markDown(0, false);
    tape.markUp(0.1);
    tape.letter(QStringLiteral("E"), false);
    tape.markDown(5, false); // a long pause that is never shortened
    tape.markUp(5.3);
    tape.letter(QStringLiteral("T"), false);
    WriteDraft draft{QStringLiteral("ET \n"), QStringLiteral("type"), true, false, tape};
    Drafts drafts;
    drafts.write = draft;
    // The draft goes in as the contents of the file before the controller exists, so the message
    // is restored as the rig is built, without any call from the test.
    WriteRig rig(QByteArray::fromStdString(drafts.toJson().dump(2)));
    EXPECT_EQ(rig.write->model().text, QStringLiteral("ET \n"));
    EXPECT_EQ(rig.write->model().mode, WriteMode::type);
    // The caret is put after the restored text, which is four units long with its space and line
    // break.
    EXPECT_EQ(rig.write->selection(), (TextRange{4, 4}));
    rig.write->save();
    const LibraryItem* item = only(*rig.library);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, QStringLiteral("ET"));
    EXPECT_EQ(item->source, LibrarySource::keyed);
    EXPECT_FALSE(item->timing);
    EXPECT_EQ(item->tape.marks, tape.rebased().marks);
}

// The JSON breaks off inside an array and cannot be parsed. The controller starts with an empty
// message, the old bytes go unchanged to a file ending in ".bak", and new drafts go to the usual
// path.
TEST(WriteControllerTest, ADamagedDraftFileIsSetAsideAndNeverWrittenOver) {
    const QByteArray damaged = "{\"version\": 1, \"write\": [";
    WriteRig rig(damaged);
    EXPECT_EQ(rig.write->model().text, QString());
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("NEW"), {3, 3});
    // Writes the waiting draft now, since the test does not move the clock.
    rig.drafts->flush();
    QFile aside(rig.drafts->filePath() + QStringLiteral(".bak"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_THAT(rig.draftAfter(1).toStdString(), HasSubstr("\"text\": \"NEW\""));
}

// typedInKeyMode() returns true only if it made the switch, so it gives false away from Write and
// again once the mode is Type.
TEST(WriteControllerTest, TypingInKeyModeSwitchesToTypeForFourSeconds) {
    WriteRig rig;
    EXPECT_FALSE(rig.write->typedInKeyMode()) << "not on the Write place";
    rig.enterWrite();
    // The key is pressed and not released, so a code is under way at the switch. It must be gone
    // afterwards, or it would show up as a letter later on.
    rig.keyAt(true, 101); // a letter being keyed is dropped
    ASSERT_TRUE(rig.write->typedInKeyMode());
    EXPECT_EQ(rig.write->model().mode, WriteMode::type);
    EXPECT_TRUE(rig.write->model().switched);
    EXPECT_EQ(rig.instrument.routing().keyContext, KeyContext::answer);
    EXPECT_EQ(rig.instrument.current(), QString());
    EXPECT_FALSE(rig.write->typedInKeyMode()) << "already typing";
    // Checked at 3.9 s and 4.1 s. Only the "switched" notice ends; the mode stays Type until
    // setMode() changes it.
    rig.scheduler.advance(3.9);
    EXPECT_TRUE(rig.write->model().switched);
    rig.scheduler.advance(0.2);
    EXPECT_FALSE(rig.write->model().switched);
    rig.write->setMode(WriteMode::key);
    EXPECT_EQ(rig.instrument.routing().keyContext, KeyContext::compose);
}

// A send of "HI": each character highlighted as it sounds, its code under the message.
TEST(WriteControllerTest, SendHighlightsEachCharacterAndEndsAfterRunAndSound) {
    WriteRig rig;
    rig.enterWrite();
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("HI"), {2, 2});
    rig.write->send();
    ASSERT_TRUE(rig.write->isSending());
    std::vector<std::optional<TextRange>> ranges;
    std::vector<QString> codes;
    // rig.seen lists the models the controller has published. Runs with the same range are folded
    // into one entry, and codes gets its entry at the same moment, so both lists share their
    // indexes.
    for (const WriteModel& model : rig.seen) {
        if (ranges.empty() || ranges.back() != model.sending) {
            ranges.push_back(model.sending);
            codes.push_back(model.current);
        }
    }
    // Emptied so that the second loop reads only models from the advance. ranges is kept, so a
    // highlight that goes on across the two parts is not counted twice.
    rig.seen.clear();
    rig.scheduler.advance(10);
    for (const WriteModel& model : rig.seen) {
        if (ranges.back() != model.sending) {
            ranges.push_back(model.sending);
            codes.push_back(model.current);
        }
    }
    EXPECT_FALSE(rig.write->isSending());
    using R = std::optional<TextRange>;
    EXPECT_EQ(ranges,
              (std::vector<R>{std::nullopt, TextRange{0, 1}, TextRange{1, 2}, std::nullopt}));
    EXPECT_EQ(codes[1], QStringLiteral("\u00B7\u00B7\u00B7\u00B7"));
    EXPECT_EQ(codes[2], QStringLiteral("\u00B7\u00B7"));
    // With the send over, the line under the message shows the instrument's own code again.
    EXPECT_EQ(rig.write->model().current, rig.instrument.current());
}

// The selection {3, 5} is "CD". C must be reported as {3, 4}, its place in the whole message;
// counted from the start of the selection it would be {0, 1} and highlight the A.
TEST(WriteControllerTest, SendPlaysOnlyTheSelectionWithRangesOfTheWholeMessage) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("AB CD"), {3, 5});
    rig.write->send();
    ASSERT_TRUE(rig.write->isSending());
    // C is 11 units long, which takes more than half a second at speeds below about 26 WPM, so the
    // highlight is still on it.
    rig.scheduler.advance(0.5);
    ASSERT_TRUE(rig.write->model().sending);
    EXPECT_EQ(*rig.write->model().sending, (TextRange{3, 4}));
    rig.write->stop();
    EXPECT_FALSE(rig.write->isSending()) << "a cancelled run ends the send at once";
    EXPECT_FALSE(rig.write->model().sending);
}

TEST(WriteControllerTest, NothingIsSentWithoutTextOrTwice) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->send();
    EXPECT_FALSE(rig.write->isSending());
    // Characters Morse has no code for: nothing sounds, the message stays editable.
    rig.write->edited(QStringLiteral("\U0001F600\u00A7"), {3, 3});
    rig.write->send();
    EXPECT_FALSE(rig.write->isSending());
    rig.write->edited(QStringLiteral("E"), {1, 1});
    rig.write->send();
    ASSERT_TRUE(rig.write->isSending());
    // isSending() would be true either way, so the number of calls to the sound is what shows that
    // the second send() started nothing.
    const std::size_t plays = rig.sound->calls().size();
    rig.write->send();
    EXPECT_EQ(rig.sound->calls().size(), plays);
    // Typing while sending is not taken.
    rig.write->edited(QStringLiteral("EX"), {2, 2});
    EXPECT_EQ(rig.write->model().text, QStringLiteral("E"));
}

TEST(WriteControllerTest, EmojiAndCombiningMarksSendWithTheirUtf16Ranges) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    // An emoji (two UTF-16 units) and a combining accent between sendable letters.
    const QString text = QStringLiteral("\U0001F600A E\u0301T");
    // The caret stands at 0 with nothing selected, and in that case the whole message is sent.
    rig.write->edited(text, {0, 0});
    rig.write->send();
    ASSERT_TRUE(rig.write->isSending());
    std::vector<TextRange> ranges;
    rig.seen.clear();
    rig.scheduler.advance(20);
    for (const WriteModel& model : rig.seen) {
        if (model.sending && (ranges.empty() || ranges.back() != *model.sending)) {
            ranges.push_back(*model.sending);
        }
    }
    ASSERT_FALSE(ranges.empty());
    // The emoji has no code and is skipped, but its two units still count: A is at 2, the space at
    // 3, E at 4, the accent at 5 and T at 6.
    EXPECT_EQ(ranges.front(), (TextRange{2, 3}));
    EXPECT_EQ(text.mid(ranges.back().start, ranges.back().length()), QStringLiteral("T"));
    EXPECT_FALSE(rig.write->isSending());
}

TEST(WriteControllerTest, SavingWhileSendingSavesAndTheSendGoesOn) {
    WriteRig rig;
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("PARIS"), {5, 5});
    rig.write->send();
    rig.scheduler.advance(0.3);
    ASSERT_TRUE(rig.write->isSending());
    EXPECT_TRUE(rig.write->save());
    EXPECT_TRUE(rig.write->isSending());
    EXPECT_EQ(only(*rig.library)->text, QStringLiteral("PARIS"));
}

TEST(WriteControllerTest, ClearEmptiesTheMessageAndTheInstrument) {
    WriteRig rig;
    rig.enterWrite();
    rig.letter(101, {1});
    // A dot that has not yet closed into a letter, on top of the E already in the message. clear()
    // has to drop both, or the dot would enter the emptied message later.
    rig.keyAt(true, 102);
    rig.keyAt(false, 102.1);
    EXPECT_TRUE(rig.write->canClear());
    rig.write->clear();
    EXPECT_EQ(rig.write->model().text, QString());
    EXPECT_FALSE(rig.instrument.canClear());
    EXPECT_FALSE(rig.write->canClear());
    EXPECT_EQ(rig.write->selection(), (TextRange{0, 0}));
}

TEST(WriteControllerTest, CopyTextDropsTrailingBlanksAndCopyMorseIsTheCode) {
    WriteRig rig;
    QClipboard* clipboard = QApplication::clipboard();
    rig.write->setClipboard(clipboard);
    rig.write->setMode(WriteMode::type);
    rig.write->edited(QStringLiteral("SOS HI \n"), {8, 8});
    rig.write->copyText();
    EXPECT_EQ(clipboard->text(), QStringLiteral("SOS HI"));
    // copyableText() gives the message as it stands; the trailing blanks are dropped only on the
    // way to the clipboard.
    EXPECT_EQ(rig.write->copyableText(), QStringLiteral("SOS HI \n"));
    rig.write->copyMorse();
    EXPECT_EQ(clipboard->text(), QStringLiteral("... --- ... / .... .."));
}

// Letters are separated by a space and words by a slash. Blanks in a row make one slash, those at
// the ends make none, lower case is encoded like upper case, and a prosign such as <SK> runs
// together without gaps. Text without any code gives an empty string.
TEST(WriteControllerTest, MorseOfMessages) {
    const struct {
        QString text;
        QString morse;
    } cases[] = {
        {QStringLiteral("SOS HI"), QStringLiteral("... --- ... / .... ..")},
        {QStringLiteral("  a\n\nb "), QStringLiteral(".- / -...")},
        {QStringLiteral("<SK>"), QStringLiteral("...-.-")},
        {QStringLiteral("\U0001F600 \u00A7"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteController::morse(c.text), c.morse) << c.text.toStdString();
    }
}

TEST(WriteControllerTest, SpokenAndTrailingTrimmed) {
    // The range {2, 6} covers "<SK>", and the angle brackets are left out of what is spoken.
    EXPECT_EQ(WriteController::spoken({2, 6}, QStringLiteral("A <SK> B")),
              QStringLiteral("Sending SK"));
    EXPECT_EQ(WriteController::spoken({0, 1}, QStringLiteral("AB")), QStringLiteral("Sending A"));
    // The range runs past the end of a text of two characters. It names no character at all and is
    // not cut down to the B.
    EXPECT_EQ(WriteController::spoken({1, 9}, QStringLiteral("AB")), QStringLiteral("Sending "));
    // The paragraph separator U+2029 counts as a blank like the tab and the line break, and the
    // leading space stays.
    EXPECT_EQ(WriteController::trailingTrimmed(QStringLiteral(" A B \t\n\u2029")),
              QStringLiteral(" A B"));
}

// Finite values are held between 400 and 1000, while NaN and infinity become 600. The cases share
// one rig: the pitch before NaN is 1000, so 600 is a fixed fallback and not the last good value.
// Infinity takes the fallback too, not the upper end.
TEST(WriteControllerTest, PitchOutOfRangeIsHeldToTheStepper) {
    WriteRig rig;
    const struct {
        double given;
        double stored;
    } cases[] = {{350, 400},
                 {1200, 1000},
                 {std::numeric_limits<double>::quiet_NaN(), 600},
                 {std::numeric_limits<double>::infinity(), 600},
                 {730, 730}};
    for (const auto& c : cases) {
        rig.write->setPitch(c.given);
        EXPECT_EQ(rig.settings->settings().sound.pitch(), c.stored) << c.given;
        EXPECT_EQ(rig.write->model().pitch, c.stored);
    }
}

// The same rule for the speed: 5 to 40 WPM, with 15 for NaN. The value before NaN is 40, so here
// too the fallback does not depend on what was stored.
TEST(WriteControllerTest, SpeedOutOfRangeIsMadePlayable) {
    WriteRig rig;
    const struct {
        double given;
        double stored;
    } cases[] = {{2, 5}, {100, 40}, {std::numeric_limits<double>::quiet_NaN(), 15}, {22, 22}};
    for (const auto& c : cases) {
        rig.write->setSpeed(MorseTiming(c.given));
        EXPECT_EQ(rig.settings->settings().instrument.timing.wpm, c.stored) << c.given;
        EXPECT_EQ(rig.write->model().speed.wpm, c.stored);
    }
}

} // namespace
} // namespace kestrune::test
