/*
 * Checks how text becomes timed Morse marks, and the timing values behind them. MorseTiming turns
 * words per minute into a unit and gaps, tokens splits text into glyphs, spaces and unknown
 * characters, and timeline lays out the marks. Elements inside a letter keep the character speed,
 * while a slower effective speed stretches only the gaps between letters and words. Timelines can
 * also be built straight from codes. A speed that cannot be used gives non-finite durations, and
 * timeline then returns an empty result.
 */
#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTable.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrune;

namespace {

using Token = Encoder::Token;
using enum MorseSymbol;

// The parse result is dereferenced at once, so pass only text that is valid code.
MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

Token glyph(const char* character) {
    return Token::makeGlyph(MorseGlyph::character(character), *MorseTable::code(character));
}

Token prosign(Prosign p) {
    return Token::makeGlyph(MorseGlyph::prosign(p), MorseTable::code(p));
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(MorseTiming, DerivedDurations) {
    const MorseTiming plain(20);
    // The unit is 1.2 / wpm seconds, so 1.2 / 20 = 0.06. A letter gap is three units, 0.18, and a
    // word gap is seven, 0.42.
    EXPECT_DOUBLE_EQ(plain.unit(), 0.06);
    EXPECT_DOUBLE_EQ(plain.interElement(), 0.06);
    EXPECT_DOUBLE_EQ(plain.letterGap(), 0.18);
    EXPECT_DOUBLE_EQ(plain.wordGap(), 0.42);

    const MorseTiming farnsworth(20, 10);
    EXPECT_DOUBLE_EQ(farnsworth.unit(), 0.06);
    // 828 / 200 / 19 is about 0.21789 s. Three of these stretched units make the letter gap of
    // 0.65368 and seven make the word gap of 1.52526, while unit() stays at 0.06.
    EXPECT_NEAR(farnsworth.farnsworthUnit(), (1200.0 - 372.0) / 200.0 / 19.0, 1e-12);
    EXPECT_NEAR(farnsworth.farnsworthUnit(), 0.21789, 1e-5);
    EXPECT_NEAR(farnsworth.letterGap(), 0.65368, 1e-5);
    EXPECT_NEAR(farnsworth.wordGap(), 1.52526, 1e-5);

    // An effective speed is ignored when it equals or exceeds the character speed, is zero or
    // negative, or is not finite. The gaps then use the plain unit.
    for (const double effective : {20.0, 25.0, 0.0, -3.0, notANumber, infinity}) {
        const MorseTiming timing(20, effective);
        EXPECT_DOUBLE_EQ(timing.farnsworthUnit(), 0.06) << effective;
        EXPECT_DOUBLE_EQ(timing.wordGap(), 0.42) << effective;
    }
}

TEST(MorseTiming, UnusableSpeedsHaveNoFiniteDurations) {
    for (const double wpm : {0.0, -5.0, notANumber, infinity, -infinity}) {
        // A valid effective speed of 5 does not make up for an unusable character speed.
        const MorseTiming timing(wpm, 5);
        EXPECT_FALSE(timing.hasUsableSpeed()) << wpm;
        EXPECT_FALSE(std::isfinite(timing.unit())) << wpm;
        EXPECT_FALSE(std::isfinite(timing.farnsworthUnit())) << wpm;
    }
    EXPECT_TRUE(MorseTiming(0.5).hasUsableSpeed());
}

TEST(MorseTiming, Json) {
    // An unset effective speed is left out of the JSON and not written as null, although reading
    // accepts null as unset.
    EXPECT_EQ(MorseTiming(20).toJson().dump(), R"({"wpm":20.0})");
    EXPECT_EQ(MorseTiming(18, 8.5).toJson().dump(), R"({"effectiveWPM":8.5,"wpm":18.0})");

    const auto read = [](const char* text) {
        // The reader is named "timing" here, so the error paths below start with that word.
        return MorseTiming::fromJson(JsonReader(nlohmann::json::parse(text), "timing"));
    };
    EXPECT_EQ(read(R"({"wpm": 20})"), MorseTiming(20));
    EXPECT_EQ(read(R"({"wpm": 18.5, "effectiveWPM": 8})"), MorseTiming(18.5, 8));
    EXPECT_EQ(read(R"({"wpm": 18, "effectiveWPM": null})"), MorseTiming(18));
    EXPECT_EQ(read(R"({"effectiveWPM": 8})").error().path, "timing.wpm");
    // Types are not converted: a number in quotes and a boolean are both errors, each reported at
    // the field's own path.
    EXPECT_EQ(read(R"({"wpm": "20"})").error().description(),
              "timing.wpm: Expected to decode Double but found a string instead.");
    EXPECT_EQ(read(R"({"wpm": true})").error().path, "timing.wpm");
    EXPECT_EQ(read(R"({"wpm": 20, "effectiveWPM": [8]})").error().path, "timing.effectiveWPM");
    EXPECT_EQ(read(R"([20])").error().path, "timing");

    const MorseTiming original(23.25, 11.75);
    EXPECT_EQ(MorseTiming::fromJson(JsonReader(nlohmann::json::parse(original.toJson().dump()))),
              original);
}

TEST(Encoder, Tokens) {
    struct Case {
        QString text;
        std::vector<Token> tokens;
    };
    // Bracketed names match in any letter case. A name whose code belongs to a character yields
    // that character, so <ar> gives + and <Bt> gives =. If the brackets hold no known name, each
    // character stands alone and < and > become unknown tokens, as in <SKI>.
    const Case cases[] = {
        {"<sk> a", {prosign(Prosign::sk), Token::makeSpace(), glyph("A")}},
        {"<XY>", {Token::makeUnknown("<"), glyph("X"), glyph("Y"), Token::makeUnknown(">")}},
        {"<>", {Token::makeUnknown("<"), Token::makeUnknown(">")}},
        {"a<", {glyph("A"), Token::makeUnknown("<")}},
        {"<ar><Bt><hH>", {glyph("+"), glyph("="), prosign(Prosign::error)}},
        {"<<SK>", {Token::makeUnknown("<"), prosign(Prosign::sk)}},
        {"<SKI>",
         {Token::makeUnknown("<"), glyph("S"), glyph("K"), glyph("I"), Token::makeUnknown(">")}},
        {"\t\n", {Token::makeSpace(), Token::makeSpace()}},
        {QStringLiteral("\u00DF\u00E9"),
         {Token::makeUnknown(QStringLiteral("\u00DF")),
          Token::makeUnknown(QStringLiteral("\u00E9"))}},
        // A letter with a combining accent is one character, and it has no code.
        {QStringLiteral("e\u0301"), {Token::makeUnknown(QStringLiteral("e\u0301"))}},
        {QStringLiteral("\u2003x\r\n"), {Token::makeSpace(), glyph("X"), Token::makeSpace()}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encoder::tokens(c.text), c.tokens) << c.text.toStdString();
    }
}

TEST(Encoder, GlyphRangesCountUtf16Units) {
    // Ranges run from the start to one past the end. The space at index 2 gets none, and <SK>
    // covers 3 to 7 with its brackets.
    EXPECT_EQ(Encoder::glyphRanges(u"Hi <SK>!"),
              (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 7}, {7, 8}}));
    // The emoji is two UTF-16 units and one unknown character.
    EXPECT_EQ(Encoder::glyphRanges(u"\U0001F600a"), (std::vector<TextRange>{{2, 3}}));
}

