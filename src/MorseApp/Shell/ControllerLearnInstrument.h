/*
 * Lets Learn hear timed letters, play text and steer what the instrument expects, without
 * depending on the controller's whole interface. It keeps no state besides a reference to the
 * controller, so whatever is changed here is changed on the shared instrument.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Learn/LearnInstrument.h"

namespace kestrune {

// The Learn controller's hold on the main instrument controller. Main thread only; the
// controller must outlive it.
class ControllerLearnInstrument final : public LearnInstrument {
public:
    explicit ControllerLearnInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    double now() const override;
    ListenerToken listen(std::function<void(const TimedLetter&)> letter) override;
    bool play(const QString& text, const MorseTiming& timing, const std::vector<QString>& labels,
              GlyphDisplay display, std::function<void()> done) override;
    void stopPlaying(bool printingCut) override;
    void revealHeldGlyphs() override;
    void forgetHeldGlyphs() override;
    bool letterPending() const override;
    void closeLetter() override;
    void expect(std::optional<Expectation> expectation) override;
    // Changes only the key context; the rest of the routing and the current expectation stay as
    // they were.
    void setKeyContext(KeyContext context) override;
    KeyingMode keying() const override;

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
