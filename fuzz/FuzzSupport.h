#pragma once

#include "MorseCore/StoredFile.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrune::fuzz {

// The input as a file's bytes.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)};
}

// The input as pasted or typed text: invalid UTF-8 turns into replacement characters, as it does
// on the clipboard's way in.
inline QString text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// JSON as the stores parse it.
inline nlohmann::json parsed(const QByteArray& bytes) {
    return parseStoredDocument(bytes);
}

// JSON as the stores write it.
inline QByteArray written(const nlohmann::json& json) {
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text + '\n');
}

// A property that does not hold is a crash, so that libFuzzer keeps the input that broke it.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

} // namespace kestrune::fuzz
