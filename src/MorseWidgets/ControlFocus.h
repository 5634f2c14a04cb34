#pragma once

#include <QLoggingCategory>

class QWidget;

namespace kestrune {

// What "a control has the focus" means in our windows, asked by key input (does Space key or go
// to the focused widget), by the fields that take the focus when their place opens, and by the
// main window when the focus must go back to the instrument. A control is a text view or a
// widget that takes the keys it has the focus for (a button, a box, a slider, a list); the
// window itself and a plain container are none. Main thread only.
class ControlFocus {
public:
    // Whether the widget is a text view or a control.
    static bool isControl(const QWidget* widget);
    // Whether the widget is a text field that keyed letters are written into (KeyedControl).
    static bool isKeyedText(const QWidget* widget);
    // No control of `window` holds the focus: nothing does, the window itself does, or a
    // container that is no control (where the focus is parked for the instrument).
    static bool noControl(const QWidget* window);
    // The widget holding the focus is going: hidden (itself or an ancestor) or disabled. Qt
    // would then pass the focus along the Tab chain to the next control.
    static bool vanishing(const QWidget* widget);
    // Writes each widget of `window` that takes the focus to `log` ("focus: name"), for as long
    // as the window lives: what Space presses depends on it.
    static void logFocusWithin(QWidget& window, const QLoggingCategory& (*log)());
};

} // namespace kestrune
