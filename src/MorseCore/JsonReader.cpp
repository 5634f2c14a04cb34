/*
 * Reads typed values out of parsed JSON and reports failure as a DecodeError carrying a dotted
 * path. The readers without a key check the kind of the value itself; those with a key step to a
 * member first and then hand over to them, through readMember for required members and
 * optionalMember for optional ones. Each step down, by member() or element(), makes a new reader
 * with a longer path and the same collector pointer. A reader holds only a pointer into the JSON.
 */
#include "MorseCore/JsonReader.h"

#include "MorseCore/Numbers.h"

#include <cmath>
#include <limits>

namespace kestrune {

namespace {

// 2^63: the doubles that convert to a 64-bit integer lie strictly between -2^63 and 2^63 (an
// integer literal beyond that range reaches nlohmann as a double rounded to 2^63 or -2^63).
constexpr double integerLimit = 9223372036854775808.0;

// Takes the number as text because integer() meets it both as an unsigned integer and as a double.
DecodeError doesNotFit(std::string path, const std::string& number) {
    return {std::move(path), "Parsed JSON number <" + number + "> does not fit in Int."};
}

} // namespace

// An error at the root has an empty path, so its message stands alone without a leading colon.
std::string DecodeError::description() const {
    return path.empty() ? message : path + ": " + message;
}

std::string_view jsonKindName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::object:
        return "a dictionary";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::boolean:
        return "a Boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    // Named instead of covered by a default, so that the compiler can warn when a kind is not
    // handled.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "an unknown value";
}

// At the root the key is the whole path, without a leading dot: "tape", and below it "tape.marks".
std::string JsonReader::pathOf(std::string_view key) const {
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

// The temporary string lives until the call returns, so the view into it stays valid.
std::string JsonReader::pathOf(std::size_t index) const {
    return pathOf(std::string_view(std::to_string(index)));
}

// A value that is not an object gives false, not an error; optionalMember therefore tests for an
// object before it asks here.
bool JsonReader::has(std::string_view key) const {
    if (!m_value->is_object()) {
        return false;
    }
    const auto found = m_value->find(key);
    return found != m_value->end() && !found->is_null();
}

// The two failures carry different paths: a value that is not an object is reported at its own
// path, a missing or null member at the path the member would have.
Decoded<JsonReader> JsonReader::member(std::string_view key) const {
    if (!m_value->is_object()) {
        return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
    }
    const auto found = m_value->find(key);
    if (found == m_value->end() || found->is_null()) {
        return std::unexpected(keyNotFound(key));
    }
    return JsonReader(*found, pathOf(key), m_dropped);
}

// Success returns a copy of this reader, with the same path and collector.
Decoded<JsonReader> JsonReader::object() const {
    if (!m_value->is_object()) {
        return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
    }
    return *this;
}

Decoded<JsonReader> JsonReader::array() const {
    if (!m_value->is_array()) {
        return std::unexpected(typeMismatch("Array", *m_value, m_path));
    }
    return *this;
}

Decoded<double> JsonReader::number() const {
    if (!m_value->is_number()) {
        return std::unexpected(typeMismatch("Double", *m_value, m_path));
    }
    return m_value->get<double>();
}

Decoded<std::int64_t> JsonReader::integer() const {
    switch (m_value->type()) {
    case nlohmann::json::value_t::number_integer:
        return m_value->get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = m_value->get<std::uint64_t>();
        // The comparison is made on unsigned values, before the cast: 9223372036854775807 passes
        // and 9223372036854775808 is refused, where a cast first would turn it negative.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(doesNotFit(m_path, std::to_string(value)));
        }
        return static_cast<std::int64_t>(value);
    }
    case nlohmann::json::value_t::number_float: {
        const auto value = m_value->get<double>();
        // NaN fails every comparison, so it never passes.
        if (!(value > -integerLimit && value < integerLimit) || std::trunc(value) != value) {
            return std::unexpected(doesNotFit(m_path, Numbers::shortest(value)));
        }
        // The range test has to come before this cast, since converting a double outside the range
        // is undefined behaviour. 3.0 equals its truncation and gives 3; 1.5 truncates to 1,
        // differs and is refused.
        return static_cast<std::int64_t>(value);
    }
    default:
        return std::unexpected(typeMismatch("Int", *m_value, m_path));
    }
}

// The parser stores 1.0 and 1e0 as floating-point values, so the kind alone shows how the number
// was written. The range check is left to integer().
Decoded<std::int64_t> JsonReader::exactInteger() const {
    if (m_value->is_number_float()) {
        return std::unexpected(
            error("Expected to decode Int but found a number with a fraction or an exponent "
                  "instead."));
    }
    return integer();
}

