/*
 * Derives the Learn tab's cards, tiles, drill choices and review count from the learning record
 * and the course, without changing either. Chapters are walked through a list sorted by number, so
 * the order in which the course stores them does not matter. Statistics are looked up by a glyph's
 * key, and an entry there is what makes a glyph count as met. The met glyphs are then the input
 * for the drill choices and the daily count.
 */
#include "MorseApp/Learn/LearnModels.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseCore/DailySession.h"
#include "MorseCore/DrillSession.h"
#include "MorseCore/Leitner.h"
#include "MorseCore/MorseTable.h"

#include <QStringList>

#include <algorithm>

namespace kestrune {

namespace {

// The pointers lead into the course's own chapters, so the course must outlive the list and its
// chapters must not move meanwhile. Chapters with equal numbers keep their stored order.
std::vector<const Chapter*> byNumber(const Course& course) {
    std::vector<const Chapter*> chapters;
    chapters.reserve(course.chapters.size());
    for (const Chapter& chapter : course.chapters) {
        chapters.push_back(&chapter);
    }
    std::ranges::stable_sort(chapters, {}, &Chapter::number);
    return chapters;
}

// An entry for the lesson is not enough: it may exist with no completion set.
bool completed(const LearnProgress& progress, int chapter) {
    const auto found = progress.lessons.find(chapter);
    return found != progress.lessons.end() && found->second.completed.has_value();
}

} // namespace

GlyphFace LearnModels::face(const MorseGlyph& glyph) {
    return {Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})};
}

std::vector<GlyphFace> LearnModels::faces(const std::vector<MorseGlyph>& glyphs) {
    std::vector<GlyphFace> result;
    result.reserve(glyphs.size());
    for (const MorseGlyph& glyph : glyphs) {
        result.push_back(face(glyph));
    }
    return result;
}

CourseModel LearnModels::course(const LearnProgress& progress, const Course& course) {
    // The order of the tests below decides the card: the suggested chapter shows as current even
    // if it was completed before, and a completed one shows as done without asking whether it is
    // unlocked.
    const int suggested = progress.suggestedChapter(course);
    CourseModel model;
    for (const Chapter* chapter : byNumber(course)) {
        const int n = chapter->number;
        ChapterState state;
        if (n == suggested) {
            state = ChapterState::current();
        } else if (completed(progress, n)) {
            state = ChapterState::done();
        } else if (progress.isUnlocked(n, course)) {
            // A locked chapter names one obstacle at a time, the unfinished chapter before it
            // first. With chapter 4 unfinished, chapter 5 says "Finish chapter 4 to open this
            // chapter."; the glyphs still needed are listed only once 4 is completed. The test for
            // 2 spares the first chapter, which has none before it.
            state = ChapterState::open();
        } else if (n >= 2 && !completed(progress, n - 1)) {
            state =
                ChapterState::locked(QStringLiteral("Finish chapter ") + QString::number(n - 1) +
                                     QStringLiteral(" to open this chapter."));
        } else {
            QStringList labels;
            for (const MorseGlyph& glyph : progress.needs(n, course)) {
                labels.append(Course::label(glyph));
            }
            state =
                ChapterState::locked(QStringLiteral("Key ") + Copy::Course::few(labels) +
                                     QStringLiteral(" right in Practice to open this chapter."));
        }
        model.chapters.push_back({n, faces(chapter->newGlyphs), std::move(state)});
    }
    if (progress.courseDone(course)) {
        model.suggestion = QStringLiteral("You know every letter. Try copying by ear.");
    }
    return model;
}

ProgressModel LearnModels::heatMap(const LearnProgress& progress, const Course& course) {
    // Takes the highest number rather than the last chapter stored, so that known covers the
    // course whatever its order; a course without chapters leaves 0.
    int last = 0;
    for (const Chapter& chapter : course.chapters) {
        last = std::max(last, chapter.number);
    }
    ProgressModel model;
    for (const MorseGlyph& glyph : course.known(last)) {
        HeatTile tile;
        tile.face = face(glyph);
        const auto found = progress.characters.find(glyph.key());
        // A glyph without an entry still gets its tile, with the face set and the statistics left
        // at their defaults.
        if (found != progress.characters.end()) {
            const CharacterStats& stats = found->second;
            tile.introduced = true;
            tile.accuracy = stats.accuracy();
            tile.attempts = stats.keyed();
            tile.listenSeconds = stats.listenSeconds();
            tile.sendWPM = stats.sendWPM();
        }
        model.tiles.push_back(std::move(tile));
    }
    model.currentWPM = progress.currentWPM();
    model.daysPractised = progress.daysPractised();
    return model;
}

std::vector<MorseGlyph> LearnModels::metGlyphs(const LearnProgress& progress,
                                               const Course& course) {
    std::vector<MorseGlyph> met;
    for (const Chapter* chapter : byNumber(course)) {
        for (const MorseGlyph& glyph : chapter->newGlyphs) {
            // Being in the record is enough, however poor the accuracy.
            if (progress.characters.contains(glyph.key())) {
                met.push_back(glyph);
            }
        }
    }
    return met;
}

std::map<DrillContent, bool> LearnModels::available(const std::vector<MorseGlyph>& met,
                                                    const Course& course) {
    std::map<DrillContent, bool> result;
    for (const DrillContent content : allDrillContents) {
        // Unavailable contents are stored as false, so a lookup finds an entry for each content in
        // allDrillContents.
        result[content] = DrillSession::available(content, met, course);
    }
    return result;
}

// Builds the actual set and counts it, so the number follows the limit and minimum in
// DailySession. The focus glyphs go in as priority, or an empty list when there is no focus.
int LearnModels::dailyCount(const LearnProgress& progress, const std::vector<MorseGlyph>& met,
                            const Course& course, Day today) {
    const auto focus = progress.focus(course);
    const std::vector<MorseGlyph> priority = focus ? focus->glyphs : std::vector<MorseGlyph>{};
    return static_cast<int>(Leitner::dailySet(progress, met, today, DailySession::setLimit,
                                              DailySession::setMinimum, priority)
                                .size());
}

std::vector<GlyphFace> LearnModels::prosigns(const std::vector<MorseGlyph>& known) {
    std::vector<GlyphFace> result;
    for (const MorseGlyph& glyph : known) {
        // "SK" has size 2 and is kept, "K" has size 1 and is not.
        if (Course::label(glyph).size() > 1) {
            result.push_back(face(glyph));
        }
    }
    return result;
}

} // namespace kestrune
