/*
 * Checks the text and small view models that the learning screens show: rhythm hints, the
 * displayed form of practice text, the letters kept in a pool, the grade strip, run titles and
 * shortened lists. Most tests walk a table of cases and compare whole results, so a changed word,
 * order or field fails. The helpers at the top build glyphs from text keys and one fixed keyed
 * letter, which the hint and pool tests share while varying the other arguments. No state passes
 * between tests.
 */
#include "MorseApp/Learn/LearnText.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Learn/PracticeRunner.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/SplitMix64.h"
#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kestrune;

namespace {

// Dereferences the lookup unchecked, so the key must be one that fromKey accepts. Cases that need
// a character without a code build it with MorseGlyph::character instead.
MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

std::vector<MorseGlyph> glyphs(const char* keys) {
    std::vector<MorseGlyph> result;
    // Skipping empty parts keeps doubled or trailing spaces from reaching fromKey as an empty key,
    // and makes an empty string give an empty list.
    for (const QString& key : QString::fromUtf8(keys).split(u' ', Qt::SkipEmptyParts)) {
        result.push_back(*MorseGlyph::fromKey(key));
    }
    return result;
}

// The second numbers of the presses are 1 and about 3.1 times the unit (0.08 / 0.08 and 0.25 /
// 0.08), which fits the dit and dah of the code. Only the patience flag varies between callers.
TimedLetter letter(bool heldByPatience) {
    TimedLetter result;
    result.code = {MorseSymbol::dit, MorseSymbol::dah};
    result.glyph = glyph("A");
    result.presses = {{1.0, 0.08}, {1.2, 0.25}};
    result.unit = 0.08;
    result.heldByPatience = heldByPatience;
    return result;
}

} // namespace

TEST(LearnText, HintSpeaksOnlyToARightLetterHeldByPatience) {
    struct Case {
        bool taken;
        bool held;
        MorseGlyph glyph;
        std::optional<QString> expected;
    };
    // A hint needs both flags and a glyph that has a code. The keyed letter is an A in every row,
    // yet E expects "dit", so the rhythm must be spelled from the glyph argument and not from what
    // was keyed.
    const std::vector<Case> cases{
        {false, true, glyph("A"), std::nullopt},
        {true, false, glyph("A"), std::nullopt},
        {false, false, glyph("A"), std::nullopt},
        {true, true, glyph("E"), QStringLiteral("Keep E in one rhythm: dit.")},
        {true, true, glyph("A"), QStringLiteral("Keep A in one rhythm: di-dah.")},
        {true, true, glyph("<SK>"), QStringLiteral("Keep SK in one rhythm: di-di-di-dah-di-dah.")},
        {true, true, glyph("+"), QStringLiteral("Keep AR in one rhythm: di-dah-di-dah-dit.")},
        {true, true, MorseGlyph::character(QStringLiteral("é")), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LearnText::hint(letter(c.held), c.taken, c.glyph), c.expected)
            << c.glyph.key().toStdString() << " taken " << c.taken << " held " << c.held;
    }
}

