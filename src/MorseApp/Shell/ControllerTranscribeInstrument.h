/*
 * Plays a recorded tape or plain text through the main controller's sender and passes clearing on
 * to the controller. Both kinds of playback share that one sender, and each hands its ended
 * callback over to it.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Transcribe/TranscribeInstrument.h"

#include <utility>

namespace kestrune {

// Transcribe's hold on the main instrument controller. Main thread only; the controller must
// outlive it.
class ControllerTranscribeInstrument final : public TranscribeInstrument {
public:
    explicit ControllerTranscribeInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    bool playTape(const SessionTape& tape, std::function<void(bool completed)> ended) override {
        return m_controller.sender().sendTape(tape, std::move(ended));
    }
    bool playText(const QString& text, const MorseTiming& timing,
                  std::function<void(bool completed)> ended) override {
        // No labels are given and the glyphs are shown as they are sent.
        return m_controller.sender().sendText(text, timing, std::nullopt, GlyphDisplay::shown,
                                              std::move(ended));
    }
    // Serves playTape and playText alike, since both go through the same sender.
    void stopPlaying() override { m_controller.sender().stopSending(); }
    bool canClear() const override { return m_controller.canClear(); }
    void clear() override { m_controller.clear(); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
