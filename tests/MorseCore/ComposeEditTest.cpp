/*
 * Checks how a letter, word gap or erase event changes a text and its selection, where positions
 * count UTF-16 units and an emoji takes two. Each table row gives an event, a text and a
 * selection, and check compares both the new text and the new selection. Later tests pass
 * selections that are out of range, reversed or inside a surrogate pair, and a final sweep tries
 * many positions at once. The result must always be whole pairs and a selection that fits the
 * returned text.
 */
#include "MorseCore/ComposeEdit.h"
#include "MorseCore/MorseTable.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;

namespace {

using Result = ComposeEdit::Result;

// The code is looked up from the glyph; a character without one gets an empty code, so the helper
// works for any text.
TextEvent letter(const QString& text) {
    const auto glyph = MorseGlyph::character(text);
    return TextEvent::makeLetter(text, glyph, MorseTable::code(glyph).value_or(MorseCode{}));
}

const TextEvent wordGapEvent = TextEvent::makeWordGap();
const TextEvent eraseEvent = TextEvent::makeErase();

// A caret is a selection whose start and end coincide.
TextRange caret(qsizetype at) {
    return {at, at};
}

// Whole surrogate pairs only: a lone half means the text was cut in two.
bool splitsNoPair(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // The end-of-text test comes first, so at(i + 1) is never asked for a position past the
        // last unit. The check below guards at(i - 1) in the same way.
        if (unit.isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate())) {
            return false;
        }
        if (unit.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate())) {
            return false;
        }
    }
    return true;
}

struct Case {
    const char* name;
    TextEvent event;
    QString text;
    TextRange selection;
    Result expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeEdit::apply(c.event, c.text, c.selection), c.expected) << c.name;
    }
}

} // namespace

// A letter replaces the selection and leaves the caret after what it inserted: "HXYZLO" with 1 to
// 4 selected loses XYZ and becomes "HELO" with the caret at 2. "<SK>" is four units, so the caret
// moves from 3 to 7. A letter without a glyph, or with the error prosign, leaves even a selected
// range untouched.
TEST(ComposeEdit, Letters) {
    check({
        {"at the caret", letter("E"), "HELL", caret(4), {"HELLE", caret(5)}},
        {"in the middle", letter("E"), "HLLO", caret(1), {"HELLO", caret(2)}},
        {"replaces a selection", letter("E"), "HXYZLO", {1, 4}, {"HELO", caret(2)}},
        {"sk inserts its text",
         TextEvent::makeLetter("<SK>", MorseGlyph::prosign(Prosign::sk),
                               MorseTable::code(Prosign::sk)),
         "73 ",
         caret(3),
         {"73 <SK>", caret(7)}},
        {"a letter that spells nothing changes nothing",
         TextEvent::makeLetter("?", std::nullopt, {MorseSymbol::dit}),
         "HI",
         {0, 1},
         {"HI", {0, 1}}},
        {"an error letter changes nothing",
         TextEvent::makeLetter("<HH>", MorseGlyph::prosign(Prosign::error),
                               MorseTable::code(Prosign::error)),
         "HI",
         caret(2),
         {"HI", caret(2)}},
    });
}

// A gap adds a space only where the unit before the caret is not already white space and the caret
// is not at the start, so repeated gaps do not pile up. With a selection, the selected text goes
// first: "ABCD" with 2 to 4 selected becomes "AB" and then "AB ".
TEST(ComposeEdit, WordGaps) {
    check({
        {"after a word", wordGapEvent, "HELLO", caret(5), {"HELLO ", caret(6)}},
        {"after a space", wordGapEvent, "HELLO ", caret(6), {"HELLO ", caret(6)}},
        {"at the start", wordGapEvent, "HELLO", caret(0), {"HELLO", caret(0)}},
        {"after a line break", wordGapEvent, "HELLO\n", caret(6), {"HELLO\n", caret(6)}},
        {"after a tab", wordGapEvent, "A\t", caret(2), {"A\t", caret(2)}},
        {"replaces a selection", wordGapEvent, "ABCD", {2, 4}, {"AB ", caret(3)}},
        {"after an emoji", wordGapEvent, "A😀", caret(3), {"A😀 ", caret(4)}},
    });
}

