/*
 * Checks how a LearnItem judges an ItemOutcome, and how items build their text and compare. Each
 * judge case pairs an item with an outcome and expects a Judgement, made of a verdict and the
 * attempts to record. One parameterized test runs three tables, for meeting, listening and
 * sending. The small factories at the top build grades and attempts so that the tables show just
 * the target, correctness and speed or time. The remaining tests cover a grade made by SendGrader,
 * the text of items and equality.
 */
#include "MorseCore/LearnItem.h"

#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

MorseGlyph glyph(const char* character) {
    return MorseGlyph::character(QString::fromUtf8(character));
}

const MorseGlyph glyphE = glyph("E");
const MorseGlyph glyphT = glyph("T");
const MorseGlyph glyphA = glyph("A");
const MorseGlyph sk = MorseGlyph::prosign(Prosign::sk);
const MorseGlyph error = MorseGlyph::prosign(Prosign::error);

// Builds a grade by hand. Speed defaults to 15 both here and in sendAttempt, so cases that don't
// care about speed match without naming it.
LetterGrade grade(const MorseGlyph& target, bool correct, double wpm = 15) {
    return {target, correct, {}, 1, wpm};
}

// A send attempt carries a speed and no seconds, and a listen attempt is the reverse. Passing
// nullopt for wpm stands for a letter whose speed could not be used.
RecordedAttempt sendAttempt(const MorseGlyph& target, bool correct,
                            std::optional<double> wpm = 15) {
    return {target, AttemptKind::send, correct, std::nullopt, wpm};
}

RecordedAttempt listenAttempt(const MorseGlyph& target, bool correct,
                              std::optional<double> seconds = std::nullopt) {
    return {target, AttemptKind::listen, correct, seconds, std::nullopt};
}

struct JudgeCase {
    const char* name;
    LearnItem item;
    ItemOutcome outcome;
    LearnItem::Judgement expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of JudgeCase.
// Without it a parameter could be shown as raw bytes.
void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture has no state; it exists to tie the parameter type to the three instantiations below.
class LearnItemJudge : public testing::TestWithParam<JudgeCase> {};

} // namespace

TEST_P(LearnItemJudge, GivesTheVerdictAndTheAttemptsToRecord) {
    const JudgeCase& c = GetParam();
    EXPECT_EQ(c.item.judge(c.outcome), c.expected);
}

