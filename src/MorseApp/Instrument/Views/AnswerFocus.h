#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"

class QLineEdit;
class QWidget;

namespace kestrune {

// Finds a window's answer field and types a key into it. Main thread.
class AnswerFocus {
public:
    // Types into the window's answer field, caret at the end: Delete deletes one character
    // backward, another key inserts its characters. Whether a field took it.
    static bool type(const KeyEvent& event, QWidget* window);
    // The first editable text field not hidden itself, the view first, then its children in
    // order, depth first. A hidden ancestor does not stop the search.
    static QLineEdit* answerField(QWidget* view);
};

} // namespace kestrune
