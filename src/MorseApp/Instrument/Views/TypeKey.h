#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"

class QTextEdit;

namespace kestrune {

// Types a key event's characters into an editable text view at its selection, or for Delete
// deletes backward. Whether it was handled: false for a read-only view or a key that types
// nothing. Main thread.
bool typeKey(QTextEdit& view, const KeyEvent& event);

} // namespace kestrune
