/*
 * Decodes one key by keeping running estimates of its dit and dah in seconds. A release judges the
 * press, adapts the estimates and extends the open letter. A tick measures the silence since the
 * last release against thresholds drawn from those estimates, closing the letter first and
 * reporting the word gap after it. A press runs the same check before it takes hold, so a late
 * tick loses no boundary, and it records the gap between letters from which the word threshold is
 * drawn.
 */
#include "MorseCore/StraightKeyDecoder.h"

#include "MorseCore/MorseTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrune {

StraightKeyDecoder::StraightKeyDecoder(double initialUnit, double staleLetterGap)
    : m_ditEstimate(clampDit(initialUnit))
    , m_dahEstimate(3 * m_ditEstimate)
    , m_staleFactor(staleLetterGap) {
    // The spare slot is for press(), which appends a gap before it drops the oldest.
    m_letterGaps.reserve(maxLetterGaps + 1);
}

double StraightKeyDecoder::clampDit(double unit) {
    if (std::isnan(unit)) {
        return learnerUnit;
    }
    return std::clamp(unit, minDit, maxDit);
}

double StraightKeyDecoder::seedUnit(std::optional<double> calibrated) {
    if (!calibrated || !std::isfinite(*calibrated) || *calibrated <= 0) {
        return learnerUnit;
    }
    // A calibrated dit of 0.2 s seeds 0.16, while one of 0.05 s gives 0.04 and is raised to 0.05.
    return std::clamp(*calibrated * calibratedSeedFactor, minSeed, maxSeed);
}

void StraightKeyDecoder::keepDahInRange() {
    m_dahEstimate =
        std::clamp(m_dahEstimate, minDahOverDit * m_ditEstimate, maxDahOverDit * m_ditEstimate);
}

double StraightKeyDecoder::judgingDah() const {
    // If dits pull the estimate from 0.15 to 0.1, the seeded dah stays at 0.45, yet presses are
    // judged against 0.3 until a dah has been keyed.
    return m_dahTaught ? m_dahEstimate : std::min(m_dahEstimate, untaughtDahUnits * m_ditEstimate);
}

bool StraightKeyDecoder::joinsFastRun(double sample) {
    // At a dit of 0.15 a press of 0.05 counts, as 0.05 × 2.1 = 0.105. It returns false, so the
    // caller still takes its weighted step, to 0.12. A second 0.05 is again short enough, and the
    // estimate jumps to the mean, 0.05. True tells the caller to skip its own step.
    if (m_dahTaught || sample * fastRunRatio >= m_ditEstimate) {
        m_fastRun = 0;
        m_fastRunSum = 0;
        return false;
    }
    ++m_fastRun;
    m_fastRunSum += sample;
    if (m_fastRun < fastRunLength) {
        return false;
    }
    // Two samples, not one: a single short gap of a jittery hand keyed at the seed's speed must
    // not throw the estimate away.
    m_ditEstimate = clampDit(m_fastRunSum / m_fastRun);
    m_fastRun = 0;
    m_fastRunSum = 0;
    return true;
}

void StraightKeyDecoder::learnFromGap(double gap) {
    // Longer silences are pauses within a letter, perhaps one held open by patience, and would
    // inflate the dit estimate.
    if (gap < bounceLimit || gap >= gapTeachesUnder * m_ditEstimate) {
        return;
    }
    if (!joinsFastRun(gap)) {
        m_ditEstimate = clampDit(m_ditEstimate + gapWeight * (gap - m_ditEstimate));
    }
    keepDahInRange();
}

MorseSymbol StraightKeyDecoder::judgeAndAdapt(double d) {
    // A press this long counts as a dah but teaches nothing, so a key held down cannot drag the
    // estimates along.
    if (d >= holdLimit) {
        return MorseSymbol::dah;
    }
    const double dahBefore = judgingDah();
    // The boundary is the geometric mean: a dit of 0.1 and a dah of 0.3 put it near 0.173, so 0.17
    // is a dit and 0.18 a dah.
    const bool dah = d >= std::sqrt(m_ditEstimate * dahBefore);
    if (dah) {
        // The first dah corrects the dah it was judged against, not the seed's guess.
        m_dahEstimate = dahBefore + pressWeight * (d - dahBefore);
        // A third of the dah serves as a weak dit sample: a dah of 0.36 moves a dit of 0.1 to
        // 0.102.
        m_ditEstimate += dahTeachesDit * (d / 3 - m_ditEstimate);
        m_dahTaught = true;
    } else if (!joinsFastRun(d)) {
        m_ditEstimate += pressWeight * (d - m_ditEstimate);
    }
    // The dit is clamped first because the dah's range is derived from it.
    m_ditEstimate = clampDit(m_ditEstimate);
    keepDahInRange();
    return dah ? MorseSymbol::dah : MorseSymbol::dit;
}

