/*
 * Fits a line in three stages: unchanged if it is narrow enough, then scaled down, then cut at the
 * smallest scale and ended with an ellipsis. The width is measured in the same digit mode
 * throughout, so the fit holds for the digits as they are laid out. placed() turns the result into
 * a DrawnText.
 */
#include "MorseApp/Kit/FittedLine.h"

#include "MorseWidgets/TabularDigits.h"

#include <QFontMetricsF>

#include <algorithm>

namespace kestrune {

double FittedLine::width(const QString& text, const QFont& font, Digits digits) {
    return digits == Digits::columns ? TabularDigits::width(text, font)
                                     : QFontMetricsF(font).horizontalAdvance(text);
}

FittedLine FittedLine::fit(const QString& text, const QFont& font, double width, double leastScale,
                           Digits digits) {
    const double natural = FittedLine::width(text, font, digits);
    // The second test also keeps an empty line, of width 0, from reaching the division below.
    if (natural <= width || natural <= 0) {
        return {text, 1};
    }
    const double least = std::clamp(leastScale, 0.0, 1.0);
    // With a room of 90 and a least scale of 0.7, a line of 120 needs at least 84 and gets scale
    // 0.75; one of 200 would need 140 and is cut.
    if (natural * least <= width) {
        return {text, width / natural};
    }
    const auto fits = [&](const QString& shown) {
        return FittedLine::width(shown, font, digits) * least <= width;
    };
    const QString ellipsis = QStringLiteral("\u2026");
    QString shown = wholeWordsThatFit(text, fits);
    if (shown.isEmpty()) {
        // Not even the first word: as many of its characters as fit.
        for (qsizetype k = 1; k < text.size() && fits(text.left(k) + ellipsis); ++k) {
            shown = text.left(k);
        }
    }
    return {shown + ellipsis, least};
}

DrawnText FittedLine::placed(const QString& text, const QFont& font, const QRectF& room,
                             int alignment, double leastScale, Digits digits) {
    const FittedLine line = fit(text, font, room.width(), leastScale, digits);
    // Text and advances stay unscaled; only the box is multiplied by the scale.
    const QSizeF size(FittedLine::width(line.text, font, digits), QFontMetricsF(font).height());
    DrawnText placed = DrawnText::sized(line.text, font, size * line.scale, room, alignment, text);
    placed.scale = line.scale;
    if (digits == Digits::columns) {
        placed.advances = TabularDigits::advances(line.text, font);
    }
    return placed;
}

} // namespace kestrune
