#pragma once

#include "MorseCore/DroppedPieces.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
// every error names what failed. Strict types: an integer rejects 1.5, a number rejects a string
// or a Boolean, and a missing key is told apart from a wrong type. A null member reads as absent,
// as optional members are written.
//
// Lossy readers pass a DroppedPieces collector in at the root; every reader derived from this one
// shares it, and noteDropped() names skipped pieces there. Without a collector a lossy read works
// the same and names nothing. The viewed JSON and the collector must outlive the reader. Never
// throws.
class JsonReader {
public:
    explicit JsonReader(const nlohmann::json& value, std::string path = {},
                        DroppedPieces* dropped = nullptr)
        : m_value(&value)
        , m_path(std::move(path))
        , m_dropped(dropped) {}

    const nlohmann::json& value() const { return *m_value; }
    const std::string& path() const { return m_path; }
    DroppedPieces* dropped() const { return m_dropped; }

    // The path of a member or an element below this value.
    std::string pathOf(std::string_view key) const;
    std::string pathOf(std::size_t index) const;

    // Present and not null.
    bool has(std::string_view key) const;
    // A member of any kind.
    Decoded<JsonReader> member(std::string_view key) const;

    // This value itself.
    Decoded<JsonReader> object() const;
    Decoded<JsonReader> array() const;
    // Any JSON number, integer or not (a stored infinity stays infinite: callers that need a
    // finite value check it).
    Decoded<double> number() const;
    // A whole number that fits in 64 bits; 3.0 reads as 3, 1.5 and 1e20 do not read.
    Decoded<std::int64_t> integer() const;
    // An integer as written: a number without a fraction or an exponent that fits in 64 bits, so
    // that 1.0 and 1e0 do not read (for fields such as a file's version).
    Decoded<std::int64_t> exactInteger() const;
    Decoded<bool> boolean() const;
    Decoded<QString> string() const;

    // A required member: absent is keyNotFound, another kind a type mismatch.
    Decoded<JsonReader> object(std::string_view key) const;
    Decoded<JsonReader> array(std::string_view key) const;
    Decoded<double> number(std::string_view key) const;
    Decoded<std::int64_t> integer(std::string_view key) const;
    Decoded<bool> boolean(std::string_view key) const;
    Decoded<QString> string(std::string_view key) const;

    // An optional member: absent is none, another kind is still an error.
    Decoded<std::optional<JsonReader>> optionalObject(std::string_view key) const;
    Decoded<std::optional<JsonReader>> optionalArray(std::string_view key) const;
    Decoded<std::optional<double>> optionalNumber(std::string_view key) const;
    Decoded<std::optional<std::int64_t>> optionalInteger(std::string_view key) const;
    Decoded<std::optional<std::int64_t>> optionalExactInteger(std::string_view key) const;
    Decoded<std::optional<bool>> optionalBoolean(std::string_view key) const;
    Decoded<std::optional<QString>> optionalString(std::string_view key) const;

    // The elements of an array (0 for any other kind) and one of them by position.
    std::size_t size() const;
    JsonReader element(std::size_t position) const;

    // Names a skipped piece in the collector, if there is one: the given name, or this value's
    // path.
    void noteDropped(std::optional<std::string> name = std::nullopt) const;

    // An optional member read lossily: a piece of the wrong kind is named as dropped and reads
    // as absent, e.g. orDropped(json.optionalBoolean("truncated")).value_or(false).
    template <typename T>
    std::optional<T> orDropped(Decoded<std::optional<T>> read) const {
        if (!read) {
            noteDropped(read.error().path);
            return std::nullopt;
        }
        return *std::move(read);
    }

    // Each element of this array read by `read`, which returns a Decoded<T> and takes the
    // element's reader and, if it wants, its position. An element that does not read is named by
    // its path ("tape.marks.3") and skipped; the rest keep their order. A value that is not an
    // array is named itself and gives no elements.
    template <typename Read>
    auto lossyElements(Read&& read) const {
        using Result = decltype(readElement(read, *this, 0));
        std::vector<typename Result::value_type> kept;
        if (!m_value->is_array()) {
            noteDropped();
            return kept;
        }
        kept.reserve(m_value->size());
        for (std::size_t position = 0; position < m_value->size(); ++position) {
            const JsonReader entry = element(position);
            Result value = readElement(read, entry, position);
            if (value) {
                kept.push_back(*std::move(value));
            } else {
                entry.noteDropped();
            }
        }
        return kept;
    }

    DecodeError keyNotFound(std::string_view key) const;
    DecodeError typeMismatch(std::string_view expected, const nlohmann::json& found,
                             std::string path) const;
    DecodeError error(std::string message) const { return {m_path, std::move(message)}; }

private:
    template <typename Read>
    static auto readElement(Read& read, const JsonReader& entry, std::size_t position) {
        if constexpr (std::is_invocable_v<Read&, const JsonReader&, std::size_t>) {
            return std::invoke(read, entry, position);
        } else {
            return std::invoke(read, entry);
        }
    }

    // A member of the expected kind read by `read`, or none when absent.
    template <typename Read>
    auto optionalMember(std::string_view key, Read read) const
        -> Decoded<std::optional<typename std::invoke_result_t<Read, JsonReader>::value_type>>;

    const nlohmann::json* m_value;
    std::string m_path;
    DroppedPieces* m_dropped;
};

// The JSON type name used in messages: "a string", "an array", "null", ...
std::string_view jsonKindName(const nlohmann::json& value);

} // namespace kestrune
