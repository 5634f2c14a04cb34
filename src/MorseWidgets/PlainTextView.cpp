#include "MorseWidgets/PlainTextView.h"

#include <QLocale>
#include <QMetaObject>
#include <QMimeData>
#include <QTextCursor>

#include <algorithm>

namespace kestrune {

PlainTextView::PlainTextView(qreal lineSpacing, QWidget* parent)
    : LinedTextView(lineSpacing, parent) {}

PlainTextView::~PlainTextView() = default;

QString PlainTextView::clippedNotice(qsizetype kept, qsizetype offered, const QString& field) {
    if (kept == 0) {
        return QStringLiteral("The %1 is full: nothing was pasted.").arg(field);
    }
    const QLocale locale;
    return QStringLiteral("Pasted the first %1 of %2 characters: a field holds at most %3.")
        .arg(locale.toString(kept), locale.toString(offered), locale.toString(maxLength));
}

std::optional<QString> PlainTextView::insertableText(const QMimeData* source) {
    if (source == nullptr || !canInsertFromMimeData(source)) {
        return std::nullopt;
    }
    // A plain-text view inserts the data's text and nothing else.
    const QString text = source->hasText() ? source->text() : QString();
    const QTextCursor cursor = textCursor();
    const qsizetype held =
        document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    const qsizetype room = std::max<qsizetype>(maxLength - held, 0);
    if (text.size() <= room) {
        return text;
    }
    qsizetype kept = room;
    // Never half a surrogate pair.
    if (kept > 0 && text[kept - 1].isHighSurrogate()) {
        --kept;
    }
    // Told on the next turn, once the insert and the edit block around it have ended and
    // everything that follows the change has run.
    QMetaObject::invokeMethod(
        this, [this, kept, offered = text.size()] { emit clipped(kept, offered); },
        Qt::QueuedConnection);
    return text.left(kept);
}

void PlainTextView::insertFromMimeData(const QMimeData* source) {
    const std::optional<QString> text = insertableText(source);
    if (!text || text->isEmpty()) {
        return;
    }
    // At the cursor, as typing inserts: each new paragraph takes the current one's spacing.
    QTextCursor cursor = textCursor();
    cursor.insertText(*text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace kestrune
