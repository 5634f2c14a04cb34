/*
 * Turns stored bytes into JSON under a nesting limit, checks a document's version, and gives
 * identifiers one strict form and an order. Failures come back as values: a discarded document, an
 * error or an empty optional.
 */
#include "MorseCore/StoredFile.h"

#include <algorithm>
#include <iterator>

namespace kestrune {

QString FileVersionError::description() const {
    return version ? QStringLiteral("unknown version %1").arg(*version)
                   : QStringLiteral("unknown version");
}

nlohmann::json parseStoredDocument(const QByteArray& bytes) {
    // The parser itself keeps its nesting on the heap; a container past the limit is left out of
    // the value as it is parsed, and the whole document then counts as unreadable.
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t limit =
        [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            // The depth counts the enclosing containers, so the outermost opens at 0. Depths 0 to
            // 63 pass, and a 65th nested container sets the flag.
            if (opens && depth >= storedDocumentDepthLimit) {
                tooDeep = true;
                return false;
            }
            return true;
        };
    nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), limit,
                                                /*allow_exceptions=*/false);
    // Without the flag the caller would get a valid-looking document that silently lacks the
    // skipped container.
    if (tooDeep) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return json;
}

std::optional<StoredReadError> checkFileVersion(const JsonReader& json, std::int64_t expected) {
    if (const auto object = json.object(); !object) {
        return object.error();
    }
    const auto version = json.optionalExactInteger("version");
    if (!version) {
        return version.error();
    }
    // The inner optional is empty when the key is absent, and it is handed on so that the error
    // can tell a missing version from a different one.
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
        // QUuid::fromString also takes a braced form, so the shape is settled here before it is
        // called.
        if (dash ? unit != u'-' : !hex) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

// Each field prints as fixed-width hexadecimal, highest digit first, so comparing the numbers
// orders them as their texts would.
bool uuidTextBefore(const QUuid& a, const QUuid& b) {
    if (a.data1 != b.data1) {
        return a.data1 < b.data1;
    }
    if (a.data2 != b.data2) {
        return a.data2 < b.data2;
    }
    if (a.data3 != b.data3) {
        return a.data3 < b.data3;
    }
    return std::lexicographical_compare(std::begin(a.data4), std::end(a.data4), std::begin(b.data4),
                                        std::end(b.data4));
}

} // namespace kestrune
