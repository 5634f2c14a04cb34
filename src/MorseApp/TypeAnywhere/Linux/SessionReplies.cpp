/*
 * Turns raw D-Bus reply arguments and AT-SPI character offsets into plain values, with missing
 * answers read as none or false.
 */
#include "MorseApp/TypeAnywhere/Linux/SessionReplies.h"

#include <QDBusVariant>

namespace kestrune::SessionReplies {

std::optional<QVariant> propertyValue(const QList<QVariant>& arguments) {
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    return arguments.first().value<QDBusVariant>().variant();
}

bool lockedHint(const std::optional<QVariant>& value) {
    return value && value->toBool();
}

bool screenSaverActive(const QList<QVariant>& arguments) {
    return !arguments.isEmpty() && arguments.first().toBool();
}

// With one emoji between two letters, 2 characters give 1 + 2 = 3 units. A count past the end
// stops at the text's size, a negative one gives 0.
int utf16Offset(const QString& text, int characters) {
    int units = 0;
    for (int i = 0; i < characters && units < text.size(); ++i) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return units;
}

CaretSelection caretSelection(const QString& text, int caretAt,
                              std::optional<std::pair<int, int>> selected) {
    CaretSelection selection = CaretSelection::makeRange(utf16Offset(text, caretAt), 0);
    // An empty or reversed selection is passed over, leaving a zero-length range at the caret.
    if (selected && selected->second > selected->first) {
        const int from = utf16Offset(text, selected->first);
        selection = CaretSelection::makeRange(from, utf16Offset(text, selected->second) - from);
    }
    return selection;
}

} // namespace kestrune::SessionReplies
