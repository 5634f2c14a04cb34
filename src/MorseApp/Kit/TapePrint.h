#pragma once

#include "MorseCore/GlyphFace.h"
#include "MorseCore/TapeLayout.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <vector>

class QPainter;

namespace kestrune {

// What the tape pictures share for the letters they print. Main thread only.
namespace TapePrint {

// Printed letters are black at an opacity, so they take the paper's tone under them.
QColor black(double opacity);

// The system font at `size` points, rounded to whole pixels (at least 1; a size that is not a
// number gives the smallest).
QFont font(double size, QFont::Weight weight);

// Draws one line of `text` in the painter's font and pen with its line box centred on `centre`.
void drawCentred(QPainter& painter, QPointF centre, const QString& text);

// The faces' labels joined by `separator`, what a screen reader hears for a tape.
QString labels(const std::vector<GlyphFace>& faces, QStringView separator);

// The faces of a model with `faces`, `unit`, `minSlot` and `gapUnits` laid out along a tape.
template <class Model>
TapeLayout layoutOf(const Model& model) {
    return TapeLayout(GlyphFace::codes(model.faces), model.unit, model.minSlot, model.gapUnits);
}

// A length in points as a whole widget size: rounded up; 0 for a negative length or one that is
// not a number; at most the largest widget size.
int wholePoints(double length);

} // namespace TapePrint

} // namespace kestrune
