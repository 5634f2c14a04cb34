#pragma once

#include "MorseCore/StoredFile.h"
#include "MorseCore/Course.h"
#include "MorseCore/Day.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kestrune {

// One recorded try at one glyph.
struct Attempt {
    AttemptKind kind = AttemptKind::listen;
    bool correct = false;
    std::optional<double> seconds; // a listening try: how long the answer took
    std::optional<double> wpm;     // a sending try: the speed it was keyed at
    Day day;
    std::int64_t sequence = 0; // its place among all attempts of the record

    // "seconds" and "wpm" only when present.
    nlohmann::json toJson() const;
    // Strict: every key but "seconds" and "wpm" is required.
    static Decoded<Attempt> fromJson(const JsonReader& json);

    friend bool operator==(const Attempt&, const Attempt&) = default;
};

// One glyph's record: its kept attempts and its place in the review boxes.
struct CharacterStats {
    // Attempts kept per kind.
    static constexpr int kept = 20;
    // Recent send attempts that decide accuracy and unlocking.
    static constexpr int window = 10;
    static constexpr int unlockCorrect = 3;
    static constexpr double unlockAccuracy = 0.8;
    static constexpr int unlockMostWrong = 1;

    std::vector<Attempt> attempts; // oldest first
    int box = 1;                   // 1...5
    Day due;
    Day introduced;

    // The glyph's send attempts.
    int keyed() const;
    // The share right of the last `window` send attempts; none without any.
    std::optional<double> accuracy() const;
    // At least 3 right of the last 10 send attempts, and either 80 % right or at most one wrong.
    bool unlockReady() const;
    // The median answer time over the last 10 listen attempts that have one.
    std::optional<double> listenSeconds() const;
    // The median speed over the last 10 send attempts that have one.
    std::optional<double> sendWPM() const;

    struct Trimmed {
        std::vector<Attempt> attempts; // in stored order
        bool dropped = false;          // some attempt was left out
    };
    // The newest `kept` attempts of each kind.
    static Trimmed trimmed(std::vector<Attempt> attempts);

    nlohmann::json toJson() const;
    // Strict: every key is required and every attempt must read.
    static Decoded<CharacterStats> fromJson(const JsonReader& json);

    friend bool operator==(const CharacterStats&, const CharacterStats&) = default;

private:
    std::vector<Attempt> recent() const;
};

// One chapter's lesson: the steps done at least once and the day they first made it complete.
struct LessonRecord {
    std::set<LessonStep> steps;
    std::optional<Day> completed;

    // "steps" in the order of allLessonSteps; "completed" only when set.
    nlohmann::json toJson() const;
    // Forgiving: a step text it does not know is left out and "steps" is named once; a value of
    // the wrong kind fails the record.
    static Decoded<LessonRecord> fromJson(const JsonReader& json);

    friend bool operator==(const LessonRecord&, const LessonRecord&) = default;
};

// One glyph's share of a finished review.
struct ReviewTally {
    int correct = 0;
    int attempts = 0;
};

// The learner's whole record: attempts per glyph, review boxes, lessons done, days practised,
// the hand's unit, onboarding and the chapters found open. A plain value whose operations change
// only itself; chapter rules read the course passed in. Any thread, one at a time.
struct LearnProgress {
    // Why a progress document is not read as a record of this version.
    using FileError = FileVersionError;
    // A document that is no object or whose "version" is not an integer fails with the decode
    // error; a missing version or one other than `fileVersion` with the file error.
    using ReadError = StoredReadError;

    static constexpr std::int64_t fileVersion = 1;
    // The hand's unit is held within these seconds.
    static constexpr double handUnitLowest = 0.03;
    static constexpr double handUnitHighest = 0.4;
    // Send attempts whose speeds make the current speed.
    static constexpr int speedWindow = 20;
    // The older unlock rule that rebuilds the opened set of a document without one: of the last
    // 10 attempts of both kinds, at least 6, at least 90 % right.
    static constexpr int olderWindow = 10;
    static constexpr int olderLeast = 6;
    static constexpr double olderAccuracy = 0.9;

    std::map<QString, CharacterStats> characters; // by MorseGlyph::key()
    std::map<std::int64_t, LessonRecord> lessons; // by chapter number
    std::set<Day> days;
    bool onboardingDone = false;
    std::int64_t nextSequence = 0; // never reused
    std::set<std::int64_t> opened; // chapters other than the first found open; they stay open

    std::optional<double> handUnit() const { return m_handUnit; }
    // Stores clampedHandUnit(value).
    void setHandUnit(std::optional<double> value) { m_handUnit = clampedHandUnit(value); }

    // Adds a record in box 1, due and introduced on the day, unless the glyph has one.
    void introduce(const MorseGlyph& glyph, Day day);
    // Records the attempts in order with running sequence numbers, keeping the chapters that
    // were open before and opening those the attempts open.
    void record(const std::vector<RecordedAttempt>& attempts, Day day, const Course& course);
    // One attempt, without the upkeep of opened chapters. A seconds or wpm that is not finite is
    // not kept: it has no place among the medians and no JSON form.
    void record(const MorseGlyph& glyph, AttemptKind kind, bool correct,
                std::optional<double> seconds, std::optional<double> wpm, Day day);
    // Adds every chapter that is open now to `opened`, in ascending number.
    void rememberOpened(const Course& course);
    // Marks the step done; the lesson is completed, once, when all of lessonOrder is done.
    void complete(LessonStep step, std::int64_t chapter, Day day);
    // Moves each glyph with at least Leitner::minimumAttempts answers between boxes; a due day
    // moves later only, unless the glyph falls back.
    void applySession(const std::unordered_map<MorseGlyph, ReviewTally>& tally, Day started);

    // The glyphs of the previous chapter, in its order, that are not yet unlockReady.
    std::vector<MorseGlyph> needs(std::int64_t chapter, const Course& course) const;
    bool isUnlocked(std::int64_t chapter, const Course& course) const;
    bool courseDone(const Course& course) const;
    // The first open chapter not completed; else the last open one; 1 when none is open.
    int suggestedChapter(const Course& course) const;
    // The practice that would open the chapter after the suggested one.
    std::optional<Focus> focus(const Course& course) const;
    // The median speed of the last 20 send attempts with a speed, by sequence.
    std::optional<double> currentWPM() const;
    int daysPractised() const { return static_cast<int>(days.size()); }

    // None for none or a value that is not finite; else held within 0.03...0.4 s.
    static std::optional<double> clampedHandUnit(std::optional<double> value);
    // The opened set of a record that carries none, by the older, stricter rule.
    static std::set<std::int64_t> openedBefore(const LearnProgress& progress, const Course& course);
    // The top-level object of a document of `version`, ready for fromJson: unchanged for
    // version 1, refused with unknownVersion(version) for any other.
    static std::expected<nlohmann::json, FileError> migrate(nlohmann::json object,
                                                            std::int64_t version);

    // The progress document; nlohmann keeps the keys sorted.
    nlohmann::json toJson() const;
    // Lossy: beyond the failures of ReadError, every piece that does not read is left out and
    // named in the reader's collector ("characters.e", "characters.E.attempts.3", "days.0").
    // A document without "opened" has it rebuilt over the standard course.
    static std::expected<LearnProgress, ReadError> fromJson(const JsonReader& json);

    friend bool operator==(const LearnProgress&, const LearnProgress&) = default;

private:
    std::optional<double> m_handUnit; // seconds
};

} // namespace kestrune
