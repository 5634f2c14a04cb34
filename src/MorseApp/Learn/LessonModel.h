#pragma once

#include "MorseApp/Learn/GradeStripModel.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/LessonSession.h"

#include <QString>

#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace kestrune {

// The verdict on a typed answer: right, or wrong with the sent text as displayed.
struct Verdict {
    bool correct = false;
    QString expected; // when wrong

    static Verdict makeCorrect() { return {true, {}}; }
    static Verdict makeWrong(QString expected) { return {false, std::move(expected)}; }

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The countdown of an automatic advance after a right answer.
struct AdvanceCue {
    double elapsed = 0; // seconds since the answer

    friend bool operator==(const AdvanceCue&, const AdvanceCue&) = default;
};

// The end of a lesson: the scores of its keyed steps and what it opened or still needs.
struct LessonSummary {
    LessonSession::Tally send;
    LessonSession::Tally words;
    std::optional<int> opened;  // the next chapter, when this lesson opened it
    std::vector<QString> needs; // labels still to practise before the next chapter opens
    bool canPractise = false;   // focus practice targets that next chapter

    friend bool operator==(const LessonSummary&, const LessonSummary&) = default;
};

// The cards of the lesson and run screens (LessonContent below).

// A new glyph, its name for the special ones, whether it plays, and the feedback line.
struct MeetCard {
    GlyphFace face;
    std::optional<QString> name;
    bool playing = false;
    std::optional<QString> line;

    friend bool operator==(const MeetCard&, const MeetCard&) = default;
};

// A played text to type: the answer as displayed and, once answered, what was sent.
struct ListenCard {
    QString answer;
    std::optional<Verdict> verdict;
    std::vector<GlyphFace> prosigns;
    std::vector<GlyphFace> heard;

    friend bool operator==(const ListenCard&, const ListenCard&) = default;
};

// One glyph to key, its code shown or not, and the strip of the latest letter.
struct SendCard {
    GlyphFace target;
    bool showsCode = false;
    std::optional<GradeStripModel> grade;

    friend bool operator==(const SendCard&, const SendCard&) = default;
};

// A word to key, one strip per letter.
struct WordsCard {
    bool listening = false;
    std::optional<QString> word;
    QString answer;
    std::optional<Verdict> verdict;
    std::vector<GradeStripModel> grades;
    std::vector<GlyphFace> prosigns;
    std::vector<GlyphFace> heard;

    friend bool operator==(const WordsCard&, const WordsCard&) = default;
};

// A closing sentence in place of an item.
struct DoneCard {
    QString text;

    friend bool operator==(const DoneCard&, const DoneCard&) = default;
};

// What the lesson and run screens show.
struct LessonContent {
    using Meet = MeetCard;
    using Listen = ListenCard;
    using Send = SendCard;
    using Words = WordsCard;
    using Summary = LessonSummary;
    using Done = DoneCard;

    std::variant<Meet, Listen, Send, Words, Summary, Done> value;

    friend bool operator==(const LessonContent&, const LessonContent&) = default;
};

// The lesson screen.
struct LessonModel {
    int chapter = 0;
    LessonStep step = LessonStep::meet;
    std::set<LessonStep> stepsDone;
    int done = 0;  // items of the step answered, the shown one included once answered
    int total = 0; // items of the step
    LessonContent content;
    int item = 0; // the shown item's number
    std::optional<QString> hint;
    std::optional<AdvanceCue> advance;

    friend bool operator==(const LessonModel&, const LessonModel&) = default;
};

} // namespace kestrune
