#include "MorseCore/TapeRows.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using Span = SessionTape::PaperSpan;

// Marks of `length` cm, each starting `pitch` cm after the one before.
std::vector<Span> even(int count, double length, double pitch, double from = 0) {
    std::vector<Span> marks;
    for (int i = 0; i < count; ++i) {
        marks.push_back({from + i * pitch, from + i * pitch + length});
    }
    return marks;
}

TEST(TapeRows, RowLengthKeepsTheLongestWordWithinItsBounds) {
    struct Case {
        const char* name;
        std::vector<Span> marks;
        std::set<qsizetype> wordStarts;
        double expected;
    };
    const std::vector<Case> cases{
        {"no marks", {}, {}, 24},
        {"a 20 cm word", {{0, 1}, {19, 20}}, {}, 24},
        {"a 30 cm word", {{0, 1}, {29, 30}}, {}, 30 + 1.4 + 0.001},
        {"a 50 cm word", {{0, 1}, {49, 50}}, {}, 48},
        // Word starts outside the marks and at 0 change nothing.
        {"two words", {{0, 1}, {5, 6}, {100, 101}, {128, 130}}, {0, 2, 9}, 30 + 1.4 + 0.001},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TapeRows::rowLength(c.marks, c.wordStarts), c.expected) << c.name;
    }
}

TEST(TapeRows, RowsBreakAtTheLatestWordStartAmongTheMarksUpToTheFirstThatNoLongerFits) {
    SessionTape::Paper paper;
    paper.marks = even(12, 1, 3); // marks at 0, 3, … 33
    // Mark 8 ends at 25 > 24 − 1.2 − 0.2 + 0 ... the first that no longer fits is index 8.
    const auto rows = TapeRows::rows(paper, {4, 8, 10}, {}, 24);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].marks.size(), 8u); // the candidate range includes the overflowing mark
    EXPECT_DOUBLE_EQ(rows[0].marks.front().start, 1.2);
    EXPECT_DOUBLE_EQ(rows[0].lengthCm, 24); // never shorter than the row length
    EXPECT_DOUBLE_EQ(rows[1].marks.front().start, 1.2);
    // The last row ends 1.2 cm past its last mark.
    EXPECT_DOUBLE_EQ(rows[1].lengthCm, rows[1].marks.back().end + 1.2);
}

TEST(TapeRows, AWordLongerThanARowBreaksAtALetterStartElseAtTheWidestGap) {
    SessionTape::Paper paper;
    paper.marks = even(20, 1, 3);
    const auto atLetter = TapeRows::rows(paper, {}, {3, 6}, 24);
    ASSERT_GE(atLetter.size(), 2u);
    EXPECT_EQ(atLetter[0].marks.size(), 6u);

    // Equal gaps everywhere: the latest candidate wins the tie.
    const auto atGap = TapeRows::rows(paper, {}, {}, 24);
    ASSERT_GE(atGap.size(), 2u);
    EXPECT_EQ(atGap[0].marks.size(), 8u);

    // One mark wider than the row still makes a row of its own.
    SessionTape::Paper wide;
    wide.marks = {{0, 40}, {41, 42}};
    const auto alone = TapeRows::rows(wide, {}, {}, 24);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].marks.size(), 1u);
    EXPECT_DOUBLE_EQ(alone[0].lengthCm, 41.4);
}

TEST(TapeRows, LettersAreDealtToTheRowsBeforeTheNextRowsFirstMark) {
    SessionTape::Paper paper;
    paper.marks = even(12, 1, 3);
    for (int i = 0; i < 12; ++i) {
        paper.glyphs.push_back({QString::number(i), i * 3 + 0.5});
    }
    paper.glyphs.push_back({QStringLiteral("late"), 99}); // past every mark: the last row
    const auto rows = TapeRows::rows(paper, {4, 8}, {}, 24);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].glyphs.size(), 8u);
    EXPECT_DOUBLE_EQ(rows[0].glyphs[0].at, 1.7);
    EXPECT_EQ(rows[1].glyphs.size(), 5u);
    EXPECT_EQ(rows[1].glyphs.back().text, QStringLiteral("late"));
}

TEST(TapeRows, InkedLengthStopsShortOfTheRowsEnd) {
    TapeRow row;
    row.lengthCm = 24;
    EXPECT_DOUBLE_EQ(row.inkedLength(), 24); // no marks: the whole row
    row.marks = {{1.2, 23}};
    EXPECT_DOUBLE_EQ(row.inkedLength(), 24);
    row.marks = {{1.2, 21}};
    EXPECT_DOUBLE_EQ(row.inkedLength(), 22.2);
}

TEST(TapeRows, NoMarksMakeNoRows) {
    EXPECT_TRUE(TapeRows::rows({}, {}, {}, 24).empty());
}

} // namespace
} // namespace kestrune