Decoded<bool> JsonReader::boolean() const {
    if (!m_value->is_boolean()) {
        return std::unexpected(typeMismatch("Bool", *m_value, m_path));
    }
    return m_value->get<bool>();
}

Decoded<QString> JsonReader::string() const {
    if (!m_value->is_string()) {
        return std::unexpected(typeMismatch("String", *m_value, m_path));
    }
    // The bytes are taken as UTF-8; get_ref avoids an extra copy of the std::string on the way.
    return QString::fromStdString(m_value->get_ref<const std::string&>());
}

namespace {

// A member read with one of the value readers above.
template <typename Read>
auto readMember(const JsonReader& json, std::string_view key, Read read)
    -> std::invoke_result_t<Read, const JsonReader&> {
    // The reader passed on already carries the member's path, so a type mismatch found by read
    // names the member and not its parent.
    const auto field = json.member(key);
    if (!field) {
        return std::unexpected(field.error());
    }
    return read(*field);
}

} // namespace

// The lambda picks the overload without a key; the bare member name would be ambiguous as an
// argument.
Decoded<JsonReader> JsonReader::object(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.object(); });
}

Decoded<JsonReader> JsonReader::array(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.array(); });
}

Decoded<double> JsonReader::number(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.number(); });
}

Decoded<std::int64_t> JsonReader::integer(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.integer(); });
}

Decoded<bool> JsonReader::boolean(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.boolean(); });
}

Decoded<QString> JsonReader::string(std::string_view key) const {
    return readMember(*this, key, [](const JsonReader& field) { return field.string(); });
}

// Defined here and not in the header, which suffices because it is private and its callers are the
// members below. The value_type of what read returns is the plain type inside Decoded, so the
// result is a Decoded around an optional, never a nested Decoded.
template <typename Read>
auto JsonReader::optionalMember(std::string_view key, Read read) const
    -> Decoded<std::optional<typename std::invoke_result_t<Read, JsonReader>::value_type>> {
    using Value = typename std::invoke_result_t<Read, JsonReader>::value_type;
    if (!m_value->is_object()) {
        return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
    }
    if (!has(key)) {
        return std::optional<Value>();
    }
    // has() has just found a member that is not null, so member() cannot fail and its result is
    // dereferenced unchecked.
    auto value = read(*member(key));
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<Value>(*std::move(value));
}

Decoded<std::optional<JsonReader>> JsonReader::optionalObject(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.object(); });
}

Decoded<std::optional<JsonReader>> JsonReader::optionalArray(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.array(); });
}

Decoded<std::optional<double>> JsonReader::optionalNumber(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.number(); });
}

Decoded<std::optional<std::int64_t>> JsonReader::optionalInteger(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.integer(); });
}

// Absent gives none, but a member written as 1.0 is an error and not none.
Decoded<std::optional<std::int64_t>> JsonReader::optionalExactInteger(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.exactInteger(); });
}

Decoded<std::optional<bool>> JsonReader::optionalBoolean(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.boolean(); });
}

Decoded<std::optional<QString>> JsonReader::optionalString(std::string_view key) const {
    return optionalMember(key, [](const JsonReader& field) { return field.string(); });
}

// The kind is checked because nlohmann's own size() also counts the members of an object and gives
// 1 for a string or a number.
std::size_t JsonReader::size() const {
    return m_value->is_array() ? m_value->size() : 0;
}

JsonReader JsonReader::element(std::size_t position) const {
    // Static because the returned reader keeps a pointer to it. That reader still has the path of
    // the requested position, so a later error names the element asked for.
    static const nlohmann::json absent;
    // Out of range or not an array: a null value, which reads as nothing of any kind.
    const nlohmann::json& value = position < size() ? (*m_value)[position] : absent;
    return JsonReader(value, pathOf(position), m_dropped);
}

// Const although it appends: the collector is shared through a pointer and is not part of the
// reader's own state.
void JsonReader::noteDropped(std::optional<std::string> name) const {
    if (m_dropped) {
        m_dropped->append(name ? std::move(*name) : m_path);
    }
}

DecodeError JsonReader::keyNotFound(std::string_view key) const {
    return {pathOf(key), "No value associated with key \"" + std::string(key) + "\"."};
}

// Uses the path it is given, not the reader's own, so the caller decides which place the error
// names.
DecodeError JsonReader::typeMismatch(std::string_view expected, const nlohmann::json& found,
                                     std::string path) const {
    return {std::move(path), "Expected to decode " + std::string(expected) + " but found " +
                                 std::string(jsonKindName(found)) + " instead."};
}

} // namespace kestrune
