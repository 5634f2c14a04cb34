#include "MorseApp/Library/NameField.h"

#include "MorseApp/Kit/Theme.h"

#include <algorithm>

namespace kestrune {

NameField::NameField(QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Name"));
    setAccessibleName(QStringLiteral("Name"));
    setFont(TypeScale::system(15, QFont::DemiBold));
    setFrame(false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdit) {
            onEdit(m_id, text);
        }
    });
    // Return and the loss of focus both end the edit.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (onCommit) {
            onCommit();
        }
    });
}

void NameField::show(QUuid id, const QString& name, std::optional<QString> draft, bool enabled) {
    const bool newItem = id != m_id;
    if (newItem) {
        // Another item: a new field, as far as focus goes.
        m_id = id;
        if (hasFocus()) {
            clearFocus();
        }
    }
    const QString shown = draft.value_or(name);
    if (text() != shown) {
        // The same item keeps its caret (a committed name may come back cleaned); another one
        // shows the start of its name.
        const int caret = newItem ? 0 : std::min<int>(cursorPosition(), shown.size());
        setText(shown);
        setCursorPosition(caret);
    }
    setEnabled(enabled);
}

} // namespace kestrune