// A meeting succeeds when the glyph is marked met, or when it is keyed exactly once, correctly and
// with the item's own glyph. Two right grades therefore fail, yet both are recorded. An attempt
// takes its target from the grade, so keying T for E is recorded under T. A listened outcome does
// not fit this kind of item and records nothing.
INSTANTIATE_TEST_SUITE_P(
    Meet, LearnItemJudge,
    testing::Values(
        JudgeCase{"met", LearnItem::meet(glyphE, 3), ItemOutcome::met(), {true, {}}},
        JudgeCase{"skipped", LearnItem::meet(glyphE, 3), ItemOutcome::skipped(), {false, {}}},
        JudgeCase{"keyedRight",
                  LearnItem::meet(glyphE, 3),
                  ItemOutcome::sent({grade(glyphE, true)}),
                  {true, {sendAttempt(glyphE, true)}}},
        JudgeCase{"keyedTwice",
                  LearnItem::meet(glyphE, 3),
                  ItemOutcome::sent({grade(glyphE, true, 10), grade(glyphE, true, 20)}),
                  {false, {sendAttempt(glyphE, true, 10), sendAttempt(glyphE, true, 20)}}},
        JudgeCase{"keyedAnotherTarget",
                  LearnItem::meet(glyphE, 3),
                  ItemOutcome::sent({grade(glyphT, true)}),
                  {false, {sendAttempt(glyphT, true)}}},
        JudgeCase{"keyedWrong",
                  LearnItem::meet(glyphE, 3),
                  ItemOutcome::sent({grade(glyphE, false)}),
                  {false, {sendAttempt(glyphE, false)}}},
        JudgeCase{"keyedNothing", LearnItem::meet(glyphE, 3), ItemOutcome::sent({}), {false, {}}},
        JudgeCase{"listened",
                  LearnItem::meet(glyphE, 3),
                  ItemOutcome::listened({{glyphE, true}}, 1.0),
                  {false, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Listening succeeds when there is at least one result and all of them are right. The seconds are
// kept for a single result, so E alone records 2.5, while E and T answered in 2.5 record no time,
// as it covers both together. Sent, skipped and met outcomes fail and leave no attempts.
INSTANTIATE_TEST_SUITE_P(
    Listen, LearnItemJudge,
    testing::Values(
        JudgeCase{"oneGlyphKeepsTheSeconds",
                  LearnItem::listening({glyphE}),
                  ItemOutcome::listened({{glyphE, true}}, 2.5),
                  {true, {listenAttempt(glyphE, true, 2.5)}}},
        JudgeCase{"oneGlyphWithoutSeconds",
                  LearnItem::listening({glyphE}),
                  ItemOutcome::listened({{glyphE, false}}, std::nullopt),
                  {false, {listenAttempt(glyphE, false)}}},
        JudgeCase{"twoGlyphsDropTheSeconds",
                  LearnItem::listening({glyphE, glyphT}),
                  ItemOutcome::listened({{glyphE, true}, {glyphT, true}}, 2.5),
                  {true, {listenAttempt(glyphE, true), listenAttempt(glyphT, true)}}},
        JudgeCase{"oneWrongResult",
                  LearnItem::listening({glyphE, glyphT, glyphA}),
                  ItemOutcome::listened({{glyphE, true}, {glyphT, false}, {glyphA, true}}, 4.0),
                  {false,
                   {listenAttempt(glyphE, true), listenAttempt(glyphT, false),
                    listenAttempt(glyphA, true)}}},
        JudgeCase{
            "noResults", LearnItem::listening({}), ItemOutcome::listened({}, 1.0), {false, {}}},
        JudgeCase{"sentGrades",
                  LearnItem::listening({glyphE}),
                  ItemOutcome::sent({grade(glyphE, true)}),
                  {false, {}}},
        JudgeCase{"skipped", LearnItem::listening({glyphE}), ItemOutcome::skipped(), {false, {}}},
        JudgeCase{"met", LearnItem::listening({glyphE}), ItemOutcome::met(), {false, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sending needs as many grades as glyphs, all of them right. Two right grades for the three glyphs
// E, A and T fail, though both are recorded. An empty item with no grades succeeds, unlike the
// empty listening case above. Speeds of 0, -3 and infinity become nullopt without making a right
// letter wrong.
INSTANTIATE_TEST_SUITE_P(
    Send, LearnItemJudge,
    testing::Values(
        JudgeCase{"allRight",
                  LearnItem::sending({glyphE, glyphT}),
                  ItemOutcome::sent({grade(glyphE, true, 12), grade(glyphT, true, 14)}),
                  {true, {sendAttempt(glyphE, true, 12), sendAttempt(glyphT, true, 14)}}},
        JudgeCase{"oneWrong",
                  LearnItem::sending({glyphE, glyphT}),
                  ItemOutcome::sent({grade(glyphE, true), grade(glyphT, false)}),
                  {false, {sendAttempt(glyphE, true), sendAttempt(glyphT, false)}}},
        JudgeCase{"tooFewGrades",
                  LearnItem::sending({glyphE, glyphA, glyphT}),
                  ItemOutcome::sent({grade(glyphE, true), grade(glyphT, true)}),
                  {false, {sendAttempt(glyphE, true), sendAttempt(glyphT, true)}}},
        JudgeCase{"noGlyphsNoGrades", LearnItem::sending({}), ItemOutcome::sent({}), {true, {}}},
        // A letter without glyphA usable speed is recorded with none, so that it cannot pull the
        // speed medians down.
        JudgeCase{
            "noSpeed",
            LearnItem::sending({glyphE, glyphT, glyphA}),
            ItemOutcome::sent({grade(glyphE, true, 0), grade(glyphT, true, -3),
                               grade(glyphA, true, std::numeric_limits<double>::infinity())}),
            {true,
             {sendAttempt(glyphE, true, std::nullopt), sendAttempt(glyphT, true, std::nullopt),
              sendAttempt(glyphA, true, std::nullopt)}}},
        JudgeCase{"missingLetter",
                  LearnItem::sending({glyphE}),
                  ItemOutcome::sent({SendGrader::missing(glyphE)}),
                  {false, {sendAttempt(glyphE, false, std::nullopt)}}},
        JudgeCase{"listened",
                  LearnItem::sending({glyphE}),
                  ItemOutcome::listened({{glyphE, true}}, 1.0),
                  {false, {}}},
        JudgeCase{"skipped", LearnItem::sending({glyphE}), ItemOutcome::skipped(), {false, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LearnItem, ALetterKeyedWithoutAUnitIsRecordedWithoutSpeed) {
    const TimedLetter letter{{MorseSymbol::dit}, glyphE, {{0, 0.1}}, 0, false};
    // The grade comes from SendGrader::grade instead of the hand-built helper, so this covers the
    // two classes together. The letter is right and passes, but its speed must reach the attempt
    // as nullopt.
    const LearnItem::Judgement judgement = LearnItem::sending({glyphE}).judge(ItemOutcome::sent(
        SendGrader::grade(std::vector<TimedLetter>{letter}, std::vector<MorseGlyph>{glyphE})));
    EXPECT_EQ(judgement, (LearnItem::Judgement{true, {sendAttempt(glyphE, true, std::nullopt)}}));
}

TEST(LearnItem, TextAndGlyphs) {
    // The sending and listening factories join the glyphs into the text, with prosigns in angle
    // brackets: A and SK give "A<SK>". The listen and send factories keep the text they are given,
    // even if it does not match the glyphs, as with "PARIS" and a lone P.
    const struct {
        LearnItem item;
        QString text;
        std::vector<MorseGlyph> glyphs;
    } cases[] = {
        {LearnItem::meet(glyphE, 2), "E", {glyphE}},
        {LearnItem::meet(sk, 1), "<SK>", {sk}},
        {LearnItem::meet(error, 1), "<HH>", {error}},
        {LearnItem::sending({error}), "<HH>", {error}},
        {LearnItem::sending({glyphA, sk}), "A<SK>", {glyphA, sk}},
        {LearnItem::listening({glyphT, glyph("+"), glyphE}), "T+E", {glyphT, glyph("+"), glyphE}},
        {LearnItem::sending({}), "", {}},
        {LearnItem::listen("PARIS", {glyph("P")}), "PARIS", {glyph("P")}},
        {LearnItem::send("X", {}), "X", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.text(), c.text) << testing::PrintToString(c.item);
        EXPECT_EQ(c.item.glyphs(), c.glyphs) << testing::PrintToString(c.item);
    }
}

TEST(LearnItem, EqualCaseByCaseAndPayloadByPayload) {
    // Both ways of building an item give equal values when text and glyphs agree.
    EXPECT_EQ(LearnItem::sending({glyphA, sk}), LearnItem::send("A<SK>", {glyphA, sk}));
    EXPECT_EQ(LearnItem::listening({glyphA}), LearnItem::listen("A", {glyphA}));
    EXPECT_NE(LearnItem::sending({glyphA}), LearnItem::listening({glyphA}));
    EXPECT_NE(LearnItem::meet(glyphE, 1), LearnItem::meet(glyphE, 2));
    EXPECT_NE(LearnItem::meet(glyphE, 1), LearnItem::meet(glyphT, 1));
    // The glyphs are the same here and just the text differs, so equality has to look at both.
    EXPECT_NE(LearnItem::send("A", {glyphA}), LearnItem::send("glyphA", {glyphA}));
    // A default outcome equals a skipped one, so an outcome that was never filled in does not
    // count as a success in the tables above.
    EXPECT_EQ(ItemOutcome{}, ItemOutcome::skipped());
    EXPECT_NE(ItemOutcome::met(), ItemOutcome::skipped());
    EXPECT_NE(ItemOutcome::listened({}, 1.0), ItemOutcome::listened({}, std::nullopt));
    // Both payloads are empty, so just the kind of outcome tells these two apart.
    EXPECT_NE(ItemOutcome::sent({}), ItemOutcome::listened({}, std::nullopt));
}
