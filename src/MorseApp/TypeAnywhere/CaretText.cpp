/*
 * Answers with the text just before a caret, asking the source for that short range first and
 * cutting it from the whole text only when the range is refused.
 */
#include "MorseApp/TypeAnywhere/FocusReading.h"

#include <algorithm>

namespace kestrune {

std::optional<QString> CaretText::before(CaretSource& source, int limit) {
    const CaretSelection selection = source.selection();
    switch (selection.kind) {
    case CaretSelection::Kind::missing:
        if (!source.value()) {
            return std::nullopt;
        }
        return QString();
    case CaretSelection::Kind::unreadable:
        return QString();
    case CaretSelection::Kind::range:
        break;
    }
    const int location = selection.location;
    if (location < 0 || selection.length != 0) {
        return QString();
    }
    // A negative limit counts as 0, and the range cannot start before the text: location 2 with
    // limit 5 gives n = 2 and asks for units 0 and 1.
    const int n = std::min(std::max(limit, 0), location);
    if (auto text = source.string(location - n, n)) {
        return text;
    }
    const auto value = source.value();
    if (!value || location > value->size()) {
        return QString();
    }
    return value->mid(location - n, n);
}

} // namespace kestrune
