#pragma once

#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

namespace kestrune {

// The side tone's pitch and loudness as the user sets them; stored in the settings file as
// {"muted": ..., "pitch": ..., "volume": ...}. Every way a value enters clamps it, so a record
// always holds a usable pitch and volume.
class SoundSettings {
public:
    static constexpr double minPitch = 400;  // Hz
    static constexpr double maxPitch = 1000; // Hz
    static constexpr double defaultPitch = 600;
    static constexpr double defaultVolume = 0.5; // 0...1

    SoundSettings() = default;
    SoundSettings(double pitch, double volume, bool muted)
        : m_pitch(clampPitch(pitch))
        , m_volume(clampVolume(volume))
        , m_muted(muted) {}

    double pitch() const { return m_pitch; }
    double volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    void setPitch(double pitch) { m_pitch = clampPitch(pitch); }
    void setVolume(double volume) { m_volume = clampVolume(volume); }
    void setMuted(bool muted) { m_muted = muted; }

    // Not finite gives the default; otherwise clamped to minPitch...maxPitch.
    static double clampPitch(double pitch);
    // Not finite gives the default; otherwise clamped to 0...1.
    static double clampVolume(double volume);

    // All three keys are always written.
    nlohmann::json toJson() const;
    // Each key is read only when present (a missing one keeps its default); a present key of the
    // wrong type fails the read. Values are clamped.
    static Decoded<SoundSettings> fromJson(const JsonReader& json);

    friend bool operator==(const SoundSettings&, const SoundSettings&) = default;

private:
    double m_pitch = defaultPitch;
    double m_volume = defaultVolume;
    bool m_muted = false;
};

} // namespace kestrune
