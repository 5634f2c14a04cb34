/*
 * Puts an InstrumentController, owned here by value, behind the AnywhereInstrument interface. Most
 * calls are forwarded as they are; the listening methods do the adapting, turning the controller's
 * listener struct, its Qt signal and its published state into plain callbacks. What they return (a
 * ListenerToken or a Subscription) stands for the callback's registration.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/TypeAnywhere/AnywhereInstrument.h"

#include <QObject>

#include <memory>
#include <utility>

namespace kestrune {

// Type Anywhere's instrument: an instrument controller of its own behind Type Anywhere's seam.
// Main thread only.
class ControllerAnywhereInstrument final : public AnywhereInstrument {
public:
    ControllerAnywhereInstrument(InstrumentModel model, std::shared_ptr<SoundDriving> sound,
                                 std::shared_ptr<MachineDriving> machine, Clock clock,
                                 Scheduler schedule)
        : m_controller(std::move(model), std::move(sound), std::move(machine), std::move(clock),
                       std::move(schedule)) {}

    // What AnywhereController::Services::makeInstrument makes in the application.
    static std::unique_ptr<AnywhereInstrument> make(InstrumentModel model,
                                                    std::shared_ptr<SoundDriving> sound,
                                                    std::shared_ptr<MachineDriving> machine,
                                                    Clock clock, Scheduler schedule) {
        return std::make_unique<ControllerAnywhereInstrument>(std::move(model), std::move(sound),
                                                              std::move(machine), std::move(clock),
                                                              std::move(schedule));
    }

    // The concrete controller, for an owner that needs more than the interface offers; make()
    // returns the base type, through which this cannot be reached.
    InstrumentController& controller() { return m_controller; }

    void route(const InstrumentRouting& routing) override { m_controller.route(routing); }
    ListenerToken listen(std::function<void(const TextEvent&)> text) override {
        // Only the text handler is filled in; the listener's other handlers keep their defaults,
        // and the subscription is filed under Surface::anywhere.
        InstrumentListener listener;
        listener.text = std::move(text);
        return m_controller.subscribe(Surface::anywhere, std::move(listener));
    }
    Subscription followPresses(std::function<void()> pressed) override {
        // No receiver object bounds this connection, so it lasts until it is disconnected or the
        // controller is destroyed. The lambda keeps the handle by value, and disconnecting after
        // the controller has gone does nothing.
        const QMetaObject::Connection connection =
            QObject::connect(&m_controller, &InstrumentController::pressed, std::move(pressed));
        return Subscription([connection] { QObject::disconnect(connection); });
    }
    Subscription followCurrent(std::function<void(const QString&)> current) override {
        // The subscription hears the code in force at once: only its changes are passed on.
        auto heard = std::make_shared<bool>(false);
        return m_controller.state().subscribePart(
            [](const InstrumentState& state) { return state.current; },
            [heard, current = std::move(current)](const QString& code) {
                // exchange returns the old flag and sets it: the first call reads false and passes
                // nothing on, the second and later ones read true and reach the callback. The flag
                // is on the heap so that copies of this lambda share one answer.
                if (std::exchange(*heard, true)) {
                    current(code);
                }
            });
    }

    TapKeyer& tapKeyer() override { return m_controller.tapKeyer(); }
    PaddleLevers paddleLevers() const override { return m_controller.paddleLevers(); }

    void apply(const InstrumentSettings& settings) override { m_controller.apply(settings); }
    void cancelPress() override { m_controller.cancelPress(); }
    void releaseAll() override { m_controller.releaseAll(); }
    pid_t keyerThread() const override { return m_controller.keyerThread(); }

private:
    InstrumentController m_controller;
};

} // namespace kestrune
