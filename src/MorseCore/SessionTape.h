#pragma once

#include "MorseCore/JsonReader.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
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
    static constexpr double printDelay = 0.001;
    static constexpr double chunkSilence = 0.1;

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
