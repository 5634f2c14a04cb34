/*
 * Converts the settings to JSON and back under the same six keys. Reading is lenient: a missing or
 * unusable field takes its default on its own, and only a value that is not an object fails as a
 * whole.
 */
#include "MorseCore/AnywhereSettings.h"

#include <algorithm>
#include <string_view>

namespace kestrune {

namespace {

bool readBool(const JsonReader& json, std::string_view key, bool fallback) {
    const auto value = json.optionalBoolean(key);
    // The outer test catches a failed read, the inner one an absent value; both give the fallback.
    return value && *value ? **value : fallback;
}

std::uint16_t readModifier(const JsonReader& json, std::string_view key, std::uint16_t fallback) {
    const auto value = json.optionalInteger(key);
    if (!value || !*value) {
        return fallback;
    }
    const std::int64_t code = **value;
    const auto& keys = AnywhereSettings::modifierKeys;
    // Compared at 64 bits, before narrowing: 65,591 would otherwise wrap to 55 and might pass for
    // a listed key.
    const bool modifier =
        std::ranges::any_of(keys, [code](std::uint16_t key) { return key == code; });
    return modifier ? static_cast<std::uint16_t>(code) : fallback;
}

} // namespace

nlohmann::json AnywhereSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["straightKey"] = straightKey;
    json["ditKey"] = ditKey;
    json["dahKey"] = dahKey;
    json["sound"] = sound;
    json["showInMenuBar"] = showInMenuBar;
    return json;
}

Decoded<AnywhereSettings> AnywhereSettings::fromJson(const JsonReader& json) {
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    // Starts from the member defaults, which serve as fallbacks for the booleans.
    AnywhereSettings settings;
    settings.enabled = readBool(json, "enabled", settings.enabled);
    settings.straightKey = readModifier(json, "straightKey", defaultStraightKey);
    settings.ditKey = readModifier(json, "ditKey", defaultDitKey);
    settings.dahKey = readModifier(json, "dahKey", defaultDahKey);
    settings.sound = readBool(json, "sound", settings.sound);
    settings.showInMenuBar = readBool(json, "showInMenuBar", settings.showInMenuBar);
    return settings;
}

} // namespace kestrune
