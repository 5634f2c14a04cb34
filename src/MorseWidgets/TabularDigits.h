#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace kestrune {

// Figures that stand in columns: every digit takes the advance of the font's widest digit and
// sits centred in it, so a count, a speed or a time keeps its width and its place as it changes.
// The interface face's digits are proportional, and this Qt cannot ask a face for its tabular
// ones, so the cells stand in for them. Any other character keeps the font's own advance.
namespace TabularDigits {

// The advance every digit takes in `font`.
double cell(const QFont& font);
// The advance of each character of `text` (each UTF-16 unit) as `draw` lays it out.
std::vector<double> advances(const QString& text, const QFont& font);
double width(const QString& text, const QFont& font);

// Draws `text` in the painter's font from `baselineStart` (its left end on the baseline).
void draw(QPainter& painter, QPointF baselineStart, const QString& text);

// A line placed in `room` as DrawnText::placed places it, measured with its digits in columns,
// its advances recorded; `DrawnText::paint` draws it so.
DrawnText placed(const QString& text, const QFont& font, const QRectF& room, int alignment,
                 const QString& whole = {});

} // namespace TabularDigits

} // namespace kestrune
