#pragma once

#include "MorseCore/InstrumentInput.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/TapeLog.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kestrune {

// The durable record of what went over the machine: every mark with its start and duration in
// seconds, whether the hand or the machine made it, which marks form which letter and what it
// reads, where words begin and whether old marks were lost. The instrument model records into it
// with the times of its inputs; it never reads a clock. A plain value; one thread at a time.
struct SessionTape {
    struct Mark {
        double start = 0;    // seconds from the tape's first mark down
        double duration = 0; // seconds, not negative
        bool machine = false;

        friend bool operator==(const Mark&, const Mark&) = default;
    };

    struct Letter {
        QString text; // as printed: a character, "SK", "?", or a label
        qsizetype first = 0;
        qsizetype count = 1; // consecutive marks from `first`, at least 1
        bool uncertain = false;

        friend bool operator==(const Letter&, const Letter&) = default;
    };

    // The most marks a recording keeps; each further mark drops the oldest.
    static constexpr qsizetype maxMarks = 20000;
    // A replayed letter prints this long after its last mark ends, unless the next mark is sooner.
    static constexpr double printDelay = 0.001;
    // The shortest silence, in seconds, at which a long tape may be cut into chunks.
    static constexpr double chunkSilence = 0.1;

    // A paper span of one replayed mark, in centimetres of paper fed.
    struct PaperSpan {
        double start = 0;
        double end = 0;

        friend bool operator==(const PaperSpan&, const PaperSpan&) = default;
    };

    // What a replay of the tape prints: the embossed spans and the letters.
    struct Paper {
        std::vector<PaperSpan> marks;
        std::vector<TapeGlyph> glyphs;

        friend bool operator==(const Paper&, const Paper&) = default;
    };

    // The stored tape.
    std::vector<Mark> marks; // in recording order; starts do not decrease
    std::vector<Letter> letters;
    std::vector<qsizetype> wordStarts; // indices of marks that begin a word, ascending
    bool truncated = false;

    // Recording state, never stored. Times are on the recorder's clock, in seconds; the maps are
    // keyed by kind (machine or hand).
    std::optional<double> origin;   // the first mark down
    std::optional<double> openDown; // the mark being recorded
    bool openMachine = false;
    std::map<bool, qsizetype> pendingFirst; // first mark not yet in a letter
    std::map<bool, qsizetype> lastOfKind;   // newest mark
    bool wordStartPending = false;

    SessionTape() = default;
    // Machine marks of a typed text, one letter per glyph that has marks, labelled with
    // `labels` (one per glyph). A glyph without a label takes its own printed form.
    SessionTape(const MorseTimeline& timeline, const std::vector<QString>& labels);

    bool isEmpty() const { return marks.empty(); }
    // The latest end of any mark; 0 for an empty tape.
    double duration() const;

    // A second markDown while a mark is open changes nothing.
    void markDown(double time, bool machine);
    // Appends the open mark; without one, nothing happens. A release before its press records a
    // duration of 0.
    void markUp(double time);
    // The pending marks of one kind, or of both with none, become a letter. It may span marks of
    // the other kind that lie between.
    void letter(QString text, bool uncertain, std::optional<bool> machine = std::nullopt);
    // The pending marks of one kind, or of both with none, will belong to no letter.
    void leaveUnprinted(std::optional<bool> machine);
    // The next recorded mark begins a word (only once the tape has a mark).
    void wordGap();

    // Drops the oldest n marks (at most all of them), rebases the rest to start at 0 and shifts
    // letters, word starts and the recording state with them. Sets `truncated`.
    void dropOldest(qsizetype n);

    // The derived forms below are pure: none changes the tape. Letters and word starts that point
    // outside the tape are skipped wherever they are read.

    // A copy whose first mark starts at 0; the origin moves with it.
    SessionTape rebased() const;
    // The inputs that make an instrument model replay the tape mark by mark and letter by letter,
    // `start` being the time of the tape's 0. Marks that no letter covers are closed with an empty
    // print, so that the model leaves them without a letter.
    std::vector<PlaybackEvent> events(double start) const;
    // Seconds per dit of the hand that keyed the tape, from the letters whose marks match their
    // code, else the shortest mark above 5 ms; none when nothing tells.
    std::optional<double> handUnit() const;
    // Silences longer than one and a half word gaps, and than a second, become one word gap of
    // the hand's unit; unchanged when the unit is unknown.
    SessionTape pausesShortened() const;
    // Each silence longer than `limit` becomes `target` seconds; later marks move up with it.
    SessionTape shorteningSilences(double limit, double target) const;
    // The marks alone, with the tape's duration.
    MorseTimeline timeline() const;
    // Cuts into pieces of at most `maxMarks` marks, at a word, else a letter, else any silence.
    std::vector<SessionTape> chunks(qsizetype maxMarks) const;
    // The indices at which a list of marks is cut into pieces of at most `limit` (at least 1)
    // marks, from 0 to the number of marks.
    static std::vector<qsizetype> chunkBounds(const std::vector<TimedMark>& marks,
                                              const std::set<qsizetype>& wordStarts,
                                              const std::set<qsizetype>& letterStarts,
                                              qsizetype limit);
    // The first `marks` marks (limited to the tape) with their letters and word starts.
    SessionTape prefix(qsizetype marks) const;
    // The paper a fresh 20 wpm straight-key machine prints when it replays the tape. A pause
    // longer than the motor's run-on leaves only the run-on's length of blank paper.
    Paper paper() const;

    // {"marks", "letters", "wordStarts", "truncated"}; the recording state is not written.
    nlohmann::json toJson() const;
    // Lossy: fails only when the value is not an object; every other defect costs only the
    // defective pieces, each named once in the reader's collector. The recording state is fresh.
    static Decoded<SessionTape> fromJson(const JsonReader& json);

    // The stored tape only; the recording state does not count.
    friend bool operator==(const SessionTape& a, const SessionTape& b) {
        return a.marks == b.marks && a.letters == b.letters && a.wordStarts == b.wordStarts &&
               a.truncated == b.truncated;
    }
};

} // namespace kestrune