// Without a selection, erasing first skips back over spaces and tabs and then over one word, and a
// line break stops both steps. "HELLO   " therefore becomes empty, while "ONE\n  " loses only its
// two spaces. In "AB CD EF" with the caret at 5 just CD goes, and the spaces on both sides stay.
TEST(ComposeEdit, Erases) {
    check({
        {"the last word", eraseEvent, "HELLO WOR", caret(9), {"HELLO ", caret(6)}},
        {"trailing spaces and the word", eraseEvent, "HELLO   ", caret(8), {"", caret(0)}},
        {"only the units selected", eraseEvent, "HELLO WORLD", {3, 6}, {"HELWORLD", caret(3)}},
        {"the word before a caret mid-text",
         eraseEvent,
         "AB CD EF",
         caret(5),
         {"AB  EF", caret(3)}},
        {"nothing at the start", eraseEvent, "HELLO", caret(0), {"HELLO", caret(0)}},
        {"nothing right after a line break",
         eraseEvent,
         "ONE\nTWO\n",
         caret(8),
         {"ONE\nTWO\n", caret(8)}},
        {"spaces after a line break only", eraseEvent, "ONE\n  ", caret(6), {"ONE\n", caret(4)}},
        {"a word after a line break only", eraseEvent, "ONE\nTWO", caret(7), {"ONE\n", caret(4)}},
        {"tabs count as spaces", eraseEvent, "A B\t\t", caret(5), {"A ", caret(2)}},
        {"a word with an emoji goes whole", eraseEvent, "HI A😀B", caret(7), {"HI ", caret(3)}},
        {"the empty text", eraseEvent, "", caret(0), {"", caret(0)}},
    });
}

// Positions are brought into the text before anything is edited: 7 to 12 in "AB CD" becomes a
// caret at 5, so the erase takes the last word. An end before the start collapses to the start, so
// 3 to 1 in "ABCD" inserts at 3 and gives "ABCED".
TEST(ComposeEdit, ClampsHostileSelections) {
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    constexpr qsizetype lowest = std::numeric_limits<qsizetype>::min();
    // A caret inside a pair moves back in front of it, but a selection grows outwards to cover the
    // pair: in "A😀B", 0 to 2 becomes 0 to 3, and 2 to 4 becomes 1 to 4.
    check({
        {"caret beyond the end", letter("E"), "AB", caret(9), {"ABE", caret(3)}},
        {"selection beyond the end", eraseEvent, "AB CD", {7, 12}, {"AB ", caret(3)}},
        {"selection running past the end", letter("E"), "ABCD", {2, 40}, {"ABE", caret(3)}},
        {"negative caret", letter("E"), "AB", caret(-3), {"EAB", caret(1)}},
        {"negative start", letter("E"), "ABCD", {-5, 2}, {"ECD", caret(1)}},
        {"end before start", letter("E"), "ABCD", {3, 1}, {"ABCED", caret(4)}},
        {"extreme positions", letter("E"), "AB", {huge, lowest}, {"ABE", caret(3)}},
        {"extreme selection", eraseEvent, "AB", {lowest, huge}, {"", caret(0)}},
        // "A😀B": the emoji is units 1 and 2.
        {"caret inside a pair moves before it", letter("E"), "A😀B", caret(2), {"AE😀B", caret(2)}},
        {"word gap with the caret inside a pair",
         wordGapEvent,
         "A😀B",
         caret(2),
         {"A 😀B", caret(2)}},
        {"eraseEvent with the caret inside a pair",
         eraseEvent,
         "XY A😀B",
         caret(5),
         {"XY 😀B", caret(3)}},
        {"selection ending inside a pair takes the whole pair",
         eraseEvent,
         "A😀B",
         {0, 2},
         {"B", caret(0)}},
        {"selection starting inside a pair takes the whole pair",
         eraseEvent,
         "A😀B",
         {2, 4},
         {"A", caret(1)}},
    });
}

TEST(ComposeEdit, NeverSplitsASurrogatePair) {
    const QString text = "😀 A😀 😀\n😀";
    const std::vector<TextEvent> events = {letter("E"), wordGapEvent, eraseEvent};
    for (const TextEvent& event : events) {
        // The text has 12 units, so starts and ends run from -1 to 13, one past each edge. With
        // end never before start, that makes 120 ranges for each of the three events.
        for (qsizetype start = -1; start <= text.size() + 1; ++start) {
            for (qsizetype end = start; end <= text.size() + 1; ++end) {
                const Result result = ComposeEdit::apply(event, text, {start, end});
                EXPECT_TRUE(splitsNoPair(result.text)) << start << ".." << end;
                EXPECT_LE(0, result.selection.start);
                EXPECT_LE(result.selection.start, result.selection.end);
                EXPECT_LE(result.selection.end, result.text.size());
                // The caret may not rest between the halves of a pair either. The bounds check
                // comes first because an end at the text's size has no unit to look at.
                EXPECT_FALSE(result.selection.end < result.text.size() &&
                             result.text.at(result.selection.end).isLowSurrogate());
            }
        }
    }
}