std::vector<DecoderEvent> StraightKeyDecoder::press(double t) {
    if (m_pressStart || !std::isfinite(t)) {
        return {};
    }
    // This must run before m_pressStart is set, since tick() reports nothing while the key is
    // down.
    std::vector<DecoderEvent> events = tick(t);
    if (!m_current.empty() && m_lastRelease) {
        if (t - *m_lastRelease >= letterGapUnits * m_ditEstimate) {
            // Long enough to have closed the letter: only the expectation kept it open.
            m_heldByPatience = true;
        }
    } else if (m_current.empty() && m_afterLetter && m_lastRelease) {
        // The dit is stored with the gap so that letterGapEstimate() can leave out gaps recorded
        // at a much slower speed.
        m_letterGaps.push_back({t - *m_lastRelease, m_ditEstimate});
        if (m_letterGaps.size() > maxLetterGaps) {
            m_letterGaps.erase(m_letterGaps.begin());
        }
    }
    m_afterLetter = false;
    m_pressStart = t;
    return events;
}

std::vector<DecoderEvent> StraightKeyDecoder::release(double t) {
    if (!m_pressStart || !std::isfinite(t)) {
        return {};
    }
    const double s = *m_pressStart;
    m_pressStart.reset();
    const double d = t - s;
    // A bounce leaves m_lastRelease alone, so the silence still counts from the last accepted
    // press.
    if (d < bounceLimit) {
        return {};
    }
    const bool letterOpen = !m_current.empty();
    if (letterOpen && m_lastRelease) {
        // The gap teaches first, so the press that ended it is judged with the updated dit.
        learnFromGap(s - *m_lastRelease);
    }
    const MorseSymbol element = judgeAndAdapt(d);
    if (!letterOpen) {
        m_letterStart = s;
        m_gapRange.reset();
        m_pressRange.reset();
        m_letterPresses.clear();
        m_letterMarks.clear();
        m_heldByPatience = false;
    } else if (m_lastRelease) {
        const double gap = s - *m_lastRelease;
        if (m_gapRange) {
            m_gapRange->widen(gap);
        } else {
            m_gapRange = Range{gap, gap};
        }
    }
    if (m_pressRange) {
        m_pressRange->widen(d);
    } else {
        m_pressRange = Range{d, d};
    }
    m_letterPresses.push_back(d);
    m_letterMarks.push_back({s, d});
    m_letterEnd = t;
    m_lastRelease = t;
    m_current.push_back(element);
    return {DecoderEvent::makeSymbol(element)};
}

double StraightKeyDecoder::letterGapEstimate() const {
    std::array<double, maxLetterGaps> fresh{};
    std::size_t n = 0;
    for (const RecordedGap& recorded : m_letterGaps) {
        // With a dit of 0.1 and a factor of 1.3, a gap recorded at a dit of 0.15 is skipped.
        if (recorded.dit <= m_staleFactor * m_ditEstimate && n < fresh.size()) {
            fresh[n++] = recorded.gap;
        }
    }
    if (n == 0) {
        return firstLetterGap;
    }
    // At most eight values: an insertion sort on the stack, with no allocation at 30 Hz.
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = i; j > 0 && fresh[j - 1] > fresh[j]; --j) {
            std::swap(fresh[j - 1], fresh[j]);
        }
    }
    // Nearest rank, counted from zero: eight gaps give ceil(2.4) - 1 = 2, the third smallest; up
    // to three give the smallest.
    const auto position =
        static_cast<std::ptrdiff_t>(std::ceil(static_cast<double>(n) * letterGapPercentile)) - 1;
    return fresh[static_cast<std::size_t>(std::max<std::ptrdiff_t>(position, 0))];
}

double StraightKeyDecoder::letterGapThreshold() const {
    const double normal = letterGapUnits * m_ditEstimate;
    // Patience needs a true prefix of the expected code; a finished or differing letter closes
    // after the normal gap.
    if (m_expected && m_current.size() < m_expected->code.size() &&
        std::equal(m_current.begin(), m_current.end(), m_expected->code.begin()) &&
        normal <= m_expected->patience) {
        return m_expected->patience;
    }
    return normal;
}

double StraightKeyDecoder::wordGapThreshold() const {
    // With a dit of 0.1 and no usable gaps recorded, the result is max(0.5, 1.5 × 1.0) = 1.5 s.
    return std::max(wordGapUnits * m_ditEstimate, wordGapOverLetterGap * letterGapEstimate());
}

