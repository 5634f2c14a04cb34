#pragma once

#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/ListenGrader.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/SendGrader.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace kestrune {

// One try at one glyph as a session hands it to the learning record, which adds the day and a
// running sequence number.
struct RecordedAttempt {
    MorseGlyph glyph;
    AttemptKind kind = AttemptKind::listen;
    bool correct = false;
    std::optional<double> seconds; // answer time of a one-glyph listen item
    std::optional<double> wpm;     // the speed a keyed letter was sent at

    friend bool operator==(const RecordedAttempt&, const RecordedAttempt&) = default;
};

// The learner's answer to one item.
struct ItemOutcome {
    // The graded typed answer, one result per sent glyph, and the time taken when known.
    struct Listened {
        std::vector<CharacterResult> results;
        std::optional<double> seconds;

        friend bool operator==(const Listened&, const Listened&) = default;
    };
    // The graded keyed letters.
    struct Sent {
        std::vector<LetterGrade> grades;

        friend bool operator==(const Sent&, const Sent&) = default;
    };
    // A meet item was acknowledged.
    struct Met {
        friend bool operator==(const Met&, const Met&) = default;
    };
    // The learner moved on without an answer.
    struct Skipped {
        friend bool operator==(const Skipped&, const Skipped&) = default;
    };

    std::variant<Skipped, Met, Listened, Sent> value;

    static ItemOutcome listened(std::vector<CharacterResult> results,
                                std::optional<double> seconds) {
        return {Listened{std::move(results), seconds}};
    }
    static ItemOutcome sent(std::vector<LetterGrade> grades) { return {Sent{std::move(grades)}}; }
    static ItemOutcome met() { return {Met{}}; }
    static ItemOutcome skipped() { return {Skipped{}}; }

    friend bool operator==(const ItemOutcome&, const ItemOutcome&) = default;
};

// What a practice session asks of the learner next. Plain value; any thread.
struct LearnItem {
    // Introduce one glyph, playing it `plays` times.
    struct Meet {
        MorseGlyph glyph;
        int plays = 0;

        friend bool operator==(const Meet&, const Meet&) = default;
    };
    // The system plays `text`; the learner types what was heard.
    struct Listen {
        QString text;
        std::vector<MorseGlyph> glyphs;

        friend bool operator==(const Listen&, const Listen&) = default;
    };
    // The learner keys `text` on the instrument.
    struct Send {
        QString text;
        std::vector<MorseGlyph> glyphs;

        friend bool operator==(const Send&, const Send&) = default;
    };

    // The verdict on one item and the attempts to record, in order.
    struct Judgement {
        bool correct = false;
        std::vector<RecordedAttempt> attempts;

        friend bool operator==(const Judgement&, const Judgement&) = default;
    };

    std::variant<Meet, Listen, Send> value;

    static LearnItem meet(MorseGlyph glyph, int plays) { return {Meet{std::move(glyph), plays}}; }
    static LearnItem listen(QString text, std::vector<MorseGlyph> glyphs) {
        return {Listen{std::move(text), std::move(glyphs)}};
    }
    static LearnItem send(QString text, std::vector<MorseGlyph> glyphs) {
        return {Send{std::move(text), std::move(glyphs)}};
    }

    // A send or listen item whose text is the glyphs' keys joined with no separator ("A<SK>").
    static LearnItem sending(std::vector<MorseGlyph> glyphs);
    static LearnItem listening(std::vector<MorseGlyph> glyphs);

    // A meet item's one glyph; the glyphs of the others.
    std::vector<MorseGlyph> glyphs() const;
    // A meet item's glyph key ("<SK>", "<HH>" or the character); the text of the others.
    QString text() const;

    // The verdict on an answer. An answer that does not fit the item is wrong and records
    // nothing. A keyed letter without a usable speed is recorded with none.
    Judgement judge(const ItemOutcome& outcome) const;

    friend bool operator==(const LearnItem&, const LearnItem&) = default;
};

} // namespace kestrune
