/*
 * Calls the LearnModels functions directly, with no controller, store or clock in between. Each
 * test makes a LearnProgress, empty, through metRecord or by recording attempts on it, passes it
 * on with a course and compares the returned model. Almost all use the standard course; one builds
 * a small course to reach a case of its own. Glyphs are introduced before attempts are recorded
 * for them, and everything falls on one fixed day.
 */
#include "LearnModelJson.h"
#include "LearnRig.h"
#include "MorseApp/Learn/LearnModels.h"

#include <gtest/gtest.h>

#include <vector>

// The course map, heat map and chooser as they follow from the learning record alone.

namespace kestrune {
namespace {

using test::metRecord;

// The same day metRecord uses, so introductions, finished lessons and attempts share one date.
const Day march7 = Day::fromDate(2026, 3, 7);
const Course& standard = Course::standard();

// The key must name a known glyph, as the result is dereferenced without a check.
MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

// Adds the given number of correct sends at 12 WPM. Three per letter are enough in these tests to
// make it count as ready.
void keyRight(LearnProgress& record, const MorseGlyph& glyph, int times) {
    for (int k = 0; k < times; ++k) {
        record.record(glyph, AttemptKind::send, true, std::nullopt, 12.0, march7);
    }
}

TEST(LearnModels, AnEmptyRecordOffersChapterOneAndLocksTheRest) {
    const CourseModel course = LearnModels::course(LearnProgress{}, standard);
    ASSERT_EQ(course.chapters.size(), 20u);
    EXPECT_EQ(course.chapters[0], (ChapterCard{1,
                                               {{"E", {MorseSymbol::dit}},
                                                {"T", {MorseSymbol::dah}},
                                                {"A", {MorseSymbol::dit, MorseSymbol::dah}}},
                                               ChapterState::current()}));
    // A locked chapter names the one directly before it, so chapter 2 points to 1 and chapter 3 to
    // 2.
    EXPECT_EQ(course.chapters[1].state,
              ChapterState::locked(QStringLiteral("Finish chapter 1 to open this chapter.")));
    EXPECT_EQ(course.chapters[2].state,
              ChapterState::locked(QStringLiteral("Finish chapter 2 to open this chapter.")));
    EXPECT_EQ(course.suggestion, std::nullopt);
}

TEST(LearnModels, ADoneChapterWhoseLettersAreNotReadyStaysCurrent) {
    // The lesson of chapter 1 is complete, but no letter has been keyed in practice. That alone
    // keeps chapter 1 current, and the hint on chapter 2 changes from finishing the chapter to the
    // letters still needed.
    const CourseModel course = LearnModels::course(metRecord({"E", "T", "A"}, {1}), standard);
    EXPECT_EQ(course.chapters[0].state, ChapterState::current());
    EXPECT_EQ(course.chapters[1].state,
              ChapterState::locked(QStringLiteral("Key E T A right in Practice to open this "
                                                  "chapter.")));
    // Chapter 2 itself is unfinished, so chapter 3 keeps the plain form of the hint.
    EXPECT_EQ(course.chapters[2].state,
              ChapterState::locked(QStringLiteral("Finish chapter 2 to open this chapter.")));

    // Once they are ready chapter 2 is current and chapter 1 done.
    LearnProgress ready = metRecord({"E", "T", "A"}, {1});
    for (const char* key : {"E", "T", "A"}) {
        keyRight(ready, glyph(key), 3);
    }
    const CourseModel opened = LearnModels::course(ready, standard);
    EXPECT_EQ(opened.chapters[0].state, ChapterState::done());
    EXPECT_EQ(opened.chapters[1].state, ChapterState::current());
}

TEST(LearnModels, ALongListOfNeedsIsCutAfterSix) {
    // A hand-made course puts seven letters into chapter 1. Its lesson is marked complete and none
    // of them is keyed, so all seven are needed: six are named and 7 - 6 = 1 is left for "1 more".
    Course course;
    std::vector<MorseGlyph> seven;
    for (const char* key : {"E", "T", "A", "N", "I", "S", "O"}) {
        seven.push_back(glyph(key));
    }
    course.chapters.push_back({1, seven, {}});
    course.chapters.push_back({2, {glyph("H")}, {}});
    const CourseModel model = LearnModels::course(metRecord({}, {1}), course);
    EXPECT_EQ(model.chapters[1].state,
              ChapterState::locked(QStringLiteral(
                  "Key E T A N I S and 1 more right in Practice to open this chapter.")));
}

TEST(LearnModels, ALearnerWhoKnowsEveryLetterIsSentToCopyByEar) {
    LearnProgress record;
    for (const Chapter& chapter : standard.chapters) {
        for (const MorseGlyph& g : chapter.newGlyphs) {
            record.introduce(g, march7);
            keyRight(record, g, 3);
        }
        // Completion is recorded per step, so a chapter needs each step of the lesson order
        // marked.
        for (const LessonStep step : lessonOrder) {
            record.complete(step, chapter.number, march7);
        }
    }
    const CourseModel course = LearnModels::course(record, standard);
    EXPECT_EQ(course.suggestion, "You know every letter. Try copying by ear.");
    // With no chapter after it, the last one stays current even when finished, while the first
    // counts as done.
    EXPECT_EQ(course.chapters.back().state, ChapterState::current());
    EXPECT_EQ(course.chapters.front().state, ChapterState::done());
}

TEST(LearnModels, TheHeatMapHasATileForEveryGlyphOfTheCourse) {
    LearnProgress record = metRecord({"E"});
    // One right send out of two gives the 0.5 below, with a count of 2. The listen attempt stays
    // out of both and supplies only the 0.8. The speed of 13 lies midway between 12 and 14, so the
    // wrong send counts towards it too.
    record.record(glyph("E"), AttemptKind::send, true, std::nullopt, 12.0, march7);
    record.record(glyph("E"), AttemptKind::send, false, std::nullopt, 14.0, march7);
    record.record(glyph("E"), AttemptKind::listen, true, 0.8, std::nullopt, march7);
    const ProgressModel model = LearnModels::heatMap(record, standard);
    ASSERT_EQ(model.tiles.size(), 46u);
    EXPECT_EQ(model.tiles[0], (HeatTile{{"E", {MorseSymbol::dit}}, true, 0.5, 2, 0.8, 13.0}));
    // A glyph not yet met still has its tile, with a zero count and empty values in place of zero
    // scores.
    EXPECT_EQ(model.tiles[1], (HeatTile{{"T", {MorseSymbol::dah}}, false, {}, 0, {}, {}}));
    EXPECT_EQ(model.tiles.back().face.label, "HH");
    // E is the only letter sent, so the overall speed equals that of its tile.
    EXPECT_EQ(model.currentWPM, 13.0);
    // Three attempts on one date make a single day of practice.
    EXPECT_EQ(model.daysPractised, 1);
}

TEST(LearnModels, MetGlyphsDecideTheDrillsAndTheDailyCount) {
    const auto none = LearnModels::metGlyphs(LearnProgress{}, standard);
    EXPECT_TRUE(none.empty());
    // Without a met glyph no kind of content may be offered.
    for (const auto& [content, available] : LearnModels::available(none, standard)) {
        EXPECT_FALSE(available);
    }
    EXPECT_EQ(LearnModels::dailyCount(LearnProgress{}, none, standard, march7), 0);

    // In course order, whatever order they were met in.
    const LearnProgress record = metRecord({"N", "A", "E"});
    const auto met = LearnModels::metGlyphs(record, standard);
    EXPECT_EQ(met, (std::vector<MorseGlyph>{glyph("E"), glyph("A"), glyph("N")}));
    // Three met glyphs give a daily count of 3, against 0 for the empty record above.
    EXPECT_EQ(LearnModels::dailyCount(record, met, standard, march7), 3);
}

TEST(LearnModels, TheAnswerFieldOffersTheLabelsOfMoreThanOneLetter) {
    // Up to chapter 19 the course has two such labels, AR for "+" and BT for "="; chapter 20 adds
    // SK and HH, and up to chapter 18 there are none.
    EXPECT_EQ(
        LearnModels::prosigns(standard.known(19)),
        (std::vector<GlyphFace>{LearnModels::face(glyph("+")), LearnModels::face(glyph("="))}));
    // Compared as text, which checks label and code together.
    EXPECT_EQ(test::faces(LearnModels::prosigns(standard.known(20))),
              (nlohmann::json{"AR .-.-.", "BT -...-", "SK ...-.-", "HH ........"}));
    EXPECT_TRUE(LearnModels::prosigns(standard.known(18)).empty());
}

} // namespace
} // namespace kestrune
