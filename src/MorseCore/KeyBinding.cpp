/*
 * Converts the key choices to and from JSON. In decoding, each member goes through readKey, which
 * ends in a key code, the default or an error, and the first error stops the whole decoding. The
 * binding is filled in only after all three have read.
 */
#include "MorseCore/KeyBinding.h"

#include <limits>
#include <string>

namespace kestrune {

namespace {

Decoded<std::uint16_t> readKey(const JsonReader& json, std::string_view key,
                               std::uint16_t fallback) {
    const auto value = json.optionalInteger(key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!*value) {
        return fallback;
    }
    // The outer dereference opens the Decoded and the inner one the optional; both were checked
    // above.
    const std::int64_t code = **value;
    // Checked at 64 bits, before narrowing: 65585 cut to 16 bits would become 49 and pass for a
    // real key.
    if (code < 0 || code > std::numeric_limits<std::uint16_t>::max()) {
        return std::unexpected(DecodeError{json.pathOf(key), "Parsed JSON number <" +
                                                                 std::to_string(code) +
                                                                 "> does not fit in UInt16."});
    }
    // Comes after the range check, so an out-of-range number is an error and never falls back to
    // the default.
    if (code == KeyBinding::capsLock) {
        return fallback;
    }
    return static_cast<std::uint16_t>(code);
}

} // namespace

nlohmann::json KeyBinding::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["straightKey"] = straightKey;
    json["ditKey"] = ditKey;
    json["dahKey"] = dahKey;
    return json;
}

Decoded<KeyBinding> KeyBinding::fromJson(const JsonReader& json) {
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    KeyBinding binding;
    const auto straight = readKey(json, "straightKey", defaultStraightKey);
    if (!straight) {
        return std::unexpected(straight.error());
    }
    const auto dit = readKey(json, "ditKey", defaultDitKey);
    if (!dit) {
        return std::unexpected(dit.error());
    }
    const auto dah = readKey(json, "dahKey", defaultDahKey);
    if (!dah) {
        return std::unexpected(dah.error());
    }
    binding.straightKey = *straight;
    binding.ditKey = *dit;
    binding.dahKey = *dah;
    return binding;
}

} // namespace kestrune
