/*
 * Overloads of PrintTo, which GoogleTest finds by argument-dependent lookup, so they must stay in
 * the namespace of the types they print.
 */
#pragma once

#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseAudio/SoundDriving.h"

#include <ostream>

// Readable failure messages for the keyers' transitions and sound calls.

namespace kestrune {

inline void PrintTo(const PaddleKeyer::Transition& transition, std::ostream* os) {
    *os << (transition.isDown ? "down " : "up ") << transition.at << " gen "
        << transition.generation;
}

inline void PrintTo(const TapKeyer::Transition& transition, std::ostream* os) {
    *os << (transition.isDown ? "down " : "up ") << transition.at << " gen "
        << transition.generation;
}

inline void PrintTo(const SoundCall& call, std::ostream* os) {
    // Indexed by the number of the call's kind: the names must keep the enumerators' order, one
    // for each.
    static constexpr const char* names[] = {"keyDown",     "keyUp", "setMotor",
                                            "printerTick", "play",  "stopPlayback"};
    *os << names[static_cast<int>(call.kind)];
    // Other kinds print their name alone; this one reads as setMotor(on) or setMotor(off).
    if (call.kind == SoundCall::Kind::setMotor) {
        *os << '(' << (call.on ? "on" : "off") << ')';
    }
}

} // namespace kestrune
