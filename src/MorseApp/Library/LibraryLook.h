#pragma once

#include "MorseApp/Library/LibrarySymbols.h"
#include "MorseCore/GlyphFace.h"

#include <QString>

#include <vector>

class QFont;
class QLabel;
class QWidget;

namespace kestrune {

// What the Library's views share in how they look. Main thread only.
namespace LibraryLook {

// One face per character of `text` that has a code.
std::vector<GlyphFace> faces(const QString& text);
// A label in `font` and the secondary label colour.
void setSecondary(QLabel* label, const QFont& font);
// A label that shows `symbol`, `side` points across, in the secondary label colour.
QLabel* symbolLabel(LibrarySymbols::Symbol symbol, qreal side, QWidget* parent);

} // namespace LibraryLook

} // namespace kestrune
