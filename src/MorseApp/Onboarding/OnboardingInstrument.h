#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseCore/Clock.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseMachine/Framing.h"

#include <QString>

#include <optional>

namespace kestrune {

// All the welcome asks of the main instrument: hear what is keyed while onboarding hears, key
// with its own settings, guide and calibrate the decoder, restart the hand and the session, and
// draw the ghost on the machine's paper in the framing it asks for. Main thread only.
class OnboardingInstrument {
public:
    virtual ~OnboardingInstrument() = default;

    // The uptime clock key event times are on.
    virtual Clock clock() const = 0;
    // Hears the letters, calibrations and hand keys while the onboarding surface is the one that
    // hears.
    virtual ListenerToken listen(InstrumentListener listener) = 0;
    virtual void apply(const InstrumentSettings& settings) = 0;

    // The letter the decoder should wait for; changed only while onboarding hears.
    virtual void expect(std::optional<Expectation> expectation) = 0;
    // Measures the hand on the next keyed `code`, printed as `label`.
    virtual void calibrate(const MorseCode& code, const QString& label) = 0;
    virtual void cancelCalibration() = 0;
    // The decoder's unit of the hand, seconds.
    virtual double handUnit() const = 0;
    virtual void restartHand() = 0;
    virtual void restartSession() = 0;
    virtual const SessionTape& sessionTape() const = 0;
    // Drops the letter being keyed.
    virtual void forgetPendingLetter() = 0;

    // Feeds `cm` of clear paper.
    virtual void feedClear(double cm) = 0;
    virtual void showGhost(const MorseCode& code, const QString& label,
                           std::optional<double> unit) = 0;
    virtual void clearGhost() = 0;
    virtual std::optional<Framing> framing() const = 0;
    virtual void setFraming(Framing framing) = 0;
};

} // namespace kestrune
