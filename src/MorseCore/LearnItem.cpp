/*
 * Builds practice items from glyphs and judges the answers given to them. An item and an outcome
 * are both variants, and judge pairs them: the item's kind decides which outcome counts, and a
 * pair that does not match yields the default judgement, wrong with no attempts. Graded letters
 * and characters become attempts in their given order, whether right or wrong.
 */
#include "MorseCore/LearnItem.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

QString keysOf(const std::vector<MorseGlyph>& glyphs) {
    QString text;
    for (const MorseGlyph& glyph : glyphs) {
        text += glyph.key();
    }
    return text;
}

std::vector<RecordedAttempt> sendAttempts(const std::vector<LetterGrade>& grades) {
    std::vector<RecordedAttempt> attempts;
    attempts.reserve(grades.size());
    for (const LetterGrade& grade : grades) {
        // A letter without a usable unit has no speed; it must not pull the medians down.
        const bool hasSpeed = std::isfinite(grade.wpm) && grade.wpm > 0;
        attempts.push_back({grade.target, AttemptKind::send, grade.correct, std::nullopt,
                            hasSpeed ? std::optional<double>(grade.wpm) : std::nullopt});
    }
    return attempts;
}

bool allCorrect(const std::vector<LetterGrade>& grades) {
    return std::ranges::all_of(grades, &LetterGrade::correct);
}

} // namespace

LearnItem LearnItem::sending(std::vector<MorseGlyph> glyphs) {
    // The text is taken before the glyphs are moved from; the other way round it could come out
    // empty.
    QString text = keysOf(glyphs);
    return send(std::move(text), std::move(glyphs));
}

LearnItem LearnItem::listening(std::vector<MorseGlyph> glyphs) {
    QString text = keysOf(glyphs);
    return listen(std::move(text), std::move(glyphs));
}

std::vector<MorseGlyph> LearnItem::glyphs() const {
    if (const auto* item = std::get_if<Meet>(&value)) {
        return {item->glyph};
    }
    if (const auto* item = std::get_if<Listen>(&value)) {
        return item->glyphs;
    }
    return std::get<Send>(value).glyphs;
}

QString LearnItem::text() const {
    if (const auto* item = std::get_if<Meet>(&value)) {
        return item->glyph.key();
    }
    if (const auto* item = std::get_if<Listen>(&value)) {
        return item->text;
    }
    return std::get<Send>(value).text;
}

LearnItem::Judgement LearnItem::judge(const ItemOutcome& outcome) const {
    if (const auto* item = std::get_if<Meet>(&value)) {
        if (std::holds_alternative<ItemOutcome::Met>(outcome.value)) {
            return {true, {}};
        }
        if (const auto* sent = std::get_if<ItemOutcome::Sent>(&outcome.value)) {
            // Exactly one letter, the right one and keyed correctly. Other tries are judged wrong,
            // yet their letters are still recorded.
            const bool correct = sent->grades.size() == 1 &&
                                 sent->grades.front().target == item->glyph &&
                                 sent->grades.front().correct;
            return {correct, sendAttempts(sent->grades)};
        }
        return {};
    }
    if (const auto* item = std::get_if<Listen>(&value)) {
        const auto* listened = std::get_if<ItemOutcome::Listened>(&outcome.value);
        // Without the check for emptiness, an answer with no results would pass as correct, since
        // the loop below would find nothing wrong.
        if (listened == nullptr || listened->results.empty()) {
            return {};
        }
        // The time covers the whole answer, so it can be credited to a glyph only when the item
        // has just one.
        const std::optional<double> seconds =
            item->glyphs.size() == 1 ? listened->seconds : std::nullopt;
        Judgement judgement{true, {}};
        judgement.attempts.reserve(listened->results.size());
        for (const CharacterResult& result : listened->results) {
            judgement.correct = judgement.correct && result.correct;
            judgement.attempts.push_back(
                {result.glyph, AttemptKind::listen, result.correct, seconds, std::nullopt});
        }
        return judgement;
    }
    const Send& item = std::get<Send>(value);
    const auto* sent = std::get_if<ItemOutcome::Sent>(&outcome.value);
    if (sent == nullptr) {
        return {};
    }
    // The sizes must match because allCorrect looks only at the letters present: two correct
    // letters for three glyphs are a wrong answer with two correct attempts, and an empty list
    // would pass allCorrect.
    const bool correct = sent->grades.size() == item.glyphs.size() && allCorrect(sent->grades);
    return {correct, sendAttempts(sent->grades)};
}

} // namespace kestrune
