#include "MorseCore/StoredFile.h"

namespace kestrune {

QString FileVersionError::description() const {
    return version ? QStringLiteral("unknown version %1").arg(*version)
                   : QStringLiteral("unknown version");
}

std::optional<StoredReadError> checkFileVersion(const JsonReader& json, std::int64_t expected) {
    if (const auto object = json.object(); !object) {
        return object.error();
    }
    const auto version = json.optionalExactInteger("version");
    if (!version) {
        return version.error();
    }
    if (!*version || **version != expected) {
        return FileVersionError::makeUnknownVersion(*version);
    }
    return std::nullopt;
}

std::optional<QUuid> plainUuid(QStringView text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
                         (unit >= u'A' && unit <= u'F');
        if (dash ? unit != u'-' : !hex) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace kestrune
