/*
 * Checks how a transcript is compared with the expected text. Both are compared without regard to
 * case and spacing, the differences are counted as single-character edits, and the count is set
 * against the expected length to give an accuracy from 0 to 1.
 */
#include "MorseCore/TranscriptAccuracy.h"
#include "Support/CorePrinters.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using Score = TranscriptAccuracy::Score;

} // namespace

TEST(TranscriptAccuracy, NormalizedIgnoresCaseAndRunsOfWhitespace) {
    // Upper case can be longer than the input, as ß becomes SS. Wide and non-breaking spaces and
    // paragraph separators count as whitespace too.
    const std::pair<QString, QString> cases[] = {
        {"  hi\tthere \n", "HI THERE"},
        {"", ""},
        {" \r\n\t ", ""},
        {QStringLiteral("stra\u00DFe\u2003\u00E9t\u00E9"), QStringLiteral("STRASSE \u00C9T\u00C9")},
        {QStringLiteral("a\u00A0b\u2029c"), "A B C"},
        {"<sk> e", "<SK> E"},
    };
    for (const auto& [text, normalized] : cases) {
        EXPECT_EQ(TranscriptAccuracy::normalized(text), normalized) << text.toStdString();
    }
}

TEST(TranscriptAccuracy, Scores) {
    struct Case {
        QString transcript;
        QString expected;
        bool body;
        Score score;
    };
    // A score is the number of errors, then the expected length in characters. Swapping two
    // letters costs 2, since ACB needs two edits to become ABC. With body set, extra text before
    // and after the best matching stretch is free: XXTHE QUICKYY drops from 4 errors to 0.
    const Case cases[] = {
        {"THE QUICK", "the  quick", false, {0, 9}},
        {"XXTHE QUICKYY", "THE QUICK", false, {4, 9}},
        {"XXTHE QUICKYY", "THE QUICK", true, {0, 9}},
        {"", "ABC", false, {3, 3}},
        {"", "ABC", true, {3, 3}},
        {"ABD", "ABC", false, {1, 3}},
        {"ACB", "ABC", false, {2, 3}},
        {"AB", "ABC", false, {1, 3}},
        // A body needs the whole expected text; a best stretch that misses a letter costs one.
        {"ZZABZZ", "ABC", true, {1, 3}},
        {"KITTEN", "SITTING", false, {3, 7}},
        {"ABC", "", false, {3, 0}},
        {"ABC", "", true, {0, 0}},
        {"", "", false, {0, 0}},
        // One character each, however many UTF-16 units, and canonically equal spellings match.
        {QStringLiteral("\U0001F600E\u0301"), QStringLiteral("\U0001F600\u00C9"), false, {0, 2}},
        {QStringLiteral("E\u0301"), "E", false, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptAccuracy::score(c.transcript, c.expected, c.body), c.score)
            << c.transcript.toStdString() << " / " << c.expected.toStdString() << " body "
            << c.body;
    }
}

// Accuracy is one minus errors over length, so {1, 4} gives 0.75. {7, 3} would fall below zero and
// is held at 0, and a length of 0 gives 0 without dividing.
TEST(TranscriptAccuracy, AccuracyStaysWithinZeroAndOne) {
    EXPECT_DOUBLE_EQ((Score{0, 9}).accuracy(), 1.0);
    EXPECT_DOUBLE_EQ((Score{1, 4}).accuracy(), 0.75);
    EXPECT_DOUBLE_EQ((Score{3, 3}).accuracy(), 0.0);
    EXPECT_DOUBLE_EQ((Score{7, 3}).accuracy(), 0.0);
    EXPECT_DOUBLE_EQ((Score{0, 0}).accuracy(), 0.0);
    EXPECT_DOUBLE_EQ((Score{5, 0}).accuracy(), 0.0);
    // Eight surplus letters against a length of 2 show that a real score can exceed its length.
    EXPECT_DOUBLE_EQ(TranscriptAccuracy::score(u"ABCDEFGHIJ", u"AB", false).accuracy(), 0.0);
}
