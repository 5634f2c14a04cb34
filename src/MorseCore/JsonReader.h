#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Why a stored record did not read: where (a dotted path such as "tape.marks.3") and what.
struct DecodeError {
    std::string path;
    std::string message;

    // "tape.marks.3: Expected to decode Double but found a string instead."
    std::string description() const;
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <typename T>
using Decoded = std::expected<T, DecodeError>;

// A read-only view of one JSON value that knows its path from the document's root, so that
// every error names what failed. Strict types: an integer field rejects 1.5, a number field
// rejects a string or a Boolean, and a missing key is told apart from a wrong type.
class JsonReader {
public:
    explicit JsonReader(const nlohmann::json& value, std::string path = {})
        : m_value(&value)
        , m_path(std::move(path)) {}

    const nlohmann::json& value() const { return *m_value; }
    const std::string& path() const { return m_path; }

    // The path of a member or an element below this value.
    std::string pathOf(std::string_view key) const;
    std::string pathOf(std::size_t index) const;

    // Present and not null (a null member reads as absent, as optional members are written).
    bool has(std::string_view key) const;

    Decoded<JsonReader> member(std::string_view key) const;
    Decoded<JsonReader> object() const;

    // Any JSON number, integer or not.
    Decoded<double> number(std::string_view key) const;
    Decoded<std::optional<double>> optionalNumber(std::string_view key) const;

    DecodeError keyNotFound(std::string_view key) const;
    DecodeError typeMismatch(std::string_view expected, const nlohmann::json& found,
                             std::string path) const;
    DecodeError error(std::string message) const { return {m_path, std::move(message)}; }

private:
    const nlohmann::json* m_value;
    std::string m_path;
};

// The JSON type name used in messages: "a string", "an array", "null", ...
std::string_view jsonKindName(const nlohmann::json& value);

} // namespace kestrune
