/*
 * Answers questions about keyboard focus from a widget's class, its KeyedControl mark and its
 * state. isControl is the base test, and noControl applies it to the widget a window would give
 * the focus to. Nothing is stored here; logFocusWithin only leaves a connection behind.
 */
#include "MorseWidgets/ControlFocus.h"

#include "MorseWidgets/KeyedControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kestrune {

bool ControlFocus::isControl(const QWidget* widget) {
    // Tested before the classes, so a top-level widget is no control whatever its class.
    if (!widget || widget->isWindow()) {
        return false;
    }
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QKeySequenceEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) ||
           KeyedControl::kind(widget) != KeyedControl::Kind::none;
}

bool ControlFocus::isKeyedText(const QWidget* widget) {
    return KeyedControl::kind(widget) == KeyedControl::Kind::keyedText;
}

bool ControlFocus::noControl(const QWidget* window) {
    // The window's own focusWidget() is asked, so the answer does not depend on the window being
    // active; when it is null, isControl answers false and the result is true.
    return window == nullptr || !isControl(window->focusWidget());
}

bool ControlFocus::vanishing(const QWidget* widget) {
    if (widget == nullptr || widget->isWindow()) {
        return false;
    }
    // Both flags take the ancestors into account, so hiding or disabling a container counts for
    // everything in it.
    return !widget->isVisible() || !widget->isEnabled();
}

void ControlFocus::logFocusWithin(QWidget& window, const QLoggingCategory& (*log)()) {
    // With the window as context, Qt drops the connection when it is destroyed, so the captured
    // reference is not used after that.
    QObject::connect(
        qApp, &QApplication::focusChanged, &window, [&window, log](QWidget*, QWidget* now) {
            // `now` is null when the focus leaves the application's widgets, and the signal covers
            // every window.
            if (!now || now->window() != &window) {
                return;
            }
            QString name = now->accessibleName();
            if (const auto* button = qobject_cast<const QAbstractButton*>(now);
                button && name.isEmpty()) {
                name = button->text();
            }
            qCDebug(log, "focus: %s",
                    name.isEmpty() ? now->metaObject()->className() : qUtf8Printable(name));
        });
}

} // namespace kestrune
