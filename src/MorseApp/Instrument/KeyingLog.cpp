/*
 * Defines the logging category for keying and turns one decoded letter into a single log line,
 * with each press as start+duration and times to three decimals.
 */
#include "MorseApp/Instrument/KeyingLog.h"

namespace kestrune {

Q_LOGGING_CATEGORY(keyingLog, "com.vantorel.kestrune.keying", QtInfoMsg)

QString KeyingLog::describe(const TimedLetter& letter) {
    QString presses;
    for (const TimedMark& press : letter.presses) {
        // Only a press after the first gets the separating space, since the list is still empty
        // for the first.
        presses += QStringLiteral("%1%2+%3")
                       .arg(presses.isEmpty() ? QString() : QStringLiteral(" "))
                       .arg(press.start, 0, 'f', 3)
                       .arg(press.duration, 0, 'f', 3);
    }
    return QStringLiteral("%1 %2 [%3] unit %4%5")
        .arg(letter.glyph ? letter.glyph->key() : QStringLiteral("?"), codeText(letter.code),
             presses)
        .arg(letter.unit, 0, 'f', 3)
        .arg(letter.heldByPatience ? QStringLiteral(", held for the letter asked") : QString());
}

} // namespace kestrune
