#pragma once

#include "MorseApp/Kit/PlaceModule.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class LearnInstrument;
class LearnController;

// The Learn places: the Learn tab with its four screens, a lesson and a drill. Builds the Learn
// controller on the main instrument (through its `LearnInstrument`) and the progress
// store; without a progress store there is no controller and the places are empty. Keys typed
// in a lesson or run go to its answer field. Main thread only.
class LearnModule final : public QObject, public PlaceModule {
    Q_OBJECT

public:
    explicit LearnModule(std::shared_ptr<LearnInstrument> instrument);
    ~LearnModule() override;

    bool shows(const Place& place) const override;
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    // Typing goes to the answer field of a lesson or a run, nowhere on the other screens.
    bool answerKey(const Place& place, const KeyEvent& event, QWidget* window) override;
    // Stops the Learn controller: a running practice settles what was answered (the daily
    // review moves its Leitner boxes), a lesson's playback ends.
    void settle() override;

    // None before build() or without a progress store.
    LearnController* controller() const { return m_controller.get(); }

private:
    QWidget* tabPanel(LearnTab tab);
    // Runs `action` after the current event: a move replaces the panel that asked for it.
    void later(std::function<void()> action);

    std::optional<PlaceParts> m_parts;
    // Shared with the Reference tab's player, which holds it weakly.
    std::shared_ptr<LearnInstrument> m_instrument;
    std::unique_ptr<LearnController> m_controller;
};

} // namespace kestrune
