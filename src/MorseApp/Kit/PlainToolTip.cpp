/*
 * Escapes text into one paragraph of markup; empty text stays empty, showing no tooltip.
 */
#include "MorseApp/Kit/PlainToolTip.h"

namespace kestrune {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

} // namespace kestrune
