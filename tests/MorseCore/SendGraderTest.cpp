/*
 * Checks how keyed letters are graded against the glyphs they were meant to be. A single letter is
 * built from press lengths and gaps, and its grade holds a verdict, a comparison per element, the
 * share of elements in band and a speed. The verdict depends on the decoded glyph alone; lengths
 * and gaps affect only the elements and their share. For a list, letters are first aligned with
 * the targets, and each target then gets the grade of its letter or that of a missing one.
 */
#include "MorseCore/SendGrader.h"

#include "MorseCore/MorseTable.h"
#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

constexpr MorseSymbol dit = MorseSymbol::dit;
constexpr MorseSymbol dah = MorseSymbol::dah;
// As a symbol in an expected grade, this means that one side has no element at that position; as a
// gap, that none was measured, as before the first press.
constexpr auto none = std::nullopt;

MorseGlyph glyph(const char* character) {
    return MorseGlyph::character(QString::fromUtf8(character));
}

// A letter decoded as `decoded` ("" for no glyph) from presses laid out one after another:
// press lengths and the gaps before every press but the first, in seconds.
TimedLetter keyed(const char* decoded, const MorseCode& code, std::vector<double> lengths,
                  std::vector<double> gaps, double unit) {
    // Code, glyph and presses are set independently, so a case can hold a code that decoded to
    // nothing or fewer presses than symbols.
    TimedLetter letter{code, std::nullopt, {}, unit, false};
    if (*decoded != '\0') {
        letter.glyph = glyph(decoded);
    }
    // Start times accumulate: lengths 0.125 and 0.375 with a gap of 0.125 start at 0 and 0.25.
    // There must be at least one gap fewer than lengths; further gaps are not read.
    double at = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (i > 0) {
            at += gaps[i - 1];
        }
        letter.presses.push_back({at, lengths[i]});
        at += lengths[i];
    }
    return letter;
}

// A letter with presses in band at a unit of 0.125 s, decoded as its own code.
TimedLetter clean(const char* character) {
    // Dereferenced without a check, so the character must have a code in the table.
    const MorseCode code = *MorseTable::code(glyph(character));
    std::vector<double> lengths;
    for (const MorseSymbol symbol : code) {
        lengths.push_back(symbol == dit ? 0.125 : 0.375);
    }
    // Passes one gap more than there are spaces between presses; keyed() ignores the last.
    return keyed(character, code, lengths, std::vector<double>(code.size(), 0.125), 0.125);
}

struct GradeCase {
    const char* name;
    TimedLetter letter;
    const char* target;
    // Holds in order the target, the verdict, the elements, the share in band and the words per
    // minute. An element lists the expected symbol, the sent symbol, the length and the gap in
    // units, and whether it is in band. The usual speed of 9.6 is 1.2 / 0.125.
    LetterGrade expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GradeCase; failures then show the case name.
void PrintTo(const GradeCase& c, std::ostream* os) {
    *os << c.name;
}

class SendGraderGrade : public testing::TestWithParam<GradeCase> {};

} // namespace

// An element is in band only if both its length and its gap fit. In longDahStillRight 0.625 /
// 0.125 is 5 units, too long for a dah, so one of two elements fits and the share is 0.5. In
// longGapOutOfBand the dah is a good 3 units, but the gap of 3 spoils it.
TEST_P(SendGraderGrade, JudgesTheGlyphAndTimesEveryElement) {
    const GradeCase& c = GetParam();
    // Lengths are judged by the expected symbol, not the sent one: a dah of 3 units where a dit
    // belongs is out of band. A position with no expected symbol is out of band too but still
    // counts in the share, so extraPress gets 1 of 2. With no elements at all the share is 0.
    EXPECT_EQ(SendGrader::grade(c.letter, glyph(c.target)), c.expected);
}

