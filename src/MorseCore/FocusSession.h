#pragma once

#include "MorseCore/AnyGenerator.h"
#include "MorseCore/Course.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"

#include <optional>
#include <vector>

namespace kestrune {

struct LearnProgress;

// Practice of the few glyphs that hold the learner back from the next chapter, mixed with other
// known glyphs. Never ends by itself. A plain value whose generator travels with it; one owner at
// a time.
class FocusSession {
public:
    // The chance that a glyph is one of the focused ones while there are others.
    static constexpr double focusShare = 0.6;

    template <WordGenerator Generator>
    FocusSession(Focus focus, const std::vector<MorseGlyph>& known, const Course& course,
                 Generator random)
        : FocusSession(std::move(focus), known, course, AnyGenerator(std::move(random))) {}
    FocusSession(Focus focus, const std::vector<MorseGlyph>& known, const Course& course,
                 AnyGenerator random);

    const Focus& focus() const { return m_focus; }
    const std::vector<MorseGlyph>& focused() const { return m_focused; }
    const std::vector<MorseGlyph>& others() const { return m_others; }
    int turn() const { return m_turn; }
    const std::optional<LearnItem>& current() const { return m_current; }

    // Whether the chapter the focus serves is open now.
    bool opened(const LearnProgress& progress, const Course& course) const;

    // A sending item of one or two glyphs in the daily rhythm; none without focused glyphs.
    std::optional<LearnItem> nextItem();
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);

private:
    Focus m_focus;
    std::vector<MorseGlyph> m_focused;
    std::vector<MorseGlyph> m_others;
    AnyGenerator m_random;
    int m_turn = 0;
    std::optional<LearnItem> m_current;
};

} // namespace kestrune