std::vector<DecoderEvent> StraightKeyDecoder::tick(double t) {
    if (m_pressStart || !m_lastRelease || !std::isfinite(t)) {
        return {};
    }
    const double silence = t - *m_lastRelease;
    std::vector<DecoderEvent> events;
    // Closing the letter sets m_wordGapPending and empties m_current, so one late tick can report
    // both the letter and the word gap.
    if (!m_current.empty() && silence >= letterGapThreshold()) {
        events.push_back(closeLetter());
    }
    if (m_wordGapPending && m_current.empty() && silence >= wordGapThreshold()) {
        events.push_back(DecoderEvent::makeWordGap());
        m_wordGapPending = false;
    }
    return events;
}

bool StraightKeyDecoder::acceptsError() const {
    // The error sign must be even: the longest press or gap may be at most twice the shortest, and
    // no gap may exceed 1.5 dits.
    if (m_pressRange && m_pressRange->upper > errorUniformity * m_pressRange->lower) {
        return false;
    }
    if (m_gapRange && (m_gapRange->upper > errorUniformity * m_gapRange->lower ||
                       m_gapRange->upper > errorGapUnits * m_ditEstimate)) {
        return false;
    }
    return true;
}

DecoderEvent StraightKeyDecoder::closeLetter() {
    if (m_lettersJudgedAgain < rejudgedLetters) {
        // The first letters were judged while the estimates settled; read them again with what
        // the hand has shown since.
        if (m_letterPresses.size() == m_current.size()) {
            // A 0.2 press is a dit at estimates of 0.15 and 0.45, where the boundary is about
            // 0.26. Once they have settled at 0.08 and 0.24 the boundary is about 0.14, and it
            // becomes a dah. Symbol events already returned are not repeated.
            const double boundary = std::min(std::sqrt(m_ditEstimate * judgingDah()), holdLimit);
            for (std::size_t i = 0; i < m_current.size(); ++i) {
                m_current[i] = m_letterPresses[i] >= boundary ? MorseSymbol::dah : MorseSymbol::dit;
            }
        }
        ++m_lettersJudgedAgain;
    }

    std::optional<MorseGlyph> glyph;
    const bool allDits =
        std::ranges::all_of(m_current, [](MorseSymbol s) { return s == MorseSymbol::dit; });
    // An uneven run of this length skips the table and leaves the glyph empty, so it is reported
    // as unknown.
    if (m_current.size() >= MorseTable::errorLength && allDits) {
        if (acceptsError()) {
            glyph = MorseGlyph::prosign(Prosign::error);
        }
    } else {
        glyph = MorseTable::glyph(m_current);
    }

    // The code is copied here and into any unknown event before m_current is cleared below.
    m_lastLetter = TimedLetter{m_current, glyph, m_letterMarks, m_ditEstimate, m_heldByPatience};
    DecoderEvent event = glyph ? DecoderEvent::makeGlyph(*glyph, m_letterStart, m_letterEnd)
                               : DecoderEvent::makeUnknown(m_current);
    m_current.clear();
    m_wordGapPending = true;
    m_afterLetter = true;
    return event;
}

std::optional<double> StraightKeyDecoder::wordGapDue() const {
    if (!m_wordGapPending || m_pressStart || !m_current.empty() || !m_lastRelease) {
        return std::nullopt;
    }
    const double threshold = wordGapThreshold();
    double due = *m_lastRelease + threshold;
    // The sum may round below the threshold; tick() must see the whole gap at this time.
    while (due - *m_lastRelease < threshold) {
        due = std::nextafter(due, std::numeric_limits<double>::infinity());
    }
    return due;
}

// No time is needed, as the letter's end was noted at its last release. The word gap stays pending
// for a later tick.
std::vector<DecoderEvent> StraightKeyDecoder::endLetter() {
    if (m_pressStart || m_current.empty()) {
        return {};
    }
    return {closeLetter()};
}

// m_lastRelease is kept, but with these flags cleared the silence yields no word gap and the next
// press records no letter gap.
void StraightKeyDecoder::discardLetter() {
    m_current.clear();
    m_heldByPatience = false;
    m_wordGapPending = false;
    m_afterLetter = false;
}

// The open letter's press lengths survive, and the zeroed count lets closeLetter() read them again
// with the new estimates.
void StraightKeyDecoder::reseed(double unit) {
    m_ditEstimate = clampDit(unit);
    m_dahEstimate = 3 * m_ditEstimate;
    m_letterGaps.clear();
    m_lettersJudgedAgain = 0;
    m_dahTaught = false;
    m_fastRun = 0;
    m_fastRunSum = 0;
}

} // namespace kestrune