TEST(LearnText, DisplayUpperCasesAndSetsSignsApart) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Runs of whitespace, including Unicode spaces, shrink to one space and vanish at the ends.
    // Signs become their letter names with a space on each side where text adjoins: "1+1=2" gives
    // "1 AR 1 BT 2". Upper-casing may lengthen the text, as ß becomes SS.
    const std::vector<Case> cases{
        {"", ""},
        {"  \n\t \r\n ", ""},
        {"hello   \t world", "HELLO WORLD"},
        {"line\nbreak", "LINE BREAK"},
        {"a\u2003b\u00a0c", "A B C"},
        {"a+b", "A AR B"},
        {"<sk>", "SK"},
        {"tu<SK>", "TU SK"},
        {"<ar><bt>", "AR BT"},
        {"1+1=2", "1 AR 1 BT 2"},
        {"sos", "SOS"},
        {"73<sk> 5nn", "73 SK 5NN"},
        {"café ok", "CAFÉ OK"},
        {"straße a+b", "STRASSE A AR B"},
        {"i'm fine.", "I'M FINE."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LearnText::display(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(LearnText, PoolKeepsStraightKeyLettersOutsideMeetAndListen) {
    struct Case {
        const char* name;
        std::optional<LessonStep> step;
        KeyingMode mode;
        MorseGlyph target;
        bool pooled;
    };
    const KeyingMode straight = KeyingMode::makeStraight();
    // An absent step pools just as send and words do. Paddles, the meet and listen steps, or a
    // target without a code leave the pool unchanged.
    const std::vector<Case> cases{
        {"no item or a run's item", std::nullopt, straight, glyph("A"), true},
        {"send step", LessonStep::send, straight, glyph("A"), true},
        {"words step, graded against another glyph", LessonStep::words, straight, glyph("N"), true},
        {"meet step", LessonStep::meet, straight, glyph("A"), false},
        {"listen step", LessonStep::listen, straight, glyph("A"), false},
        {"paddles", LessonStep::send, KeyingMode::makePaddles(IambicMode::b), glyph("A"), false},
        {"a target without a code", LessonStep::send, straight,
         MorseGlyph::character(QStringLiteral("é")), false},
    };
    for (const Case& c : cases) {
        // Starting with one letter already in the pool shows that a new one is appended after it,
        // and that a refused one disturbs nothing.
        std::vector<PooledLetter> pooled{{{{0, 0.1}}, {MorseSymbol::dit}}};
        const std::vector<PooledLetter> before = pooled;
        LearnText::pool(pooled, c.step, c.mode, letter(false), c.target);
        std::vector<PooledLetter> expected = before;
        if (c.pooled) {
            // The presses come from the keyed letter but the code from the target: with target N,
            // the A's presses are stored under dah-dit. The dereference is sound only for targets
            // with a code, so a row without one must have pooled set to false.
            expected.push_back({letter(false).presses, *MorseTable::code(c.target)});
        }
        EXPECT_EQ(pooled, expected) << c.name;
    }
}

TEST(LearnText, StripCarriesTheElementsTheVerdictAndTheSpeed) {
    // Covers a matching element, a mismatched one, and one missing on either side. The optional
    // number in each element and the grade's 0.25 have no place in the strip, so they are absent
    // from the expected model.
    const LetterGrade grade{glyph("A"),
                            false,
                            {{MorseSymbol::dit, MorseSymbol::dit, 1.1, std::nullopt, true},
                             {MorseSymbol::dah, MorseSymbol::dit, 1.4, 1.0, false},
                             {std::nullopt, MorseSymbol::dah, 3.2, 1.2, false},
                             {MorseSymbol::dah, std::nullopt, 0, std::nullopt, false}},
                            0.25,
                            14.5};
    const GradeStripModel expected{{{MorseSymbol::dit, MorseSymbol::dit, 1.1, true},
                                    {MorseSymbol::dah, MorseSymbol::dit, 1.4, false},
                                    {std::nullopt, MorseSymbol::dah, 3.2, false},
                                    {MorseSymbol::dah, std::nullopt, 0, false}},
                                   false,
                                   14.5};
    EXPECT_EQ(LearnText::strip(grade), expected);
    // A grade with no elements still carries its verdict and speed.
    EXPECT_EQ(LearnText::strip({glyph("E"), true, {}, 1, 20}), (GradeStripModel{{}, true, 20}));
}

TEST(LearnText, RunTitleNamesTheKindOfRun) {
    const Course& course = Course::standard();
    // Takes the session by value so each session type can be passed as a temporary and moved into
    // the runner, which lives just long enough for its title to be read.
    const auto titleOf = [](PracticeRunner::Session session) {
        return LearnText::runTitle(*PracticeRunner::make(std::move(session), 0, Day{}));
    };
    EXPECT_EQ(titleOf(DailySession(LearnProgress{}, course, Day{}, SplitMix64{}, {})),
              "Daily review");
    // The title of a drill follows its mode alone; neither the content kind nor the glyph list
    // shows, and the list may be empty.
    EXPECT_EQ(titleOf(DrillSession(DrillMode::sending, DrillContent::words, glyphs("E T"), course,
                                   SplitMix64{})),
              "Sending drill");
    EXPECT_EQ(
        titleOf(DrillSession(DrillMode::listening, DrillContent::single, {}, course, SplitMix64{})),
        "Listening drill");
    EXPECT_EQ(titleOf(FocusSession(Focus{2, glyphs("E T A")}, {}, course, SplitMix64{})),
              "Practising E T A");
    // Seven glyphs are one over the limit of six, so the last is counted instead of named. The
    // number given to Focus does not appear in the title.
    EXPECT_EQ(titleOf(FocusSession(Focus{3, glyphs("E T A N I S H")}, {}, course, SplitMix64{})),
              "Practising E T A N I S and 1 more");
    EXPECT_EQ(titleOf(FocusSession(Focus{20, glyphs("<SK> + =")}, {}, course, SplitMix64{})),
              "Practising SK AR BT");
}

// A dit is spoken "di" unless it ends the letter, while a dah stays the same anywhere. The list
// shortener names up to six entries in full; with twelve it names six and counts the other 12 - 6
// = 6.
TEST(LearnCopy, BeatsAndFew) {
    EXPECT_EQ(Copy::Lesson::beats({}), "");
    EXPECT_EQ(Copy::Lesson::beats({MorseSymbol::dit}), "dit");
    EXPECT_EQ(Copy::Lesson::beats({MorseSymbol::dah}), "dah");
    EXPECT_EQ(Copy::Lesson::beats({MorseSymbol::dit, MorseSymbol::dit, MorseSymbol::dit}),
              "di-di-dit");
    EXPECT_EQ(Copy::Lesson::beats({MorseSymbol::dah, MorseSymbol::dit, MorseSymbol::dah}),
              "dah-di-dah");

    EXPECT_EQ(Copy::Course::few({}), "");
    EXPECT_EQ(Copy::Course::few({"E"}), "E");
    EXPECT_EQ(Copy::Course::few({"A", "B", "C", "D", "E", "F"}), "A B C D E F");
    EXPECT_EQ(Copy::Course::few({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}),
              "A B C D E F and 6 more");
}
