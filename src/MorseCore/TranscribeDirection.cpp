/*
 * Maps the two directions to fixed strings and back, by exact comparison. Both functions must
 * spell a string alike, or a written direction would read back as none.
 */
#include "MorseCore/TranscribeDirection.h"

namespace kestrune {

QString rawValue(TranscribeDirection direction) {
    return direction == TranscribeDirection::morseToText ? QStringLiteral("morseToText")
                                                         : QStringLiteral("textToMorse");
}

std::optional<TranscribeDirection> transcribeDirection(QStringView raw) {
    if (raw == u"morseToText") {
        return TranscribeDirection::morseToText;
    }
    if (raw == u"textToMorse") {
        return TranscribeDirection::textToMorse;
    }
    return std::nullopt;
}

} // namespace kestrune
