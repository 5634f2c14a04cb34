#pragma once

#include "MorseCore/JsonReader.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <variant>

namespace kestrune {

// Why a stored document is not read as a record of this program's version: the version it holds,
// or none when it holds none. A store lists or sets such a file aside and never writes over it.
struct FileVersionError {
    enum class Kind { unknownVersion };

    Kind kind = Kind::unknownVersion;
    std::optional<std::int64_t> version;

    static FileVersionError makeUnknownVersion(std::optional<std::int64_t> version) {
        return {Kind::unknownVersion, version};
    }
    // "unknown version 2", or "unknown version" when the document holds none.
    QString description() const;

    friend bool operator==(const FileVersionError&, const FileVersionError&) = default;
};

// A document that is no object or whose "version" is not an integer written without a fraction
// fails with the decode error; a missing version or another one with the version error.
using StoredReadError = std::variant<DecodeError, FileVersionError>;

// The most containers a stored document may nest. No record comes near it; a file far deeper
// would exhaust the stack of the code that copies or walks the value, one call per level.
inline constexpr int storedDocumentDepthLimit = 64;

// A stored file's bytes as JSON, as every store reads them. Never throws: discarded for bytes
// that are not JSON or that nest deeper than storedDocumentDepthLimit.
nlohmann::json parseStoredDocument(const QByteArray& bytes);

// Nothing when the document is an object of version `expected`; else why it is not read.
std::optional<StoredReadError> checkFileVersion(const JsonReader& json, std::int64_t expected);

// Exactly 8-4-4-4-12 hexadecimal digits: the only form of an identifier that may name a file.
// Braces, missing dashes and anything else give none.
std::optional<QUuid> plainUuid(QStringView text);

// Whether `a` comes before `b` in the order of their upper-case texts, without making the texts
// (a sort by them allocated twice per comparison): the text's digits are the fields in order.
bool uuidTextBefore(const QUuid& a, const QUuid& b);

} // namespace kestrune
