#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace kestrune {

// The step of the first-run welcome, as the onboarding controller publishes it and the
// onboarding view draws it. Only the fields of the step's own kind are set; the others keep
// their defaults, so two models are equal when their kind and its payload are.
struct OnboardingModel {
    enum class Kind {
        reveal,      // press the key: `keyName`
        firstLetter, // key E or T along with the ghost: `letter`, `retry` after a miss
        sos,         // key SOS: `done` letters right so far, `again` the letter to key again
        finale,      // SOS keyed: copy, save, share or continue
        makeItYours, // the make-it-yours sheet
    };

    Kind kind = Kind::reveal;
    QString keyName{};
    QChar letter{};
    bool retry = false;
    int done = 0;
    std::optional<QString> again{};

    static OnboardingModel makeReveal(QString keyName) {
        OnboardingModel model;
        model.keyName = std::move(keyName);
        return model;
    }
    static OnboardingModel makeFirstLetter(QChar letter, bool retry) {
        OnboardingModel model;
        model.kind = Kind::firstLetter;
        model.letter = letter;
        model.retry = retry;
        return model;
    }
    static OnboardingModel makeSos(int done, std::optional<QString> again) {
        OnboardingModel model;
        model.kind = Kind::sos;
        model.done = done;
        model.again = std::move(again);
        return model;
    }
    static OnboardingModel makeFinale() { return {.kind = Kind::finale}; }
    static OnboardingModel makeMakeItYours() { return {.kind = Kind::makeItYours}; }

    // The step the progress dots show: 0 reveal, 1 first letters, 2 SOS and finale, 3 the sheet.
    int dot() const;

    friend bool operator==(const OnboardingModel&, const OnboardingModel&) = default;
};

} // namespace kestrune
