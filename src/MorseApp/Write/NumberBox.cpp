#include "MorseApp/Write/NumberBox.h"

#include "MorseWidgets/FocusRing.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kestrune {

namespace {

// Enough digits for any whole number of a box, few enough that it cannot overflow an int.
constexpr qsizetype mostDigits = 9;

} // namespace

NumberBox::NumberBox(QWidget* parent)
    : QSpinBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The value changes on Return or on leaving, not on each digit: "25" never passes 2 WPM.
    setKeyboardTracking(false);
}

std::optional<int> NumberBox::typed(const QString& text) const {
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix())) {
        number.remove(0, prefix().size());
    }
    if (!suffix().isEmpty() && number.endsWith(suffix())) {
        number.chop(suffix().size());
    }
    number = number.trimmed();
    if (number.isEmpty() || number.size() > mostDigits ||
        !std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    // A number beyond the range may be typed; it is brought within when committed.
    if (state == QValidator::Invalid && typed(text)) {
        return QValidator::Intermediate;
    }
    return state;
}

void NumberBox::fixup(QString& text) const {
    if (const std::optional<int> number = typed(text)) {
        text = prefix() + textFromValue(std::clamp(*number, minimum(), maximum())) + suffix();
    }
    // Anything else is no number: the box goes back to the value it had.
}

void NumberBox::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason) {
        // After the click has placed the caret.
        QTimer::singleShot(0, this, [self = QPointer<NumberBox>(this)] {
            if (self && self->hasFocus()) {
                self->selectAll();
            }
        });
    }
    update();
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    update();
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // What was typed goes; the window then gives the keyboard back to the instrument.
        lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void NumberBox::paintEvent(QPaintEvent* event) {
    QSpinBox::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FocusRing::paint(painter, QRectF(rect()), 4);
    }
}

} // namespace kestrune
