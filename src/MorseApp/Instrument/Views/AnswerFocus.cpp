/*
 * Finds an editable line edit in a widget tree and changes its text directly, without sending it a
 * key event.
 */
#include "MorseApp/Instrument/Views/AnswerFocus.h"

#include <QLineEdit>
#include <QWidget>

namespace kestrune {

namespace {

// Hidden by its own flag, not because its window is not shown yet.
bool hiddenItself(const QWidget* widget) {
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

QLineEdit* AnswerFocus::answerField(QWidget* view) {
    if (!view) {
        return nullptr;
    }
    if (auto* field = qobject_cast<QLineEdit*>(view);
        field && !field->isReadOnly() && field->isEnabled() && !hiddenItself(field)) {
        return field;
    }
    for (QObject* child : view->children()) {
        // A child that is a window of its own is skipped with all its fields.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            if (QLineEdit* field = answerField(widget)) {
                return field;
            }
        }
    }
    return nullptr;
}

bool AnswerFocus::type(const KeyEvent& event, QWidget* window) {
    QLineEdit* field = window ? answerField(window) : nullptr;
    if (!field || field->focusPolicy() == Qt::NoFocus) {
        return false;
    }
    field->setFocus(Qt::OtherFocusReason);
    // Also drops a selection, which the insert or backspace would otherwise replace.
    field->end(false);
    if (event.keyCode == KeyEvent::deleteKey) {
        field->backspace();
    } else if (!event.characters.isEmpty()) {
        field->insert(event.characters);
    }
    // True even when the key had no characters, as the focus has moved by then.
    return true;
}

} // namespace kestrune
