/*
 * Applies one key event to a text view and answers whether the view took it.
 */
#include "MorseApp/TypeKey.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace kestrune {

bool typeKey(QPlainTextEdit& view, const KeyEvent& event) {
    if (view.isReadOnly()) {
        return false;
    }
    // This is a copy, so each edit hands it back with setTextCursor(). A selection is deleted or
    // replaced whole.
    QTextCursor cursor = view.textCursor();
    if (event.keyCode == KeyEvent::deleteKey) {
        cursor.deletePreviousChar();
        view.setTextCursor(cursor);
        return true;
    }
    if (event.characters.isEmpty()) {
        return false;
    }
    cursor.insertText(event.characters);
    view.setTextCursor(cursor);
    return true;
}

} // namespace kestrune
