#pragma once

#include "MorseCore/AppSettings.h"

namespace kestrune {

// What the General settings' controls read from the settings record and write back, as pure
// functions of the record: the views only show and store their results. Each starts from the
// timing as the controls show it (shown()), so a record out of range changes as it looks.
// Any thread.
struct SettingsBindings {
    SettingsBindings() = delete;

    // Farnsworth spacing needs room below the speed: below this speed it is off and cannot be
    // switched on.
    static constexpr double farnsworthFloor = 7;
    // The effective speed's own floor, and the top of its range at the slowest speeds.
    static constexpr double minEffective = AppSettings::minWPM;
    static constexpr double leastEffectiveTop = 6;

    struct Range {
        double lower = 0;
        double upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The key type: paddles in either mode, or the straight key.
    static bool isPaddles(const AppSettings& settings);
    // The keying for a key type chosen in the picker; paddles take the remembered mode.
    static KeyingMode keying(bool paddles, IambicMode remembered);
    // The mode the iambic picker shows: the stored one with paddles, else the remembered one.
    static IambicMode iambic(const AppSettings& settings, IambicMode remembered);

    // A speed as the controls show it: the nearest playable timing, whatever the record holds.
    static MorseTiming shown(const MorseTiming& timing);
    // The timing after the speed slider gives `value`: the speed rounded to whole words per
    // minute; a kept effective speed stays at least 1 below it, and is dropped below
    // farnsworthFloor.
    static MorseTiming speed(const MorseTiming& timing, double value);
    // Whether the Farnsworth switch can be used at this timing's speed.
    static bool farnsworthEnabled(const MorseTiming& timing);
    // The timing after the Farnsworth switch is set: on gives half the speed (rounded, at most 1
    // below it, at least minEffective), off removes the effective speed.
    static MorseTiming farnsworth(const MorseTiming& timing, bool on);
    // The effective speed the slider shows: the effective speed, or the speed without one.
    static double effective(const MorseTiming& timing);
    // The timing after the effective slider gives `value`, rounded to whole words per minute.
    static MorseTiming effective(const MorseTiming& timing, double value);
    // The effective slider's range at this timing's speed.
    static Range effectiveRange(const MorseTiming& timing);

    // The volume as stored: clamped into 0...1, and 0.5 for a value that is not finite.
    static double volume(double value);
};

} // namespace kestrune
