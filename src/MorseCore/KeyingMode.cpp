/*
 * Writes a keying mode as a JSON object whose single key names its kind, and reads it back
 * strictly. Reading first settles which of the two known keys is there, then checks the contents
 * of that one, and hands the first failure back to the caller.
 */
#include "MorseCore/KeyingMode.h"

#include <string_view>

namespace kestrune {

namespace {

constexpr std::string_view straightKey = "straight";
constexpr std::string_view paddlesKey = "paddles";
constexpr std::string_view modeKey = "_0";

// The member as it stands, null included: a null case is a wrong type, not a missing case.
Decoded<JsonReader> caseObject(const JsonReader& json, std::string_view key) {
    // The key must be present, as fromJson has checked with contains: the end iterator must not be
    // dereferenced.
    const auto found = json.value().find(key);
    return JsonReader(*found, json.pathOf(key)).object();
}

} // namespace

nlohmann::json KeyingMode::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    if (kind == Kind::paddles) {
        json[paddlesKey] = {{modeKey, rawValue(mode).toStdString()}};
    } else {
        json[straightKey] = nlohmann::json::object();
    }
    return json;
}

Decoded<KeyingMode> KeyingMode::fromJson(const JsonReader& json) {
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    const bool straight = json.value().contains(straightKey);
    const bool paddles = json.value().contains(paddlesKey);
    // Equal flags mean both keys or neither, so one comparison refuses {} as well as an object
    // holding both.
    if (straight == paddles) {
        return std::unexpected(json.error("Invalid number of keys found, expected one."));
    }
    if (straight) {
        const auto contents = caseObject(json, straightKey);
        if (!contents) {
            return std::unexpected(contents.error());
        }
        return makeStraight();
    }
    const auto contents = caseObject(json, paddlesKey);
    if (!contents) {
        return std::unexpected(contents.error());
    }
    const auto raw = contents->member(modeKey);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    // The type is checked before get_ref, which throws when the value is not a string.
    if (!raw->value().is_string()) {
        return std::unexpected(raw->typeMismatch("String", raw->value(), raw->path()));
    }
    const auto& text = raw->value().get_ref<const std::string&>();
    const auto parsed = iambicMode(QString::fromStdString(text));
    if (!parsed) {
        return std::unexpected(
            raw->error("Cannot initialize IambicMode from invalid String value " + text));
    }
    return makePaddles(*parsed);
}

} // namespace kestrune
