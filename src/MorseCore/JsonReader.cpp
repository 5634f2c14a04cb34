#include "MorseCore/JsonReader.h"

namespace kestrune {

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
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "an unknown value";
}

std::string JsonReader::pathOf(std::string_view key) const {
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

std::string JsonReader::pathOf(std::size_t index) const {
    return pathOf(std::string_view(std::to_string(index)));
}

bool JsonReader::has(std::string_view key) const {
    if (!m_value->is_object()) {
        return false;
    }
    const auto found = m_value->find(key);
    return found != m_value->end() && !found->is_null();
}

Decoded<JsonReader> JsonReader::object() const {
    if (!m_value->is_object()) {
        return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
    }
    return *this;
}

Decoded<JsonReader> JsonReader::member(std::string_view key) const {
    if (!m_value->is_object()) {
        return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
    }
    const auto found = m_value->find(key);
    if (found == m_value->end() || found->is_null()) {
        return std::unexpected(keyNotFound(key));
    }
    return JsonReader(*found, pathOf(key));
}

Decoded<double> JsonReader::number(std::string_view key) const {
    const auto field = member(key);
    if (!field) {
        return std::unexpected(field.error());
    }
    if (!field->value().is_number()) {
        return std::unexpected(typeMismatch("Double", field->value(), field->path()));
    }
    return field->value().get<double>();
}

Decoded<std::optional<double>> JsonReader::optionalNumber(std::string_view key) const {
    if (!has(key)) {
        if (!m_value->is_object()) {
            return std::unexpected(typeMismatch("Dictionary", *m_value, m_path));
        }
        return std::optional<double>();
    }
    const auto value = number(key);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<double>(*value);
}

DecodeError JsonReader::keyNotFound(std::string_view key) const {
    return {pathOf(key), "No value associated with key \"" + std::string(key) + "\"."};
}

DecodeError JsonReader::typeMismatch(std::string_view expected, const nlohmann::json& found,
                                     std::string path) const {
    return {std::move(path), "Expected to decode " + std::string(expected) + " but found " +
                                 std::string(jsonKindName(found)) + " instead."};
}

} // namespace kestrune
