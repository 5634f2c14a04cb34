/*
 * Prints Library items, their kinds and sources, and the errors of reading them. An item is shown
 * as its whole JSON, so a difference in a field that toJson writes can be seen.
 */
#pragma once

#include "MorseCore/LibraryItem.h"
#include "Support/SessionTapePrinters.h"

#include <ostream>
#include <variant>

// Readable failure messages for Library items and their read errors.

namespace kestrune {

inline void PrintTo(LibraryKind kind, std::ostream* os) {
    *os << rawValue(kind).toStdString();
}

inline void PrintTo(LibrarySource source, std::ostream* os) {
    *os << rawValue(source).toStdString();
}

inline void PrintTo(const LibraryItem::FileError& error, std::ostream* os) {
    *os << "unknownVersion(";
    if (error.version) {
        *os << *error.version;
    } else {
        *os << "none";
    }
    *os << ')';
}

inline void PrintTo(const LibraryItem::ReadError& error, std::ostream* os) {
    // The lambda is compiled for each alternative of the variant, so an alternative that no
    // PrintTo accepts stops the build.
    std::visit([os](const auto& alternative) { PrintTo(alternative, os); }, error);
}

inline void PrintTo(const LibraryItem& item, std::ostream* os) {
    *os << "LibraryItem(" << item.toJson().dump() << ')';
}

} // namespace kestrune
