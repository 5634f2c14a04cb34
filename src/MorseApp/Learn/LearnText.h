#pragma once

#include "MorseApp/Learn/GradeStripModel.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/SendGrader.h"
#include "MorseCore/StraightKeyDecoder.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kestrune {

class PracticeRunner;

// The presses of one keyed letter with the code it was meant to be, kept for the estimate of
// the learner's hand unit.
struct PooledLetter {
    std::vector<TimedMark> presses;
    MorseCode target;

    friend bool operator==(const PooledLetter&, const PooledLetter&) = default;
};

// The Learn controller's small text helpers: what the lesson and practice screens show of what
// was keyed or typed. Pure but for pool(), which only appends. Main thread.
struct LearnText {
    LearnText() = delete;

    // The coaching line for a letter that counted as right but that the decoder's patience had
    // to hold open: "Keep A in one rhythm: di-dah.". None otherwise.
    static std::optional<QString> hint(const TimedLetter& letter, bool taken,
                                       const MorseGlyph& glyph);

    // Appends the letter's presses with the target's code, only on the straight key, for a
    // target that has a code, and outside meet and listen items. `shownStep` is the step of the
    // item on screen; none when there is no item or it belongs to a practice run.
    static void pool(std::vector<PooledLetter>& pooled, std::optional<LessonStep> shownStep,
                     const KeyingMode& mode, const TimedLetter& letter, const MorseGlyph& target);

    // The strip of one graded letter; the target, timing and gaps are not shown.
    static GradeStripModel strip(const LetterGrade& grade);

    // Upper case, words split at any whitespace and joined by one blank, multi-letter signs set
    // apart: "a+b" shows as "A AR B". A word with a character that has no code is only
    // upper-cased.
    static QString display(QStringView text);

    // "Daily review", "Sending drill", "Listening drill" or "Practising E T A".
    static QString runTitle(const PracticeRunner& runner);
};

} // namespace kestrune
