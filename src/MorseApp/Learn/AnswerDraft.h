#pragma once

#include "MorseApp/Learn/LessonModel.h"
#include "MorseCore/LearnVocabulary.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// The answer being typed, kept for exactly one item: the field starts every new item from the
// controller's record of the answer and from the first keystroke on shows what the learner
// typed, whatever the controller republishes meanwhile. A value.
struct AnswerDraft {
    struct Item {
        std::optional<LessonStep> step; // none for a practice run's item
        int number = 0;

        friend bool operator==(const Item&, const Item&) = default;
    };

    std::optional<Item> item;
    QString typed;

    // The text the field shows for `current`, whose recorded answer is `answer`.
    QString read(const Item& current, const QString& answer) const {
        return item == current ? typed : answer;
    }
    // Keeps `text` for `current` and tells `onTyped` when it differs from what was shown.
    void write(const Item& current, const QString& answer, const QString& text,
               const std::function<void(const QString&)>& onTyped) {
        const QString shown = read(current, answer);
        item = current;
        typed = text;
        if (text != shown && onTyped) {
            onTyped(text);
        }
    }

    // The answer a content records: a listen item's, or a heard word's; empty for the others.
    static QString answerOf(const LessonContent& content) {
        if (const auto* listen = std::get_if<ListenCard>(&content.value)) {
            return listen->answer;
        }
        if (const auto* words = std::get_if<WordsCard>(&content.value); words && words->listening) {
            return words->answer;
        }
        return {};
    }

    friend bool operator==(const AnswerDraft&, const AnswerDraft&) = default;
};

// Reading and writing the typed text of the item on screen, as the screens hand it to the cards.
struct TypedBinding {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

} // namespace kestrune
