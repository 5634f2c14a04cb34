#pragma once

#include "MorseCore/AnyGenerator.h"
#include "MorseCore/Course.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kestrune {

// Lets a session's planning draw from a caller's generator in place, advancing it.
template <typename Generator>
struct GeneratorReference {
    Generator* generator = nullptr;
    std::uint64_t next() { return generator->next(); }
};

// One chapter's lesson: meet each new glyph, key single glyphs drawn towards the new ones, then
// key a few words that cover them. Every item is planned up front; a wrong planned answer comes
// back once at the end of its step, at most `comeBackLimit` times a step. Steps already done are
// skipped, so a lesson can be resumed. A plain value; one owner at a time.
class LessonSession {
public:
    static constexpr int meetPlays = 1;
    static constexpr int sendItems = 5;
    static constexpr int sendWords = 3;
    static constexpr double newWeight = 0.5;
    static constexpr int comeBackLimit = 2;

    struct Tally {
        int correct = 0;
        int total = 0;

        friend bool operator==(const Tally&, const Tally&) = default;
    };

    struct Position {
        int done = 0;
        int total = 0;

        friend bool operator==(const Position&, const Position&) = default;
    };

    // Plans with the session's own copy of `random`; the caller's generator does not move.
    template <WordGenerator Generator>
    LessonSession(Chapter chapter, const Course& course, Generator random,
                  std::set<LessonStep> resumingAfter)
        : LessonSession(std::move(chapter), course, AnyGenerator(std::move(random)),
                        std::move(resumingAfter)) {}
    LessonSession(Chapter chapter, const Course& course, AnyGenerator random,
                  std::set<LessonStep> resumingAfter);

    const Chapter& chapter() const { return m_chapter; }
    LessonStep step() const { return m_step; }
    bool isFinished() const { return m_isFinished; }
    const std::set<LessonStep>& stepsDone() const { return m_stepsDone; }
    const std::map<LessonStep, Tally>& tally() const { return m_tally; }

    // None once finished.
    std::optional<LearnItem> item() const;
    // The current item's place in the current step's queue, come-backs included.
    Position position() const;
    // The planned items of a step; none for a step without a plan.
    std::vector<LearnItem> items(LessonStep step) const;

    // Judges the current item against the answer, moves on and gives the attempts to record.
    // Nothing once finished.
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);

    // `count` glyphs of `known`, half of the draws going to the new ones, each new glyph that is
    // known placed at least once where that can be done without losing another new glyph.
    template <typename Generator>
    static std::vector<MorseGlyph> draw(int count, const std::vector<MorseGlyph>& known,
                                        const std::vector<MorseGlyph>& newGlyphs,
                                        Generator& random) {
        AnyGenerator reference(GeneratorReference<Generator>{&random});
        return drawWith(count, known, newGlyphs, reference);
    }

    // At most `sendWords` sendable words, preferring the chapter's own that cover its new
    // glyphs, then its others, then earlier chapters' words.
    template <typename Generator>
    static std::vector<LearnItem> words(const Chapter& chapter, const Course& course,
                                        const GlyphSet& known, Generator& random) {
        AnyGenerator reference(GeneratorReference<Generator>{&random});
        return wordsWith(chapter, course, known, reference);
    }

    friend bool operator==(const LessonSession&, const LessonSession&) = default;

private:
    static std::vector<MorseGlyph> weightedDraw(int count, const std::vector<MorseGlyph>& known,
                                                const std::vector<MorseGlyph>& newGlyphs,
                                                AnyGenerator& random);
    static std::vector<MorseGlyph> drawWith(int count, const std::vector<MorseGlyph>& known,
                                            const std::vector<MorseGlyph>& newGlyphs,
                                            AnyGenerator& random);
    static std::vector<LearnItem> wordsWith(const Chapter& chapter, const Course& course,
                                            const GlyphSet& known, AnyGenerator& random);

    // Moves to the first step after `after` (from the start when none) that is neither done nor
    // empty, marking empty ones done; finishes when there is none.
    void start(std::optional<LessonStep> after);
    int plannedCount(LessonStep step) const;

    Chapter m_chapter;
    LessonStep m_step = LessonStep::meet;
    bool m_isFinished = false;
    std::set<LessonStep> m_stepsDone;
    std::map<LessonStep, Tally> m_tally;
    std::map<LessonStep, std::vector<LearnItem>> m_planned;
    std::vector<LearnItem> m_queue;
    int m_index = 0;
    int m_comeBacks = 0;
};

} // namespace kestrune
