#include "MorseApp/Library/NameField.h"

#include "MorseApp/Kit/Theme.h"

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
    if (id != m_id) {
        // Another item: a new field, as far as focus goes.
        m_id = id;
        if (hasFocus()) {
            clearFocus();
        }
    }
    const QString shown = draft.value_or(name);
    if (text() != shown) {
        setText(shown);
        setCursorPosition(0);
    }
    setEnabled(enabled);
}

} // namespace kestrune
