#pragma once

#include "MorseApp/Library/LibraryModel.h"

#include <QDateTime>
#include <QString>

namespace kestrune {

// The words and dates the Library shows.
namespace LibraryWords {
// "Message" or "Transcript".
QString kind(LibraryKind kind);
// Where an item came from, as the detail's subtitle says it.
QString source(LibrarySource source);
// The row's date: the day and the abbreviated month, in the user's locale and time zone.
QString rowDate(const QDateTime& created);
// The abbreviated date and the short time, in the user's locale and time zone.
QString dateTime(const QDateTime& created);
// A row as read aloud: the kind word, a comma and a space, then dateTime().
QString rowValue(const LibraryRow& row);
} // namespace LibraryWords

} // namespace kestrune
