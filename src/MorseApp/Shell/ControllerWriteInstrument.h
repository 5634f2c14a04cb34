/*
 * Connects Write to the main instrument: typed text comes in through a listener under
 * Surface::write, and playback goes out through the controller's sender. State, session tape and
 * clearing are read from or passed to the controller, so nothing is cached here. followSounding
 * reports the glyph being sent during playback.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Write/WriteInstrument.h"

#include <QObject>

#include <utility>

namespace kestrune {

// Write's hold on the main instrument controller. Main thread only; the controller must outlive
// it.
class ControllerWriteInstrument final : public WriteInstrument {
public:
    explicit ControllerWriteInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    const Published<InstrumentState>& state() const override { return m_controller.state(); }
    ListenerToken listen(std::function<void(const TextEvent&)> text) override {
        InstrumentListener listener;
        listener.text = std::move(text);
        return m_controller.subscribe(Surface::write, std::move(listener));
    }
    void setKeyContext(KeyContext context) override {
        // A copy of the routing in force, with one field changed, so the other fields survive. An
        // unchanged context is not routed again, because routing also drops the controller's
        // expectation.
        InstrumentRouting routing = m_controller.routing();
        if (routing.keyContext != context) {
            routing.keyContext = context;
            m_controller.route(routing);
        }
    }
    void restartSession() override { m_controller.restartSession(); }
    const SessionTape& sessionTape() const override { return m_controller.sessionTape(); }
    void cancelPress() override { m_controller.cancelPress(); }

    bool play(const QString& text, const MorseTiming& timing,
              std::function<void(bool completed)> ended) override {
        return m_controller.sender().sendText(text, timing, std::nullopt, GlyphDisplay::shown,
                                              std::move(ended));
    }
    void stopPlaying() override { m_controller.sender().stopSending(); }
    Subscription followSounding(std::function<void(std::optional<int> glyph)> glyph) override {
        // Connected to the sender, not the controller, and without a receiver object: the
        // Subscription's function is what ends it early, through the handle it holds by value.
        const QMetaObject::Connection connection = QObject::connect(
            &m_controller.sender(), &MachineSender::sendingGlyph, std::move(glyph));
        return Subscription([connection] { QObject::disconnect(connection); });
    }

    bool canClear() const override { return m_controller.canClear(); }
    void clear() override { m_controller.clear(); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
