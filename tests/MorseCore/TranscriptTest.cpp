/*
 * Checks how a transcript keeps its entries, text and Morse in step, together with two counters.
 * Appending raises the version once for each entry taken in, while a refused word gap changes
 * nothing. Deleting a letter, erasing a word and clearing raise both the version and the rebuild
 * count. The helpers turn short strings into transcripts or expected entries, and the tests
 * compare the whole state after a few edits.
 */
#include "MorseCore/MorseTable.h"
#include "MorseCore/Transcript.h"
#include "Support/TextMorsePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using Entry = Transcript::Entry;

// Appends each character of `keyed` as a letter with its table code, and each " " as a word gap.
void key(Transcript& transcript, const char* keyed) {
    for (const QChar c : QString::fromLatin1(keyed)) {
        if (c == u' ') {
            transcript.appendSpace();
        } else {
            // The table's answer is dereferenced directly, so `keyed` must hold nothing but spaces
            // and characters that have a code.
            transcript.appendLetter(c, *MorseTable::code(QString(c)));
        }
    }
}

Transcript keyed(const char* text) {
    Transcript transcript;
    key(transcript, text);
    return transcript;
}

Entry letter(const char* text) {
    return Entry::makeLetter(text, *MorseTable::code(text));
}

} // namespace

TEST(Transcript, StartsEmpty) {
    const Transcript transcript;
    EXPECT_TRUE(transcript.entries().empty());
    EXPECT_EQ(transcript.text(), "");
    EXPECT_EQ(transcript.version(), 0);
    EXPECT_EQ(transcript.rebuilds(), 0);
    EXPECT_EQ(transcript.morse(), "");
}

TEST(Transcript, AppendingLettersAndWordGaps) {
    Transcript transcript;
    transcript.appendSpace();
    EXPECT_EQ(transcript, Transcript());

    // Seven entries come from eight characters: the second of the two spaces follows a gap and is
    // dropped, so the version stops at 7. The closing gap shows in the text but not in the Morse
    // until another letter follows it.
    key(transcript, "SOS  ME ");
    EXPECT_EQ(transcript.entries(),
              (std::vector<Entry>{letter("S"), letter("O"), letter("S"), Entry::makeSpace(),
                                  letter("M"), letter("E"), Entry::makeSpace()}));
    EXPECT_EQ(transcript.text(), "SOS ME ");
    EXPECT_EQ(transcript.version(), 7);
    EXPECT_EQ(transcript.rebuilds(), 0);
    EXPECT_EQ(transcript.morse(), "... --- ... / -- .");

    // The printed text and the keyed code are kept apart.
    transcript.appendLetter(QStringLiteral("<SK>"), MorseTable::code(Prosign::sk));
    EXPECT_EQ(transcript.text(), "SOS ME <SK>");
    EXPECT_EQ(transcript.morse(), "... --- ... / -- . / ...-.-");
}

TEST(Transcript, DeleteLastLetter) {
    Transcript transcript = keyed("AB ");
    // The gap after B goes together with B in one edit: three appends and one delete make version
    // 4.
    transcript.deleteLastLetter();
    EXPECT_EQ(transcript.entries(), std::vector<Entry>{letter("A")});
    EXPECT_EQ(transcript.text(), "A");
    EXPECT_EQ(transcript.version(), 4);
    EXPECT_EQ(transcript.rebuilds(), 1);

    transcript.deleteLastLetter();
    // Nothing is left to delete here, yet the call still counts as an edit and a rebuild.
    transcript.deleteLastLetter();
    EXPECT_TRUE(transcript.entries().empty());
    EXPECT_EQ(transcript.text(), "");
    EXPECT_EQ(transcript.version(), 6);
    EXPECT_EQ(transcript.rebuilds(), 3);
}

TEST(Transcript, EraseLastWord) {
    Transcript twoWords = keyed("HI THERE ");
    twoWords.eraseLastWord();
    EXPECT_EQ(twoWords.entries(),
              (std::vector<Entry>{letter("H"), letter("I"), Entry::makeSpace()}));
    EXPECT_EQ(twoWords.text(), "HI ");
    EXPECT_EQ(twoWords.morse(), ".... ..");

    Transcript oneWord = keyed("HI");
    oneWord.eraseLastWord();
    EXPECT_TRUE(oneWord.entries().empty());
    EXPECT_EQ(oneWord.text(), "");
    EXPECT_EQ(oneWord.rebuilds(), 1);
    // Nothing is left for a word gap to follow.
    oneWord.appendSpace();
    EXPECT_EQ(oneWord.text(), "");
    EXPECT_EQ(oneWord.version(), 3);

    Transcript empty;
    empty.eraseLastWord();
    EXPECT_EQ(empty.text(), "");
    EXPECT_EQ(empty.version(), 1);
    EXPECT_EQ(empty.rebuilds(), 1);
}

TEST(Transcript, ClearRebuilds) {
    Transcript transcript = keyed("CQ CQ");
    transcript.clear();
    EXPECT_TRUE(transcript.entries().empty());
    EXPECT_EQ(transcript.text(), "");
    EXPECT_EQ(transcript.version(), 6);
    EXPECT_EQ(transcript.rebuilds(), 1);
    EXPECT_EQ(transcript.morse(), "");
}

TEST(Transcript, EqualityCoversEveryField) {
    EXPECT_EQ(keyed("E T"), keyed("E T"));
    // Same entries and text, different history.
    Transcript rebuilt = keyed("E T");
    // The history differs through the counters: 3 appends, a clear and 3 more give version 7 and
    // one rebuild, against version 3 and none.
    rebuilt.clear();
    key(rebuilt, "E T");
    EXPECT_NE(rebuilt, keyed("E T"));
    EXPECT_EQ(rebuilt.entries(), keyed("E T").entries());

    Transcript otherCode;
    // Text, version and rebuild count all match keyed("E"), so the code alone makes the two
    // unequal.
    otherCode.appendLetter(QStringLiteral("E"), MorseTable::code(Prosign::error));
    EXPECT_NE(otherCode, keyed("E"));
    EXPECT_EQ(otherCode.text(), keyed("E").text());
}
