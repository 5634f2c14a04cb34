/*
 * Turns a plain Return or Enter press into a button click and tells the caller whether the key was
 * taken.
 */
#include "MorseApp/Kit/ReturnKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kestrune::ReturnKey {

bool clicks(QAbstractButton& button, QKeyEvent& event) {
    const bool isReturn = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (!isReturn || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    event.accept();
    // A held key's repeats and a disabled button's presses are accepted without clicking.
    if (!event.isAutoRepeat() && button.isEnabled()) {
        button.click();
    }
    return true;
}

} // namespace kestrune::ReturnKey
