#pragma once

namespace kestrune {

// Where Type Anywhere stands.
enum class AnywhereState {
    off,          // switched off in the settings
    needsAccess,  // switched on, but not trusted, or the tap could not be made
    on,           // the tap runs; decoded characters are typed
    paused,       // as on, but secure input is on, so nothing is typed
    otherEdition, // switched on, but the other edition of the application runs
};

// Why a typing run ends.
enum class RunEnd {
    idle,         // the pill faded after the last keying
    commandChord, // a key with Command while no Type Anywhere key was held
    interrupted,  // anything else: another key or button, a focus change, a failed post, ...
};

} // namespace kestrune