TEST(Encoder, ParisAtTwentyWordsPerMinute) {
    const MorseTimeline timeline = Encoder::timeline(u"PARIS", MorseTiming(20));
    EXPECT_EQ(timeline.marks.size(), 14u);
    ASSERT_EQ(timeline.glyphs.size(), 5u);
    // The letters take 11, 5, 7, 3 and 5 units, 31 in all, and the four letter gaps add 12. That
    // gives 43 units of 0.06 s, or 2.58 s, with no gap after the last letter.
    EXPECT_NEAR(timeline.duration, 2.58, 1e-9);
    EXPECT_NEAR(timeline.duration / 0.06, 43, 1e-9);
    EXPECT_TRUE(timeline.glyphs[0].wordStart);
    EXPECT_FALSE(timeline.glyphs[1].wordStart);
    EXPECT_EQ(timeline.glyphs[4].glyph, MorseGlyph::character("S"));
    // "P" is dit dah dah dit: gaps of one unit inside the letter.
    EXPECT_EQ(timeline.marks[0], (TimedMark{0, 0.06}));
    EXPECT_NEAR(timeline.marks[1].start, 0.12, 1e-12);
    EXPECT_NEAR(timeline.marks[1].duration, 0.18, 1e-12);
    // "A" starts a letter gap of three units after the end of "P" (0.66 s).
    EXPECT_NEAR(timeline.glyphs[1].start, 0.66 + 0.18, 1e-12);
}

TEST(Encoder, WordGapsAndFarnsworth) {
    const MorseTimeline ee = Encoder::timeline(u"E E", MorseTiming(20));
    ASSERT_EQ(ee.marks.size(), 2u);
    EXPECT_EQ(ee.marks[0], (TimedMark{0, 0.06}));
    // The first dit ends at 0.06 and the word gap adds 0.42, so the second starts at 0.48 and ends
    // at 0.54.
    EXPECT_NEAR(ee.marks[1].start, 0.48, 1e-12);
    EXPECT_NEAR(ee.duration, 0.54, 1e-12);
    EXPECT_TRUE(ee.glyphs[1].wordStart);

    const MorseTiming slow(20, 10);
    const MorseTimeline stretched = Encoder::timeline(u"EE E", slow);
    ASSERT_EQ(stretched.marks.size(), 3u);
    EXPECT_NEAR(stretched.marks[1].start, 0.06 + slow.letterGap(), 1e-12);
    EXPECT_NEAR(stretched.marks[2].start, stretched.marks[1].end() + slow.wordGap(), 1e-12);
    // Elements keep the character speed.
    EXPECT_DOUBLE_EQ(stretched.marks[2].duration, 0.06);
}

