#pragma once

#include "MorseApp/TypeAnywhere/FocusReading.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace kestrune::SessionReplies {

// What the session's services answer, read apart from the live calls so that any answer can be
// tried without the services. Pure; any thread.

// The value of a Properties.Get reply (the variant its first argument wraps); none without one.
std::optional<QVariant> propertyValue(const QList<QVariant>& arguments);
// logind's LockedHint of the session: locked only when it says so.
bool lockedHint(const std::optional<QVariant>& value);
// The screen saver's GetActive reply: active only when it says so.
bool screenSaverActive(const QList<QVariant>& arguments);

// An offset AT-SPI gives in characters (code points) as UTF-16 units of `text`, within it.
int utf16Offset(const QString& text, int characters);
// The caret and first selection a text element reported over the accessibility bus (offsets in
// characters; the selection as start and end, when it gave one) as a selection of its text.
CaretSelection caretSelection(const QString& text, int caretAt,
                              std::optional<std::pair<int, int>> selected);

} // namespace kestrune::SessionReplies
