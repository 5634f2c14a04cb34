/*
 * Bounds the tone settings and converts them to and from JSON. Reading ends in the clamping
 * constructor, so an out-of-range number is pulled in while a wrong type is returned as an error.
 */
#include "MorseCore/SoundSettings.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

double SoundSettings::clampPitch(double pitch) {
    // Finiteness is tested first because std::clamp would let a NaN through. A pitch of 1200 gives
    // 1000, but infinity gives the default 600.
    return std::isfinite(pitch) ? std::clamp(pitch, minPitch, maxPitch) : defaultPitch;
}

double SoundSettings::clampVolume(double volume) {
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : defaultVolume;
}

nlohmann::json SoundSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["pitch"] = m_pitch;
    json["volume"] = m_volume;
    json["muted"] = m_muted;
    return json;
}

Decoded<SoundSettings> SoundSettings::fromJson(const JsonReader& json) {
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    const auto pitch = json.optionalNumber("pitch");
    // This tests the decode result only; an absent key passes as an empty inner optional.
    if (!pitch) {
        return std::unexpected(pitch.error());
    }
    const auto volume = json.optionalNumber("volume");
    if (!volume) {
        return std::unexpected(volume.error());
    }
    const auto muted = json.optionalBoolean("muted");
    if (!muted) {
        return std::unexpected(muted.error());
    }
    return SoundSettings(pitch->value_or(defaultPitch), volume->value_or(defaultVolume),
                         muted->value_or(false));
}

} // namespace kestrune
