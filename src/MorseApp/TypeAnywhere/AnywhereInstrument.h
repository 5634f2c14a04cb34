#pragma once

#include "MorseApp/Instrument/InstrumentRouting.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Instrument/PaddleLevers.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Clock.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/Subscription.h"
#include "MorseMachine/MachineDriving.h"

#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace kestrune {

// All Type Anywhere asks of the instrument it keys, one of its own: the tap's keys on the tap's
// thread, the texts and presses keyed, the code being keyed, its settings, and letting go.
// Main thread only, except where a comment says otherwise.
class AnywhereInstrument {
public:
    // Makes the instrument on `model`, sounding on `sound` and drawing on `machine` (the pill).
    using Maker = std::function<std::unique_ptr<AnywhereInstrument>(
        InstrumentModel model, std::shared_ptr<SoundDriving> sound,
        std::shared_ptr<MachineDriving> machine, Clock clock, Scheduler schedule)>;

    virtual ~AnywhereInstrument() = default;

    virtual void route(const InstrumentRouting& routing) = 0;
    // Hears every text keyed while the Type Anywhere surface is the one that hears.
    virtual ListenerToken listen(std::function<void(const TextEvent&)> text) = 0;
    // Hears every accepted key press (not releases).
    virtual Subscription followPresses(std::function<void()> pressed) = 0;
    // Hears each change of the code being keyed.
    virtual Subscription followCurrent(std::function<void(const QString&)> current) = 0;

    // The straight key and the paddles of the tap's thread.
    virtual TapKeyer& tapKeyer() = 0;
    virtual PaddleLevers paddleLevers() const = 0;

    virtual void apply(const InstrumentSettings& settings) = 0;
    // Lets go of the key and drops the letter being keyed.
    virtual void cancelPress() = 0;
    // Cuts a send, lets go of whatever holds the key.
    virtual void releaseAll() = 0;
    // The thread that keys the paddles, to be raised as the main instrument's is.
    virtual pid_t keyerThread() const = 0;
};

} // namespace kestrune
