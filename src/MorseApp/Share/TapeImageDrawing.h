#pragma once

#include "MorseCore/TapeRows.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace kestrune {

// The plain strip of a tape image: the rows of paper one under the other on the light ground,
// with their marks and letters, and a footer line at the bottom right. Also the colours every
// look shares. Any thread.
namespace TapeImageDrawing {

QColor ground();    // 245, 245, 247: behind every share picture
QColor paper();     // 251, 251, 252
QColor ink();       // 22, 23, 26: the marks
QColor letters();   // 95, 98, 104
QColor footerInk(); // 110, 110, 115

inline constexpr qreal margin = 48;
inline constexpr qreal rowGap = 28;

// The canvas the strip needs at `pointsPerCm`.
QSizeF size(const std::vector<TapeRow>& rows, qreal pointsPerCm);

// Draws the strip on a canvas of `size` points, the footer being `footer`, two spaces and the
// product's web address.
void draw(QPainter& painter, const std::vector<TapeRow>& rows, const QString& footer,
          qreal pointsPerCm, QSizeF size);

} // namespace TapeImageDrawing

} // namespace kestrune
