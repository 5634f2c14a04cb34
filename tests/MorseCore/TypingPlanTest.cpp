/*
 * Checks how keyed events become the posts that type them elsewhere, with a ledger of what has
 * been typed so far. Events go in one at a time through posts(), whose answer is the text or
 * backspaces to send, or an empty list when there is nothing to do. What comes out depends on the
 * ledger, which decides capitals, dropped gaps and backspace counts, so the order of events
 * matters.
 */
#include "MorseCore/MorseTable.h"
#include "MorseCore/TypingPlan.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using Posts = std::vector<TypedPost>;

TextEvent letter(const QString& text) {
    const auto glyph = MorseGlyph::character(text);
    // Text without a table code gets an empty code, which lets the tests key characters such as an
    // emoji.
    return TextEvent::makeLetter(text, glyph, MorseTable::code(glyph).value_or(MorseCode{}));
}

const TextEvent wordGapEvent = TextEvent::makeWordGap();
const TextEvent eraseEvent = TextEvent::makeErase();

TypedPost text(const QString& typed) {
    return TypedPost::makeText(typed);
}

// A plan whose ledger holds `typed`, reached by typing it.
TypingPlan typed(const QString& words) {
    TypingPlan plan;
    for (const QChar c : words) {
        plan.posts(c == u' ' ? wordGapEvent : letter(QString(c)));
    }
    return plan;
}

} // namespace

TEST(TypingPlan, TypesInSentenceCase) {
    TypingPlan plan;
    struct Step {
        TextEvent event;
        Posts posts;
        QString ledger;
    };
    // The steps share one plan, and each builds on the ledger left by the one before. A gap is
    // dropped at the start and after another gap; a letter is a capital at the start and after a
    // full stop, question mark or exclamation mark with a gap.
    const std::vector<Step> steps = {
        {wordGapEvent, {}, ""},
        {letter("H"), {text("H")}, "H"},
        {letter("I"), {text("i")}, "Hi"},
        {wordGapEvent, {text(" ")}, "Hi "},
        {wordGapEvent, {}, "Hi "},
        {letter("."), {text(".")}, "Hi ."},
        {wordGapEvent, {text(" ")}, "Hi . "},
        {letter("T"), {text("T")}, "Hi . T"},
        {letter("?"), {text("?")}, "Hi . T?"},
        {wordGapEvent, {text(" ")}, "Hi . T? "},
        {letter("Ö"), {text("Ö")}, "Hi . T? Ö"},
        {letter("!"), {text("!")}, "Hi . T? Ö!"},
        {wordGapEvent, {text(" ")}, "Hi . T? Ö! "},
        {letter("A"), {text("A")}, "Hi . T? Ö! A"},
        {letter("B"), {text("b")}, "Hi . T? Ö! Ab"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(plan.posts(steps[i].event), steps[i].posts) << "step " << i;
        EXPECT_EQ(plan.ledger(), steps[i].ledger) << "step " << i;
    }
}

TEST(TypingPlan, SkipsProsignsAndSymbolsItCannotType) {
    TypingPlan plan = typed("HI");
    const std::vector<TextEvent> skipped = {
        letter("+"),
        letter("="),
        TextEvent::makeLetter("<SK>", MorseGlyph::prosign(Prosign::sk),
                              MorseTable::code(Prosign::sk)),
        TextEvent::makeLetter("?", std::nullopt, {MorseSymbol::dit}),
    };
    for (const TextEvent& event : skipped) {
        EXPECT_EQ(plan.posts(event), Posts{});
        EXPECT_EQ(plan.ledger(), "Hi");
    }
}

TEST(TypingPlan, ErasesTheLastWord) {
    TypingPlan plan = typed("HI THERE ");
    ASSERT_EQ(plan.ledger(), "Hi there ");
    // Five letters of "there" and the gap after them make 6; the gap before the word stays.
    EXPECT_EQ(plan.posts(eraseEvent), Posts{TypedPost::makeBackspaces(6)});
    EXPECT_EQ(plan.ledger(), "Hi ");
    EXPECT_EQ(plan.posts(eraseEvent), Posts{TypedPost::makeBackspaces(3)});
    EXPECT_EQ(plan.ledger(), "");
    EXPECT_EQ(plan.posts(eraseEvent), Posts{});
    EXPECT_EQ(plan.ledger(), "");
    EXPECT_EQ(plan.posts(letter("A")), Posts{text("A")});
}

TEST(TypingPlan, ErasesUserPerceivedCharacters) {
    TypingPlan plan;
    // One accented letter typed as a base and a combining mark, and an emoji: two characters.
    plan.posts(letter("E"));
    plan.posts(letter(QString::fromUtf8("e\u0301")));
    plan.posts(letter(QString::fromUtf8("😀")));
    plan.posts(wordGapEvent);
    plan.posts(letter("X"));
    ASSERT_EQ(plan.ledger(), QString::fromUtf8("Ee\u0301😀 x"));
    EXPECT_EQ(plan.posts(eraseEvent), Posts{TypedPost::makeBackspaces(1)});
    // The count is in characters as a reader sees them: E, the accented e, the emoji and the gap
    // make 4, although the same text takes 6 UTF-16 units.
    EXPECT_EQ(plan.posts(eraseEvent), Posts{TypedPost::makeBackspaces(4)});
    EXPECT_EQ(plan.ledger(), "");
}

TEST(TypingPlan, BreakingTheRunStartsANewSentence) {
    TypingPlan plan = typed("HI");
    // No backspaces are sent for the text already typed; the plan just forgets it, so a later
    // erase cannot reach it.
    plan.breakRun();
    EXPECT_EQ(plan.ledger(), "");
    EXPECT_EQ(plan.posts(wordGapEvent), Posts{});
    EXPECT_EQ(plan.posts(letter("O")), Posts{text("O")});
    EXPECT_EQ(plan.posts(letter("K")), Posts{text("k")});
}
