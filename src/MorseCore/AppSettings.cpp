/*
 * Turns the settings file's bytes into an AppSettings value and back. Reading runs from read
 * through fromJson, which accepts the version before it looks at another member, then lays each
 * decoded member over a default-constructed value and stops at the first one that fails. Some
 * values are forgiven instead: speeds pass through playable, and an unknown finish or an
 * unreadable direction gives way to its default. Writing runs from encode through toJson, which
 * tests the floating-point numbers before it builds the document, so a failure yields no partial
 * output.
 */
#include "MorseCore/AppSettings.h"

#include "MorseCore/StoredFile.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kestrune {

namespace {

// A member that is absent or null reads as its default; any other value through `read`.
template <typename T, typename Read>
Decoded<T> optionalRecord(const JsonReader& json, std::string_view key, T fallback, Read read) {
    if (!json.has(key)) {
        return fallback;
    }
    const auto member = json.member(key);
    if (!member) {
        return std::unexpected(member.error());
    }
    return read(*member);
}

// Neither half has a fallback of its own: a failed lookup or decode of "timing" or "keying" fails
// the whole instrument, and through fromJson the whole file. Defaults apply only when the entire
// "instrument" member is absent or null.
Decoded<InstrumentSettings> readInstrument(const JsonReader& json) {
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    // Read member by member rather than through InstrumentSettings::fromJson, which refuses a
    // speed of zero: here every stored speed is made playable instead.
    const auto timingJson = json.member("timing");
    if (!timingJson) {
        return std::unexpected(timingJson.error());
    }
    // Only the check matters, the object itself is not used: a timing of another type is refused
    // with this error before MorseTiming::fromJson sees it.
    const auto timingObject = timingJson->object();
    if (!timingObject) {
        return std::unexpected(timingObject.error());
    }
    const auto timing = MorseTiming::fromJson(*timingJson);
    if (!timing) {
        return std::unexpected(timing.error());
    }
    const auto keyingJson = json.member("keying");
    if (!keyingJson) {
        return std::unexpected(keyingJson.error());
    }
    const auto keying = KeyingMode::fromJson(*keyingJson);
    if (!keying) {
        return std::unexpected(keying.error());
    }
    return InstrumentSettings(AppSettings::playable(*timing), *keying);
}

// nlohmann's dump writes a number that is not finite as null, which would lose the value silently,
// so such numbers are stopped here. The path serves only to name the field in the message.
std::expected<void, std::string> checkFinite(double value, std::string_view path) {
    if (std::isfinite(value)) {
        return {};
    }
    return std::unexpected(std::string(path) + ": the number " +
                           (std::isnan(value) ? std::string("nan") : std::string("inf")) +
                           " cannot be written in JSON");
}

} // namespace

std::string AppSettings::ReadError::description() const {
    if (kind == Kind::undecodable) {
        return decode.description();
    }
    return version ? "unknown version " + std::to_string(*version) : std::string("no version");
}

MorseTiming AppSettings::playable(const MorseTiming& timing) {
    // The finite test has to come first, because std::clamp hands a NaN straight through. A speed
    // of 3 becomes 5, 60 becomes 40, and infinity becomes 15 rather than 40.
    const double wpm =
        std::isfinite(timing.wpm) ? std::clamp(timing.wpm, minWPM, maxWPM) : fallbackWPM;
    std::optional<double> effective;
    if (timing.effectiveWPM && std::isfinite(*timing.effectiveWPM)) {
        // The gap is measured after both speeds have been adjusted. With 18 and 3 the effective
        // speed is raised to 5 and kept, 13 below; with 60 and 39.5 the speed is first cut to 40,
        // the gap is 0.5, and the effective speed is dropped.
        const double raised = std::max(*timing.effectiveWPM, minWPM);
        if (wpm - raised >= effectiveGap) {
            effective = raised;
        }
    }
    return MorseTiming(wpm, effective);
}

