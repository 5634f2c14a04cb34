#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"

#include <optional>
#include <utility>
#include <vector>

namespace kestrune {

// What one call of the decoder reports, in the order it is to be handled.
struct DecoderEvent {
    enum class Kind { symbol, glyph, unknown, wordGap };

    Kind kind = Kind::wordGap;
    MorseSymbol symbol = MorseSymbol::dit; // symbol
    std::optional<MorseGlyph> glyph;       // glyph
    double start = 0;                      // glyph: start of the first press
    double end = 0;                        // glyph: the last release
    MorseCode code;                        // unknown

    static DecoderEvent makeSymbol(MorseSymbol symbol) {
        return {Kind::symbol, symbol, std::nullopt, 0, 0, {}};
    }
    static DecoderEvent makeGlyph(MorseGlyph glyph, double start, double end) {
        return {Kind::glyph, MorseSymbol::dit, std::move(glyph), start, end, {}};
    }
    static DecoderEvent makeUnknown(MorseCode code) {
        return {Kind::unknown, MorseSymbol::dit, std::nullopt, 0, 0, std::move(code)};
    }
    static DecoderEvent makeWordGap() { return {}; }

    friend bool operator==(const DecoderEvent&, const DecoderEvent&) = default;
};

// A closed letter as graders and listeners receive it.
struct TimedLetter {
    MorseCode code;
    std::optional<MorseGlyph> glyph;
    std::vector<TimedMark> presses;
    double unit = 0;
    bool heldByPatience = false;

    friend bool operator==(const TimedLetter&, const TimedLetter&) = default;
};

// The code a learner is expected to key next, and how many seconds of silence the decoder may
// wait for it while the open letter is still on its way there.
struct Expectation {
    MorseCode code;
    double patience = 0;

    friend bool operator==(const Expectation&, const Expectation&) = default;
};

// Turns the presses and releases of one hand key into dits, dahs, letters and word gaps,
// adapting to the hand. A plain value with no clock: the owner passes the time of every call,
// on one monotonic clock, never going backwards. One thread at a time.
class StraightKeyDecoder {
public:
    static constexpr double bounceLimit = 0.008;
    static constexpr double holdLimit = 3.0;
    static constexpr double letterGapUnits = 2.0;
    static constexpr double wordGapUnits = 5.0;
    static constexpr double wordGapOverLetterGap = 1.5;
    static constexpr double firstLetterGap = 1.0;
    static constexpr double errorUniformity = 2.0;
    static constexpr double errorGapUnits = 1.5;
    static constexpr double learnerUnit = 0.15;
    static constexpr double calibratedSeedFactor = 0.8;
    static constexpr double gapTeachesUnder = 1.5;
    static constexpr double gapWeight = 0.2;
    static constexpr int rejudgedLetters = 2;
    // Until a press has been judged a dah since seeding, the dah estimate is the seed's guess:
    // presses are judged against a dah of at most this many dits, so that a hand faster than the
    // guess is not held to a dah it never keyed.
    static constexpr double untaughtDahUnits = 3.0;
    // Until then, this many consecutive teaching presses and gaps, each shorter than the dit
    // estimate divided by `fastRunRatio`, move the dit estimate to their mean at once: a hand
    // more than twice as fast as the guess would otherwise lose its first letters to merging
    // while 0.3 steps bring the estimate down. A hand about twice as fast takes the usual steps;
    // re-judging its first letters is enough there.
    static constexpr int fastRunLength = 2;
    static constexpr double fastRunRatio = 2.1;

    static constexpr double minDit = 0.03;
    static constexpr double maxDit = 0.4;
    static constexpr double minSeed = 0.05;
    static constexpr double maxSeed = 0.3;
    static constexpr double pressWeight = 0.3;
    static constexpr double dahTeachesDit = 0.1;
    static constexpr double minDahOverDit = 2.0;
    static constexpr double maxDahOverDit = 5.0;
    static constexpr double letterGapPercentile = 0.3;
    static constexpr std::size_t maxLetterGaps = 8;
    static constexpr double defaultStaleFactor = 1.3;

    // The seed is clamped to 0.03...0.4 s; a seed that is not a number falls back to
    // `learnerUnit`.
    explicit StraightKeyDecoder(double initialUnit, double staleLetterGap = defaultStaleFactor);

    // `learnerUnit` for none (or a value that is not a finite positive number); else 0.8 of the
    // calibrated dit, clamped to 0.05...0.3.
    static double seedUnit(std::optional<double> calibrated);

    // Times that are not finite are ignored: the call returns nothing and changes nothing.
    std::vector<DecoderEvent> press(double time);
    std::vector<DecoderEvent> release(double time);
    std::vector<DecoderEvent> tick(double time);
    // Closes the open letter at once when the key is up.
    std::vector<DecoderEvent> endLetter();
    // Drops the open letter with no event and no word gap after it.
    void discardLetter();
    // Restarts the estimates from a new dit; the open letter is kept.
    void reseed(double unit);

    bool letterPending() const { return m_pressStart.has_value() || !m_current.empty(); }
    // The earliest time at which tick() reports the word gap after the last letter, while one is
    // pending with the key up and no letter open; none otherwise. An owner that ticks only while
    // something moves keeps one tick for this moment.
    std::optional<double> wordGapDue() const;

    const std::optional<Expectation>& expected() const { return m_expected; }
    void setExpected(std::optional<Expectation> expected) { m_expected = std::move(expected); }

    const std::optional<TimedLetter>& lastLetter() const { return m_lastLetter; }
    double ditEstimate() const { return m_ditEstimate; }
    // As taught; until a press is judged a dah, presses are judged against at most
    // `untaughtDahUnits` dits.
    double dahEstimate() const { return m_dahEstimate; }
    double staleFactor() const { return m_staleFactor; }
    const MorseCode& current() const { return m_current; }
    bool heldByPatience() const { return m_heldByPatience; }

    // The 30th percentile of the recent letter gaps recorded at a dit no more than
    // `staleFactor` times the current one; `firstLetterGap` while there are none.
    double letterGapEstimate() const;
    // Two estimated dits, or the expectation's patience while the open letter is on its way to
    // the expected code and the patience is the longer.
    double letterGapThreshold() const;
    double wordGapThreshold() const;

private:
    struct RecordedGap {
        double gap;
        double dit;
    };
    struct Range {
        double lower;
        double upper;
        void widen(double value) {
            lower = std::min(lower, value);
            upper = std::max(upper, value);
        }
    };

    static double clampDit(double unit);
    void keepDahInRange();
    void learnFromGap(double gap);
    double judgingDah() const;
    bool joinsFastRun(double sample);
    MorseSymbol judgeAndAdapt(double duration);
    bool acceptsError() const;
    DecoderEvent closeLetter();

    std::optional<Expectation> m_expected;
    double m_ditEstimate;
    double m_dahEstimate;
    MorseCode m_current;
    std::optional<TimedLetter> m_lastLetter;
    std::optional<double> m_pressStart;
    std::optional<double> m_lastRelease;
    double m_letterStart = 0;
    double m_letterEnd = 0;
    bool m_wordGapPending = false;
    std::optional<Range> m_pressRange;
    std::optional<Range> m_gapRange;
    std::vector<RecordedGap> m_letterGaps;
    bool m_afterLetter = false;
    std::vector<double> m_letterPresses;
    std::vector<TimedMark> m_letterMarks;
    int m_lettersJudgedAgain = 0;
    bool m_heldByPatience = false;
    double m_staleFactor;
    bool m_dahTaught = false;
    int m_fastRun = 0;
    double m_fastRunSum = 0;
};

} // namespace kestrune
