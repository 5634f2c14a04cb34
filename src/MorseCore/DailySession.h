#pragma once

#include "MorseCore/AnyGenerator.h"
#include "MorseCore/Course.h"
#include "MorseCore/Day.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/MorseGlyph.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrune {

// The daily review: five minutes of keying glyphs from the Leitner boxes. Every glyph of the
// day's set is asked twice, in two shuffled passes, before the session falls back to drawing
// weighted towards the lower boxes. Keeps a tally per glyph from which the learning record moves
// the glyphs between boxes. Holds no clock: the run passes the elapsed time. A plain value; one
// owner at a time.
class DailySession {
public:
    // Seconds after which no new item is handed out.
    static constexpr double length = 300;
    // Glyphs per item, repeating: three singles, then a pair.
    static constexpr std::array<int, 4> cycle{1, 1, 1, 2};

    // Limits the daily set is chosen with.
    static constexpr int setLimit = 8;
    static constexpr int setMinimum = 4;

    // Per glyph, as the learning record applies it when the run is settled.
    using Tally = std::unordered_map<MorseGlyph, ReviewTally>;

    template <WordGenerator Generator>
    DailySession(const LearnProgress& progress, const Course& course, Day today, Generator random,
                 const std::vector<MorseGlyph>& priority)
        : DailySession(progress, course, today, AnyGenerator(std::move(random)), priority) {}
    DailySession(const LearnProgress& progress, const Course& course, Day today,
                 AnyGenerator random, const std::vector<MorseGlyph>& priority);

    const std::vector<MorseGlyph>& set() const { return m_set; }
    const Tally& tally() const { return m_tally; }
    const std::vector<double>& weights() const { return m_weights; }
    int turn() const { return m_turn; }
    const std::optional<LearnItem>& current() const { return m_current; }
    const std::vector<MorseGlyph>& owed() const { return m_owed; }

    // The next item, or none once `length` seconds have passed (or the time is not a number) or
    // the set is empty; then nothing changes.
    std::optional<LearnItem> nextItem(double elapsed);

    // Judges the outstanding item and tallies it; an item without attempts (skipped, or an
    // answer that does not fit) counts a miss for each of its glyphs and records nothing.
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);

private:
    std::vector<MorseGlyph> m_set;
    Tally m_tally;
    std::vector<double> m_weights;
    AnyGenerator m_random;
    int m_turn = 0;
    std::optional<LearnItem> m_current;
    std::vector<MorseGlyph> m_owed;
};

} // namespace kestrune