std::expected<AppSettings, AppSettings::ReadError>
AppSettings::fromJson(const JsonReader& json, const FinishKnown& finishKnown) {
    const auto undecodable = [](DecodeError error) {
        return std::unexpected(ReadError::makeUndecodable(std::move(error)));
    };
    const auto object = json.object();
    if (!object) {
        return undecodable(object.error());
    }
    const auto version = json.optionalExactInteger("version");
    if (!version) {
        return undecodable(version.error());
    }
    // An empty version and a different number, such as 2, both end here and differ only in what
    // the error carries; a version that does not decode has already returned as undecodable.
    if (!*version || **version != fileVersion) {
        return std::unexpected(ReadError::makeUnknownVersion(*version));
    }

    // Each fallback below is the member's own default from this object, so an absent member leaves
    // it unchanged.
    AppSettings settings;
    const auto instrument =
        optionalRecord(json, "instrument", settings.instrument, &readInstrument);
    if (!instrument) {
        return undecodable(instrument.error());
    }
    settings.instrument = *instrument;

    const auto sound = optionalRecord(json, "sound", settings.sound, &SoundSettings::fromJson);
    if (!sound) {
        return undecodable(sound.error());
    }
    settings.sound = *sound;

    const auto binding = optionalRecord(json, "binding", settings.binding, &KeyBinding::fromJson);
    if (!binding) {
        return undecodable(binding.error());
    }
    settings.binding = *binding;

    const auto finish = json.optionalString("finish");
    if (!finish) {
        return undecodable(finish.error());
    }
    // Calling an empty std::function throws, so finishKnown is tested before it is used. Without
    // it, or when it rejects the identifier, the default finish stays and the file still reads.
    if (*finish && finishKnown && finishKnown(**finish)) {
        settings.finish = **finish;
    }

    const auto anywhere =
        optionalRecord(json, "anywhere", settings.anywhere, &AnywhereSettings::fromJson);
    if (!anywhere) {
        return undecodable(anywhere.error());
    }
    settings.anywhere = *anywhere;

    // A direction that does not read never costs the rest of the file.
    if (const auto direction = json.optionalString("transcribeDirection");
        direction && *direction) {
        // The namespace is spelled out because the data member of the same name hides the function
        // inside this struct. Text that names no direction gives morseToText.
        settings.transcribeDirection =
            kestrune::transcribeDirection(**direction).value_or(TranscribeDirection::morseToText);
    }
    return settings;
}

std::expected<AppSettings, AppSettings::ReadError>
AppSettings::read(const QByteArray& bytes, const FinishKnown& finishKnown) {
    const nlohmann::json json = parseStoredDocument(bytes);
    if (json.is_discarded()) {
        return std::unexpected(
            ReadError::makeUndecodable({{}, "The given data was not valid JSON."}));
    }
    return fromJson(JsonReader(json), finishKnown);
}

std::expected<nlohmann::json, std::string> AppSettings::toJson() const {
    const MorseTiming& timing = instrument.timing;
    if (auto ok = checkFinite(timing.wpm, "instrument.timing.wpm"); !ok) {
        return std::unexpected(ok.error());
    }
    if (timing.effectiveWPM) {
        if (auto ok = checkFinite(*timing.effectiveWPM, "instrument.timing.effectiveWPM"); !ok) {
            return std::unexpected(ok.error());
        }
    }
    if (auto ok = checkFinite(sound.pitch(), "sound.pitch"); !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = checkFinite(sound.volume(), "sound.volume"); !ok) {
        return std::unexpected(ok.error());
    }
    nlohmann::json json = nlohmann::json::object();
    json["version"] = fileVersion;
    json["instrument"] = instrument.toJson();
    json["sound"] = sound.toJson();
    json["binding"] = binding.toJson();
    json["finish"] = finish.toStdString();
    json["anywhere"] = anywhere.toJson();
    json["transcribeDirection"] = rawValue(transcribeDirection).toStdString();
    return json;
}

std::expected<QByteArray, std::string> AppSettings::encode() const {
    const auto json = toJson();
    if (!json) {
        return std::unexpected(json.error());
    }
    // The keys come out sorted because nlohmann's default object is an ordered map, whatever order
    // toJson sets them in.
    const std::string text = json->dump(2) + "\n";
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace kestrune
