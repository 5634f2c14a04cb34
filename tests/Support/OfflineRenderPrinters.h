/*
 * Prints the timed actions of an offline render and the failures of an audio export.
 */
#pragma once

#include "MorseAudio/AudioExport.h"
#include "MorseAudio/OfflineRender.h"

#include <iomanip>
#include <ostream>

namespace kestrune {

inline void PrintTo(const OfflineRender::Action& action, std::ostream* os) {
    switch (action.kind) {
    case OfflineRender::Action::Kind::motor:
        *os << (action.on ? "motor(on)" : "motor(off)");
        return;
    case OfflineRender::Action::Kind::keyDown:
        *os << "keyDown";
        return;
    case OfflineRender::Action::Kind::keyUp:
        *os << "keyUp";
        return;
    case OfflineRender::Action::Kind::tick:
        *os << "tick";
        return;
    }
}

// With 17 significant digits two different doubles never print alike, though 0.1 shows as
// 0.10000000000000001. The precision stays set on the stream afterwards.
inline void PrintTo(const OfflineRender::Cue& cue, std::ostream* os) {
    *os << std::setprecision(17) << cue.time << ' ';
    PrintTo(cue.action, os);
}

inline void PrintTo(AudioExport::Failure failure, std::ostream* os) {
    *os << describe(failure);
}

} // namespace kestrune
