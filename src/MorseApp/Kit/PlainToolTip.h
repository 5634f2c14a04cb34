#pragma once

#include <QString>

namespace kestrune {

// A tooltip that shows `text` as it is. Qt shows a tooltip that looks like markup as rich text,
// so a path or a name with "<b>" in it would be drawn bold, or lose its tags; escaped in a
// paragraph that keeps its spaces and never wraps, every text shows letter for letter.
QString plainToolTip(const QString& text);

} // namespace kestrune
