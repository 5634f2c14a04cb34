#pragma once

#include "MorseCore/TapeRows.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <vector>

class QPainter;

namespace kestrune {

// The pieces the tape image looks share: their extra colours, the size of a block of rows, one
// row of paper with its marks and letters (a ribbon), and the signature line. Canvas points,
// y down. Any thread.
namespace ShareCanvas {

QColor white();     // 255, 255, 255
QColor sweepMid();  // 247, 247, 249
QColor nameInk();   // 58, 58, 62
QColor quiet();     // 134, 134, 139
QColor paperEdge(); // 228, 229, 232

// The block of rows at u points per cm, `gap` points apart: as wide as the longest inked row.
QSizeF block(const std::vector<TapeRow>& rows, qreal u, qreal gap);

// One row with its top-left corner at `at`: the paper (when asked) under three soft shadows with
// its edge, then the marks and the letters.
void ribbon(QPainter& painter, const TapeRow& row, QPointF at, qreal u, bool paper);

// The marks and letters of a row without paper; what a ribbon draws over its paper.
void bare(QPainter& painter, const TapeRow& row, QPointF at, qreal u);

// The product's mark, name, platform and web address on one line centred on `centre`.
void signature(QPainter& painter, QPointF centre, qreal size);

} // namespace ShareCanvas

} // namespace kestrune
