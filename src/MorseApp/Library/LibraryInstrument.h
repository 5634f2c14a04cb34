#pragma once

#include "MorseCore/SessionTape.h"

#include <functional>

namespace kestrune {

// All the Library asks of the main instrument: replay a saved tape through the machine and stop
// it. Main thread only.
class LibraryInstrument {
public:
    virtual ~LibraryInstrument() = default;

    // Replays `tape`, cutting a running playback first. False, calling nothing back, when the tape
    // has no marks; else `ended` runs once when the replay completes (true) or is cut (false).
    virtual bool replay(const SessionTape& tape, std::function<void(bool completed)> ended) = 0;
    // Cuts a running replay (its `ended` hears false).
    virtual void stopReplay() = 0;
};

} // namespace kestrune
