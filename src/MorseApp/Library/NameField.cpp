#include "MorseApp/Library/NameField.h"

#include "MorseWidgets/Theme.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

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

QRectF NameField::textRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The line edit's own margins inside its contents: 2 across, 1 down.
    return QRectF(style()
                      ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                      .marginsRemoved(textMargins())
                      .adjusted(2, 1, -2, -1));
}

std::vector<DrawnText> NameField::texts() const {
    // Edited, the field draws its own text, scrolled to keep the caret in view.
    if (text().isEmpty() || hasFocus()) {
        return {};
    }
    const QRectF room = textRoom();
    const int placing = Qt::AlignLeft | Qt::AlignVCenter;
    const QString shown =
        QFontMetricsF(font()).horizontalAdvance(text()) > room.width()
            ? QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(room.width()))
            : text();
    return {DrawnText::placed(shown, font(), room, placing, text())};
}

void NameField::paintEvent(QPaintEvent* event) {
    const std::vector<DrawnText> drawn = texts();
    if (drawn.empty() || drawn.front().text == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRoom(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     drawn.front().text);
}

} // namespace kestrune
