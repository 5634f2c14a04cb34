/*
 * Turns control values into settings values and back without keeping state. The timing functions
 * first pass the stored timing through shown(), then compute a new speed pair and pass that
 * through AppSettings::playable(), so both the input and the result are within playable limits.
 */
#include "MorseApp/Settings/SettingsBindings.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

bool SettingsBindings::isPaddles(const AppSettings& settings) {
    return settings.instrument.keying.isPaddles();
}

KeyingMode SettingsBindings::keying(bool paddles, IambicMode remembered) {
    return paddles ? KeyingMode::makePaddles(remembered) : KeyingMode::makeStraight();
}

IambicMode SettingsBindings::iambic(const AppSettings& settings, IambicMode remembered) {
    return isPaddles(settings) ? settings.instrument.keying.mode : remembered;
}

MorseTiming SettingsBindings::shown(const MorseTiming& timing) {
    return AppSettings::playable(timing);
}

MorseTiming SettingsBindings::speed(const MorseTiming& timing, double value) {
    // From the timing as shown: an effective speed the controls do not show is not kept.
    const MorseTiming from = shown(timing);
    // std::round rounds halves away from zero.
    const double wpm = std::round(value);
    std::optional<double> effective;
    // Going from 20 with an effective 10 to a slider value of 8.4 gives speed 8 and effective 7,
    // with a gap of 1. Raising the speed again keeps 7, as only the stored value is known.
    if (from.effectiveWPM && wpm >= farnsworthFloor) {
        effective = std::min(wpm - AppSettings::effectiveGap, *from.effectiveWPM);
    }
    return AppSettings::playable(MorseTiming(wpm, effective));
}

bool SettingsBindings::farnsworthEnabled(const MorseTiming& timing) {
    return shown(timing).wpm >= farnsworthFloor;
}

MorseTiming SettingsBindings::farnsworth(const MorseTiming& timing, bool on) {
    const double wpm = shown(timing).wpm;
    if (!on) {
        return AppSettings::playable(MorseTiming(wpm));
    }
    // Speed 20 gives 10, and 13 gives 7 because 6.5 rounds up. The floor is applied last, so it
    // wins over both the half and the gap.
    const double half = std::round(wpm / 2);
    const double effective =
        std::max(minEffective, std::min(half, wpm - AppSettings::effectiveGap));
    return AppSettings::playable(MorseTiming(wpm, effective));
}

double SettingsBindings::effective(const MorseTiming& timing) {
    const MorseTiming from = shown(timing);
    return from.effectiveWPM.value_or(from.wpm);
}

MorseTiming SettingsBindings::effective(const MorseTiming& timing, double value) {
    return AppSettings::playable(MorseTiming(shown(timing).wpm, std::round(value)));
}

SettingsBindings::Range SettingsBindings::effectiveRange(const MorseTiming& timing) {
    const double wpm = shown(timing).wpm;
    // At speed 7 the top is 6, and it stays 6 at lower speeds, so the range does not shrink
    // further or turn upside down.
    return {minEffective, std::max(wpm - AppSettings::effectiveGap, leastEffectiveTop)};
}

double SettingsBindings::volume(double value) {
    return SoundSettings::clampVolume(value);
}

} // namespace kestrune
