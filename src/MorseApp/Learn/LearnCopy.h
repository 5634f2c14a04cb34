#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringList>

// Wording of the Learn tab that more than one screen shows.
namespace kestrune::Copy {

namespace Lesson {

// One word per element joined by "-": "dah", "dit" for a final dit, "di" for any other dit
// (di-dah for A, di-di-dit for S); empty for no elements.
QString beats(const MorseCode& code);

} // namespace Lesson

namespace Course {

// Up to six labels joined by blanks; beyond that the first six, " and ", the count of the rest
// and " more".
QString few(const QStringList& labels);

} // namespace Course

} // namespace kestrune::Copy
