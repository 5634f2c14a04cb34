/*
 * Splits text into ASCII digits and the stretches between them, and gives every digit one equal
 * cell while the stretches keep the font's own layout. `walk` does the splitting for measuring,
 * listing advances and drawing alike, each passing its own pair of callbacks, so all three cut the
 * text at the same places. `placed` joins the measured width and the advances into one DrawnText.
 * Nothing is kept between calls: the cell is measured again from the font each time.
 */
#include "MorseWidgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kestrune {

namespace TabularDigits {

namespace {

// Only the ten ASCII digits, the same ten that `widestDigit` measures; digits of other scripts
// count as ordinary text.
bool isDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

double widestDigit(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

// Calls `run` for each stretch of `text` that is not digits and `digit` for each digit, in order.
template <typename Run, typename Digit>
void walk(const QString& text, Run run, Digit digit) {
    // "3:07" gives digit 3, run ":", digit 0, digit 7. Each pass moves `start` on by at least one
    // character, so the loop ends; empty text calls neither callback.
    qsizetype start = 0;
    while (start < text.size()) {
        if (isDigit(text.at(start))) {
            digit(text.at(start));
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !isDigit(text.at(end))) {
            ++end;
        }
        run(text.mid(start, end - start));
        start = end;
    }
}

} // namespace

double cell(const QFont& font) {
    return widestDigit(QFontMetricsF(font));
}

std::vector<double> advances(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double digitCell = widestDigit(metrics);
    std::vector<double> result;
    result.reserve(static_cast<std::size_t>(text.size()));
    walk(
        text,
        [&](const QString& run) {
            // Within a run the font's own layout, kerning included.
            const std::vector<double> own = characterAdvances(run, font);
            result.insert(result.end(), own.begin(), own.end());
        },
        [&](QChar) { result.push_back(digitCell); });
    return result;
}

double width(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double digitCell = widestDigit(metrics);
    double total = 0;
    // Each run is measured whole, so kerning inside it counts, but none applies between a digit
    // and its neighbour.
    walk(
        text, [&](const QString& run) { total += metrics.horizontalAdvance(run); },
        [&](QChar) { total += digitCell; });
    return total;
}

void draw(QPainter& painter, QPointF baselineStart, const QString& text) {
    // Measured for the device being painted on, so that the cells fit the glyphs this painter
    // draws.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double digitCell = widestDigit(metrics);
    double x = baselineStart.x();
    const double y = baselineStart.y();
    walk(
        text,
        [&](const QString& run) {
            painter.drawText(QPointF(x, y), run);
            x += metrics.horizontalAdvance(run);
        },
        [&](QChar digit) {
            // Half the spare width goes on the left: in a cell of 8, a digit 5 wide starts 1.5
            // further right. The pen then moves by the full cell, whatever the digit.
            painter.drawText(QPointF(x + (digitCell - metrics.horizontalAdvance(digit)) / 2, y),
                             QString(digit));
            x += digitCell;
        });
}

DrawnText placed(const QString& text, const QFont& font, const QRectF& room, int alignment,
                 const QString& whole) {
    // The size handed over uses `width`, not the font's plain measure, so the alignment in `room`
    // reckons with the digit cells.
    DrawnText line =
        DrawnText::sized(text, font, QSizeF(width(text, font), QFontMetricsF(font).height()), room,
                         alignment, whole);
    line.advances = advances(text, font);
    return line;
}

} // namespace TabularDigits

} // namespace kestrune
