#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestrune {

// Which way the Transcribe place converts.
enum class TranscribeDirection { morseToText, textToMorse };

// "morseToText" or "textToMorse".
QString rawValue(TranscribeDirection direction);
// None for any other text.
std::optional<TranscribeDirection> transcribeDirection(QStringView raw);

} // namespace kestrune
