/*
 * Applies one key event to a rich-text view through a copy of its cursor, set back after the edit.
 */
#include "MorseApp/Instrument/Views/TypeKey.h"

#include <QTextEdit>
#include <QTextCursor>

namespace kestrune {

bool typeKey(QTextEdit& view, const KeyEvent& event) {
    if (view.isReadOnly()) {
        return false;
    }
    QTextCursor cursor = view.textCursor();
    if (event.keyCode == KeyEvent::deleteKey) {
        // Removes the selection if there is one; at the start of the text nothing changes, yet the
        // key counts as handled.
        cursor.deletePreviousChar();
        view.setTextCursor(cursor);
        return true;
    }
    if (event.characters.isEmpty()) {
        return false;
    }
    // Escape, Return and the like carry control characters that are no text.
    for (const char32_t scalar : event.characters.toUcs4()) {
        // One control character refuses the whole event, before anything is inserted.
        if (scalar < 0x20 || scalar == 0x7F) {
            return false;
        }
    }
    cursor.insertText(event.characters);
    view.setTextCursor(cursor);
    return true;
}

} // namespace kestrune
