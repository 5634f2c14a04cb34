/*
 * Converts the settings to and from a JSON object, leaving each half to its own type. Decoding
 * reads timing before keying and returns the first error, so a document that is wrong in both
 * reports only the timing.
 */
#include "MorseCore/InstrumentSettings.h"

namespace kestrune {

nlohmann::json InstrumentSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["timing"] = timing.toJson();
    json["keying"] = keying.toJson();
    return json;
}

Decoded<InstrumentSettings> InstrumentSettings::fromJson(const JsonReader& json) {
    const auto timingJson = json.member("timing");
    if (!timingJson) {
        return std::unexpected(timingJson.error());
    }
    const auto timing = MorseTiming::fromJson(*timingJson);
    if (!timing) {
        return std::unexpected(timing.error());
    }
    // The timing has decoded by now, so this error is built by hand with the path of its wpm
    // member, "timing.wpm" when the reader sits at the root.
    if (!timing->hasUsableSpeed()) {
        return std::unexpected(DecodeError{timingJson->pathOf("wpm"),
                                           "Expected a speed above zero words per minute."});
    }
    const auto keyingJson = json.member("keying");
    if (!keyingJson) {
        return std::unexpected(keyingJson.error());
    }
    const auto keying = KeyingMode::fromJson(*keyingJson);
    if (!keying) {
        return std::unexpected(keying.error());
    }
    return InstrumentSettings(*timing, *keying);
}

} // namespace kestrune
