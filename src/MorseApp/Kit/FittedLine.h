#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QFont>
#include <QRectF>
#include <QString>

namespace kestrune {

// One line of text fitted to a width: drawn smaller, down to `leastScale` of its size (its
// letter spacing with it); where even that is too wide, cut after the last whole word that fits
// and ended with "…" (within a word only where not even the first one fits). The line is scaled
// as it is drawn, not set in a smaller font: fonts here come in whole pixels, and 70 % of 11 is
// no whole number.
struct FittedLine {
    QString text;
    double scale = 1;

    // How the line's characters are laid out: as the font lays them out, or with its digits in
    // columns (TabularDigits).
    enum class Digits { font, columns };

    static double width(const QString& text, const QFont& font, Digits digits);
    static FittedLine fit(const QString& text, const QFont& font, double width, double leastScale,
                          Digits digits = Digits::font);
    // The line fitted to `room`'s width and placed in it as DrawnText::placed places a line, its
    // box the size it is drawn at; `DrawnText::paint` draws it.
    static DrawnText placed(const QString& text, const QFont& font, const QRectF& room,
                            int alignment, double leastScale, Digits digits = Digits::font);
};

} // namespace kestrune
