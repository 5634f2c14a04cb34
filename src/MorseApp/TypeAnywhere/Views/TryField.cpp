/*
 * Provides a line edit that fades and locks when disabled, and an adapter through which other code
 * reads and edits a line edit's text. The adapter holds the field weakly and checks for its loss
 * in each method. An edit is meant to ask shouldChange() first, since replace() does not check the
 * range, the read-only flag or the length.
 */
#include "MorseApp/TypeAnywhere/Views/TryField.h"

#include "MorseWidgets/Theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTextBoundaryFinder>

namespace kestrune {

TryField::TryField(QWidget* parent)
    : QLineEdit(parent) {
    setFixedHeight(fieldHeight);
    setAccessibleName(QStringLiteral("Try it here"));
    setFont(TypeScale::body());
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1.0);
    setGraphicsEffect(fade);
}

void TryField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The cast relies on the opacity effect the constructor installed, so no other kind of
        // effect may replace it.
        static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(isEnabled() ? 1.0 : 0.5);
        setReadOnly(!isEnabled());
    }
    QLineEdit::changeEvent(event);
}

LineEditText::LineEditText(QLineEdit* field)
    : m_field(field) {}

EditableText::Range LineEditText::selection() const {
    if (!m_field) {
        return {};
    }
    // Without a selection selectionStart() gives -1, so the cursor position stands in with length
    // 0.
    if (m_field->hasSelectedText()) {
        return {m_field->selectionStart(), m_field->selectionLength()};
    }
    return {m_field->cursorPosition(), 0};
}

// Widens a position to the whole grapheme around it. In "e" followed by a combining accent,
// location 1 is no boundary, so the start moves back to 0 and the result is {0, 2}. A location
// outside the text gives an empty range there.
EditableText::Range LineEditText::composedCharacter(int location) const {
    if (!m_field) {
        return {location, 0};
    }
    const QString text = m_field->text();
    if (location < 0 || location >= text.size()) {
        return {location, 0};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(location);
    const qsizetype start = finder.isAtBoundary() ? location : finder.toPreviousBoundary();
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    return {static_cast<int>(start), static_cast<int>((end < 0 ? text.size() : end) - start)};
}

bool LineEditText::shouldChange(Range range, const QString& replacement) {
    if (!m_field || m_field->isReadOnly() || !m_field->isEnabled()) {
        return false;
    }
    const QString text = m_field->text();
    if (range.location < 0 || range.length < 0 || range.location + range.length > text.size()) {
        return false;
    }
    // The length counts after the swap: 10 characters with 3 replaced by 5 make 12. A longer
    // result is refused because setText() would cut it.
    return text.size() - range.length + replacement.size() <= m_field->maxLength();
}

void LineEditText::replace(Range range, const QString& replacement) {
    if (!m_field) {
        return;
    }
    QString text = m_field->text();
    text.replace(range.location, range.length, replacement);
    m_field->setText(text);
    // setText() leaves the cursor at the end, so it is put back just after the new text: location
    // 2 with 3 characters gives 5.
    m_field->setCursorPosition(range.location + static_cast<int>(replacement.size()));
}

} // namespace kestrune
