#pragma once

#include "MorseCore/GlyphFace.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

class QLabel;
class QPainter;
class QWidget;

namespace kestrune {

// What the Learn run views share: labels in the theme's fonts, the few symbols they draw, the
// faces of a text and the desktop's wish for less motion. Main thread only.
namespace LearnDrawing {

// A label in `font` and `color` that shrinks its font down to `minimumScale` of its size before
// it elides, on one line; `minimumScale` 1 only elides.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
              qreal minimumScale = 1);

// Sets the label's full text; a label made by `label` fits it again.
void setText(QLabel* label, const QString& text);
// Sets the label's full-size font; a label made by `label` fits it again.
void setFont(QLabel* label, const QFont& font);

// Symbols drawn in `color` to fill `box`.
void lockOpen(QPainter& painter, const QRectF& box, const QColor& color);
void checkmark(QPainter& painter, const QRectF& box, const QColor& color, qreal width);
void play(QPainter& painter, const QRectF& box, const QColor& color);
void speaker(QPainter& painter, const QRectF& box, const QColor& color);

// The faces of a text's glyphs with their labels and codes; characters without code are left out.
std::vector<GlyphFace> faces(const QString& text);

// True when the desktop asks for less motion, as far as Qt tells: its style's widget animations
// last 0 ms. Where the style reports no such setting, motion stays on.
bool reducesMotion();

} // namespace LearnDrawing

} // namespace kestrune