TEST(Encoder, UnknownCharactersAndSpacesFormWords) {
    const MorseTimeline spaced = Encoder::timeline(u"A # B", MorseTiming(20));
    ASSERT_EQ(spaced.glyphs.size(), 2u);
    EXPECT_TRUE(spaced.glyphs[1].wordStart);
    // The unknown character lays nothing, and the spaces on both sides of it still give one word
    // gap, not two.
    EXPECT_NEAR(spaced.glyphs[1].start - spaced.glyphs[0].end, 0.42, 1e-12);

    const MorseTimeline joined = Encoder::timeline(u"A#B", MorseTiming(20));
    ASSERT_EQ(joined.glyphs.size(), 2u);
    // Without spaces the unknown character does not split the word, so B follows A as part of the
    // same word.
    EXPECT_FALSE(joined.glyphs[1].wordStart);

    EXPECT_EQ(Encoder::timeline(u"#", MorseTiming(20)), MorseTimeline{});
    EXPECT_EQ(Encoder::timeline(u"   ", MorseTiming(20)), MorseTimeline{});
    // Leading spaces add no silence, so the first glyph still starts at 0.
    EXPECT_EQ(Encoder::timeline(u"  A", MorseTiming(20)).glyphs.front().start, 0);
}

TEST(Encoder, TimelineOfCodes) {
    const MorseTiming timing(20);
    // The argument is a list of words, each a list of codes. A code without a matching glyph keeps
    // its nine marks and gets an entry whose glyph is unset.
    const MorseTimeline nothing = Encoder::timeline({{code("...---...")}}, timing);
    EXPECT_EQ(nothing.marks.size(), 9u);
    ASSERT_EQ(nothing.glyphs.size(), 1u);
    EXPECT_FALSE(nothing.glyphs[0].glyph.has_value());

    const MorseTimeline empty = Encoder::timeline({{MorseCode{}}}, timing);
    EXPECT_TRUE(empty.marks.empty());
    ASSERT_EQ(empty.glyphs.size(), 1u);
    EXPECT_FALSE(empty.glyphs[0].glyph.has_value());
    // An empty code still gets an entry, but one of zero length.
    EXPECT_EQ(empty.glyphs[0].start, empty.glyphs[0].end);

    EXPECT_EQ(Encoder::timeline({{}, {}}, timing), MorseTimeline{});

    // An empty code inside a word moves the cursor by a letter gap and lays nothing.
    const MorseTimeline gap = Encoder::timeline({{code("."), MorseCode{}, code(".")}}, timing);
    ASSERT_EQ(gap.marks.size(), 2u);
    EXPECT_NEAR(gap.glyphs[1].start, 0.06 + 0.18, 1e-12);
    // The empty code sits at 0.24 and ends there, so the next letter gap is counted from that
    // point and the second dit starts at 0.42.
    EXPECT_NEAR(gap.marks[1].start, 0.06 + 0.18 + 0.18, 1e-12);

    EXPECT_EQ(Encoder::timeline({{code("..."), code("---"), code("...")}}, timing).marks,
              Encoder::timeline(u"SOS", timing).marks);
    // A code that the table does know is mapped back to its glyph, even though no text was given.
    EXPECT_EQ(Encoder::timeline({{code("...-.-")}}, timing).glyphs[0].glyph,
              MorseGlyph::prosign(Prosign::sk));
}

TEST(Encoder, UnusableSpeedGivesTheEmptyTimeline) {
    for (const double wpm : {0.0, -20.0, notANumber, infinity}) {
        // Returning an empty timeline keeps the non-finite durations of such speeds out of the
        // marks.
        EXPECT_EQ(Encoder::timeline(u"PARIS", MorseTiming(wpm)), MorseTimeline{}) << wpm;
        EXPECT_EQ(Encoder::timeline({{code(".-")}}, MorseTiming(wpm)), MorseTimeline{}) << wpm;
    }
}

TEST(Encoder, LongTextHasOrderedMarks) {
    QString text;
    for (int i = 0; i < 200; ++i) {
        text += QStringLiteral("the quick brown fox <SK> 0123456789 ?! ");
    }
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(25, 12));
    ASSERT_FALSE(timeline.marks.empty());
    for (std::size_t i = 1; i < timeline.marks.size(); ++i) {
        // The comparison is strict because a gap separates neighbouring marks, and the long text
        // checks that this holds far from the start.
        ASSERT_GT(timeline.marks[i].start, timeline.marks[i - 1].end());
    }
    // The text ends in a space, yet the duration stops at the last mark because no gap follows it.
    EXPECT_DOUBLE_EQ(timeline.duration, timeline.marks.back().end());
}