// Lengths are binary fractions so that every unit count is exact.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendGraderGrade,
    testing::Values(
        GradeCase{"eInBand",
                  keyed("E", {dit}, {0.125}, {}, 0.125),
                  "E",
                  {glyph("E"), true, {{dit, dit, 1, none, true}}, 1, 9.6}},
        GradeCase{"aInBand",
                  keyed("A", {dit, dah}, {0.125, 0.375}, {0.125}, 0.125),
                  "A",
                  {glyph("A"), true, {{dit, dit, 1, none, true}, {dah, dah, 3, 1, true}}, 1, 9.6}},
        // Timing never changes the verdict.
        GradeCase{
            "longDahStillRight",
            keyed("A", {dit, dah}, {0.125, 0.625}, {0.125}, 0.125),
            "A",
            {glyph("A"), true, {{dit, dit, 1, none, true}, {dah, dah, 5, 1, false}}, 0.5, 9.6}},
        GradeCase{
            "longGapOutOfBand",
            keyed("A", {dit, dah}, {0.125, 0.375}, {0.375}, 0.125),
            "A",
            {glyph("A"), true, {{dit, dit, 1, none, true}, {dah, dah, 3, 3, false}}, 0.5, 9.6}},
        GradeCase{
            "wrongLetterComparesPositionByPosition",
            keyed("N", {dah, dit}, {0.375, 0.125}, {0.125}, 0.125),
            "A",
            {glyph("A"), false, {{dit, dah, 3, none, false}, {dah, dit, 1, 1, false}}, 0, 9.6}},
        // Every position of the longest of presses, target and decoded code is graded.
        GradeCase{
            "extraPress",
            keyed("I", {dit, dit}, {0.125, 0.125}, {0.125}, 0.125),
            "E",
            {glyph("E"), false, {{dit, dit, 1, none, true}, {none, dit, 1, 1, false}}, 0.5, 9.6}},
        GradeCase{
            "fewerPressesThanCode",
            keyed("S", {dit, dit, dit}, {0.125}, {}, 0.125),
            "S",
            {glyph("S"),
             true,
             {{dit, dit, 1, none, true}, {dit, dit, 0, none, false}, {dit, dit, 0, none, false}},
             1.0 / 3,
             9.6}},
        GradeCase{"decodedToNothing",
                  keyed("", {dit, dit, dit, dit, dit, dit, dit, dit, dit}, {}, {}, 0.125),
                  "E",
                  {glyph("E"),
                   false,
                   {{dit, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false},
                    {none, dit, 0, none, false}},
                   0,
                   9.6}},
        GradeCase{"nothingAgainstAGlyphWithoutCode",
                  keyed("", {}, {}, {}, 0.125),
                  "#",
                  {glyph("#"), false, {}, 0, 9.6}},
        // Without a usable unit lengths stay in seconds and the letter has no speed.
        GradeCase{"zeroUnit",
                  keyed("E", {dit}, {1.0}, {}, 0),
                  "E",
                  {glyph("E"), true, {{dit, dit, 1, none, true}}, 1, 0}},
        GradeCase{"negativeUnit",
                  keyed("T", {dah}, {0.5}, {}, -0.1),
                  "T",
                  {glyph("T"), true, {{dah, dah, 0.5, none, false}}, 0, 0}},
        GradeCase{"unitNotANumber",
                  keyed("E", {dit}, {1.5}, {}, std::numeric_limits<double>::quiet_NaN()),
                  "E",
                  {glyph("E"), true, {{dit, dit, 1.5, none, true}}, 1, 0}},
        GradeCase{"infiniteUnit",
                  keyed("E", {dit}, {1.5}, {}, std::numeric_limits<double>::infinity()),
                  "E",
                  {glyph("E"), true, {{dit, dit, 1.5, none, true}}, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows fix the bands at 0.5 to 1.8 units for a dit, 2.2 to 4.5 for a dah and 0.5 to 2 for a
// gap, each tried at its ends and 0.01 beyond. The gap of -0.5 stands for presses that overlap.
TEST(SendGrader, BandsIncludeTheirBounds) {
    // At a unit of 1 s the lengths are the unit counts themselves.
    const struct {
        MorseSymbol symbol;
        double units;
        double gap;
        bool inBand;
    } cases[] = {
        {dit, 0.5, 1, true},   {dit, 1.8, 1, true}, {dit, 0.49, 1, false}, {dit, 1.81, 1, false},
        {dah, 2.2, 1, true},   {dah, 4.5, 1, true}, {dah, 2.19, 1, false}, {dah, 4.51, 1, false},
        {dit, 1, 0.5, true},   {dit, 1, 2.0, true}, {dit, 1, 0.49, false}, {dit, 1, 2.01, false},
        {dah, 3, -0.5, false}, {dit, 1.8, 2, true},
    };
    for (const auto& c : cases) {
        // E then the symbol under test, decoded as the code it is.
        const MorseCode code{dit, c.symbol};
        // The target must have the same code as the letter, so that position 1 expects the symbol
        // under test.
        const char* name = c.symbol == dit ? "I" : "A";
        // The first press is a plain dit of one unit. It is needed because only a later press has
        // a gap before it to judge.
        const TimedLetter letter = keyed(name, code, {1, c.units}, {c.gap}, 1.0);
        const LetterGrade grade = SendGrader::grade(letter, glyph(name));
        ASSERT_EQ(grade.elements.size(), 2u);
        EXPECT_EQ(grade.elements[1].inBand, c.inBand)
            << rawValue(c.symbol) << " of " << c.units << " after a gap of " << c.gap;
    }
}

TEST(SendGrader, ReportsTheSpeedOfTheUnit) {
    // The edge case as a learner meets it: a unit of 0.1 s is 12 words per minute.
    const LetterGrade grade = SendGrader::grade(keyed("E", {dit}, {0.1}, {}, 0.1), glyph("E"));
    EXPECT_TRUE(grade.correct);
    // The speed is 1.2 divided by the unit in seconds. Since 0.1 has no exact binary form, these
    // checks allow for rounding.
    EXPECT_DOUBLE_EQ(grade.wpm, 12);
    EXPECT_DOUBLE_EQ(grade.timing, 1);
    ASSERT_EQ(grade.elements.size(), 1u);
    EXPECT_TRUE(grade.elements[0].inBand);

    const LetterGrade a =
        SendGrader::grade(keyed("A", {dit, dah}, {0.1, 0.3}, {0.1}, 0.1), glyph("A"));
    ASSERT_EQ(a.elements.size(), 2u);
    // The second press starts at 0.2 and the first ends at 0.1, so the gap is 0.1 s, or one unit.
    EXPECT_DOUBLE_EQ(*a.elements[1].gapUnits, 1);
    EXPECT_TRUE(a.elements[0].inBand && a.elements[1].inBand);
}

// A missing letter still lists the target's whole code, with nothing sent and zero units. Its
// share and speed are 0, as there is no keyed unit to take them from.
TEST(SendGrader, MissingGlyphExpectsEveryElement) {
    EXPECT_EQ(
        SendGrader::missing(glyph("A")),
        (LetterGrade{
            glyph("A"), false, {{dit, none, 0, none, false}, {dah, none, 0, none, false}}, 0, 0}));
    const LetterGrade sk = SendGrader::missing(MorseGlyph::prosign(Prosign::sk));
    ASSERT_EQ(sk.elements.size(), 6u);
    MorseCode expected;
    for (const ElementGrade& element : sk.elements) {
        // The symbol and the gap are optionals, so this tests their presence: even a stored gap of
        // 0 would fail.
        EXPECT_FALSE(element.sent || element.gapUnits || element.inBand);
        expected.push_back(*element.expected);
    }
    EXPECT_EQ(expected, MorseTable::code(Prosign::sk));
    EXPECT_EQ(SendGrader::missing(glyph("#")), (LetterGrade{glyph("#"), false, {}, 0, 0}));
}

// Exact matches come first: with "?" and E keyed for one E, the E is taken and the "?" dropped.
// What is left may pair as a substitution, as N does for A after a matching E. A target with no
// letter to take stays empty.
TEST(SendGrader, AlignsKeyedLettersWithTheTarget) {
    // Keyed letters by their decoded glyph ("?" decoded to nothing); the target by glyph; the
    // expected assignment per target glyph ("-" for none).
    const struct {
        std::vector<const char*> keyed;
        std::vector<const char*> target;
        std::vector<const char*> expected;
    } cases[] = {
        {{"E", "T"}, {"E", "A", "T"}, {"E", "-", "T"}},
        {{"E", "X", "T"}, {"E", "T"}, {"E", "T"}},
        {{}, {"S", "O", "S"}, {"-", "-", "-"}},
        {{"E", "T"}, {}, {}},
        {{"E", "N"}, {"E", "A"}, {"E", "N"}},
        {{"?"}, {"E"}, {"?"}},
        {{"?", "E"}, {"E"}, {"E"}},
        {{"A"}, {"E", "A"}, {"-", "A"}},
        {{"T", "E"}, {"E"}, {"E"}},
        {{"S", "O", "S"}, {"S", "O", "S"}, {"S", "O", "S"}},
        {{"S", "S"}, {"S", "O", "S"}, {"S", "-", "S"}},
        // One wrong letter for two targets: after the exact matches a missing target comes
        // before a substitution, so the wrong letter stands in for the earlier one.
        {{"Z"}, {"X", "Y"}, {"Z", "-"}},
        {{"E", "Z", "T"}, {"E", "X", "Y", "T"}, {"E", "Z", "-", "T"}},
    };
    for (const auto& c : cases) {
        std::vector<TimedLetter> keyedLetters;
        for (const char* name : c.keyed) {
            // A letter that decoded to nothing is built as an E, because clean() needs a character
            // with a code, and then loses its glyph. In this table "?" therefore never means a
            // keyed question mark.
            TimedLetter letter = clean(*name == '?' ? "E" : name);
            if (*name == '?') {
                letter.glyph.reset();
            }
            keyedLetters.push_back(letter);
        }
        std::vector<MorseGlyph> target;
        for (const char* name : c.target) {
            target.push_back(glyph(name));
        }
        // The answer has one entry per target glyph, in target order; keyed letters that found no
        // target do not appear in it.
        const std::vector<SendGrader::Aligned> aligned = SendGrader::align(keyedLetters, target);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < aligned.size(); ++i) {
            EXPECT_EQ(aligned[i].target, target[i]);
            const auto& letter = aligned[i].letter;
            // Names what was keyed rather than the target, so a substitution shows up as the wrong
            // letter.
            got.push_back(!letter ? "-" : letter->glyph ? letter->glyph->key().toStdString() : "?");
        }
        EXPECT_EQ(got, std::vector<std::string>(c.expected.begin(), c.expected.end()))
            << testing::PrintToString(c.keyed) << " against " << testing::PrintToString(c.target);
    }
}

// Grading a list must equal aligning it and then using the single-letter functions: with E and T
// keyed for E, A, T, the T is graded against the third target and the A counts as missing.
TEST(SendGrader, GradesEveryTargetGlyphOnce) {
    const std::vector<TimedLetter> keyedLetters{clean("E"), clean("T")};
    const std::vector<MorseGlyph> target{glyph("E"), glyph("A"), glyph("T")};
    const std::vector<LetterGrade> expected{
        SendGrader::grade(keyedLetters[0], glyph("E")),
        SendGrader::missing(glyph("A")),
        SendGrader::grade(keyedLetters[1], glyph("T")),
    };
    EXPECT_EQ(SendGrader::grade(keyedLetters, target), expected);
    EXPECT_TRUE(expected[0].correct && expected[2].correct);

    const std::vector<MorseGlyph> sos{glyph("S"), glyph("O"), glyph("S")};
    EXPECT_EQ(
        SendGrader::grade({}, sos),
        (std::vector<LetterGrade>{SendGrader::missing(glyph("S")), SendGrader::missing(glyph("O")),
                                  SendGrader::missing(glyph("S"))}));
    // Without targets the result is empty, although a letter was keyed: surplus letters get no
    // grade of their own.
    EXPECT_TRUE(SendGrader::grade({clean("E")}, {}).empty());
}
