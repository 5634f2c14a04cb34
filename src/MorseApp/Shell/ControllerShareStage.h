#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Share/ShareStage.h"

#include <utility>

namespace kestrune {

// Sharing's hold on the main instrument controller's stage. Main thread only; the controller
// must outlive it.
class ControllerShareStage final : public ShareStage {
public:
    explicit ControllerShareStage(InstrumentController& controller)
        : m_controller(controller) {}

    Subscription followMarks(std::function<void(bool hasMarks)> marks) const override {
        return m_controller.state().subscribePart(
            [](const InstrumentState& state) { return state.stageHasMarks; }, std::move(marks));
    }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
