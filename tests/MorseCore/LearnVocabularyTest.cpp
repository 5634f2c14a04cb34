/*
 * Pins the texts that stand for lesson steps, drill contents, drill modes and attempt kinds, as
 * plain strings and as JSON. One template drives the round trips of all four enums, each with its
 * own text parser and JSON reader. The later tests cover what must be refused, the error a refusal
 * carries, the order of the step and content lists, and equality of a focus.
 */
#include "MorseCore/LearnVocabulary.h"

#include "Support/LearnPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrune;

namespace {

template <typename Value>
struct RawCase {
    Value value;
    const char* raw;
};

// Every case reads back from its raw value and from JSON; the table lists each case once.
template <typename Value, typename Parse, typename Read>
void expectRoundTrips(const std::vector<RawCase<Value>>& cases, Parse parse, Read read) {
    // Both directions are compared with the literal text, so a writer and a parser that share the
    // same wrong spelling cannot cancel each other out.
    for (const auto& entry : cases) {
        const QString raw = QString::fromLatin1(entry.raw);
        EXPECT_EQ(rawValue(entry.value), raw);
        // An empty result compares unequal to any value, so a refused text fails the expectation
        // without being unwrapped.
        EXPECT_EQ(parse(raw), entry.value) << entry.raw;
        EXPECT_EQ(toJson(entry.value), nlohmann::json(entry.raw));
        const nlohmann::json json = entry.raw;
        EXPECT_EQ(read(JsonReader(json)), entry.value) << entry.raw;
    }
}

TEST(LearnVocabulary, RawValuesRoundTrip) {
    // The enum is named explicitly because a nested brace list gives the compiler nothing to
    // deduce Value from.
    expectRoundTrips<LessonStep>({{LessonStep::meet, "meet"},
                                  {LessonStep::listen, "listen"},
                                  {LessonStep::send, "send"},
                                  {LessonStep::words, "words"}},
                                 lessonStep, lessonStepFromJson);
    expectRoundTrips<DrillContent>({{DrillContent::single, "single"},
                                    {DrillContent::letters, "letters"},
                                    {DrillContent::words, "words"},
                                    {DrillContent::callsigns, "callsigns"},
                                    {DrillContent::sentences, "sentences"}},
                                   drillContent, drillContentFromJson);
    expectRoundTrips<DrillMode>(
        {{DrillMode::listening, "listening"}, {DrillMode::sending, "sending"}}, drillMode,
        drillModeFromJson);
    expectRoundTrips<AttemptKind>({{AttemptKind::listen, "listen"}, {AttemptKind::send, "send"}},
                                  attemptKind, attemptKindFromJson);
}

TEST(LearnVocabulary, OtherTextsAreNoCase) {
    for (const char16_t* raw : {u"Meet", u"MEET", u" meet", u"meet ", u"", u"listening", u"step"}) {
        EXPECT_EQ(lessonStep(QString::fromUtf16(raw)), std::nullopt);
    }
    for (const char16_t* raw : {u"Single", u"callsign", u"sentence", u"word", u""}) {
        EXPECT_EQ(drillContent(QString::fromUtf16(raw)), std::nullopt);
    }
    // Drill modes end in "ing" and attempt kinds do not. Each parser must refuse the other's
    // spelling, here "listen" and "send", below "listening" and "sending".
    for (const char16_t* raw : {u"listen", u"send", u"Sending", u""}) {
        EXPECT_EQ(drillMode(QString::fromUtf16(raw)), std::nullopt);
    }
    for (const char16_t* raw : {u"listening", u"sending", u"meet", u"Send", u""}) {
        EXPECT_EQ(attemptKind(QString::fromUtf16(raw)), std::nullopt);
    }
}

TEST(LearnVocabulary, ListsKeepTheirOrder) {
    EXPECT_EQ(std::vector<LessonStep>(allLessonSteps.begin(), allLessonSteps.end()),
              (std::vector<LessonStep>{LessonStep::meet, LessonStep::listen, LessonStep::send,
                                       LessonStep::words}));
    // The lesson order leaves out listen, although listen is a valid step with its own text. A new
    // step therefore needs a decision for each list.
    EXPECT_EQ(std::vector<LessonStep>(lessonOrder.begin(), lessonOrder.end()),
              (std::vector<LessonStep>{LessonStep::meet, LessonStep::send, LessonStep::words}));
    EXPECT_EQ(
        std::vector<DrillContent>(allDrillContents.begin(), allDrillContents.end()),
        (std::vector<DrillContent>{DrillContent::single, DrillContent::letters, DrillContent::words,
                                   DrillContent::callsigns, DrillContent::sentences}));
}

TEST(LearnVocabulary, JsonRejectsUnknownTextsAndOtherKinds) {
    const nlohmann::json unknown = "Meet";
    // The path given to the reader must come back unchanged in the error, so that a bad entry can
    // be found in a larger document.
    const auto step = lessonStepFromJson(JsonReader(unknown, "lessons.4.steps.1"));
    ASSERT_FALSE(step.has_value());
    EXPECT_EQ(step.error(), (DecodeError{"lessons.4.steps.1",
                                         "Cannot initialize LessonStep from invalid String value "
                                         "Meet"}));

    const nlohmann::json kind = "sending";
    const auto attempt = attemptKindFromJson(JsonReader(kind, "characters.E.attempts.0.kind"));
    ASSERT_FALSE(attempt.has_value());
    EXPECT_EQ(attempt.error().message, "Cannot initialize Kind from invalid String value sending");

    // For a number, a null or an array the decoder hands on the reader's own string error instead
    // of wording a second one.
    for (const nlohmann::json& wrong :
         {nlohmann::json(3), nlohmann::json(nullptr), nlohmann::json::array({"meet"})}) {
        const JsonReader reader(wrong, "mode");
        const auto mode = drillModeFromJson(reader);
        ASSERT_FALSE(mode.has_value());
        EXPECT_EQ(mode.error(), reader.string().error()) << wrong.dump();
    }
}

TEST(LearnVocabulary, FocusComparesChapterAndGlyphsInOrder) {
    const MorseGlyph b = MorseGlyph::character(QStringLiteral("B"));
    const MorseGlyph k = MorseGlyph::character(QStringLiteral("K"));
    // Each inequality below changes one thing: the glyph order, then the chapter, then the number
    // of glyphs.
    const Focus focus{11, {b, k}};
    EXPECT_EQ(focus, (Focus{11, {b, k}}));
    EXPECT_NE(focus, (Focus{11, {k, b}}));
    EXPECT_NE(focus, (Focus{12, {b, k}}));
    EXPECT_NE(focus, (Focus{11, {b}}));
}

} // namespace
