#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestrune {

// What a paddle squeeze leaves behind: mode B adds one more element after release.
enum class IambicMode { a, b };

// "a" and "b", as stored in JSON.
inline QString rawValue(IambicMode mode) {
    return mode == IambicMode::a ? QStringLiteral("a") : QStringLiteral("b");
}

inline std::optional<IambicMode> iambicMode(QStringView raw) {
    if (raw == u"a") {
        return IambicMode::a;
    }
    if (raw == u"b") {
        return IambicMode::b;
    }
    return std::nullopt;
}

} // namespace kestrune
