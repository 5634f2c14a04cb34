#include "MorseApp/Transcribe/TranscriptText.h"

#include "MorseApp/Kit/OverlayScroller.h"
#include "MorseWidgets/Theme.h"

#include <QHelpEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

namespace kestrune {

QFont TranscriptText::transcriptFont() {
    return TypeScale::system(20, QFont::Medium);
}

QFont TranscriptText::morseFont() {
    return TypeScale::monospaced(20);
}

TranscriptText::TranscriptText(QFont font, qreal kern, const QString& accessibleName,
                               QWidget* parent)
    : LinedTextView(lineSpacing, parent)
    , m_font(std::move(font)) {
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selectable by keyboard, yet no caret: a caret would say the text can be edited.
    setCursorWidth(0);
    setFocusPolicy(Qt::ClickFocus);
    setFont(m_font);
    document()->setDefaultFont(m_font);
    // Only ever rewritten from here: nothing to undo.
    document()->setUndoRedoEnabled(false);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Theme::label());
    setPalette(colors);
    setAccessibleName(accessibleName);
    new OverlayScroller(*this);
    setScrollerRoom(OverlayScroller::room);
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_atEnd) {
            scrollToEnd();
        }
    });
    // Scrolled away by the user, or back to the end.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
        // The value the view settled on: a line's top.
        const int pitch = linePitch();
        m_atEnd = bar->value() >= bar->maximum() / pitch * pitch;
    });
}

void TranscriptText::setPieces(std::vector<TranscriptPiece> pieces) {
    if (pieces == m_shown) {
        return;
    }
    std::size_t common = 0;
    int offset = 0;
    while (common < pieces.size() && common < m_shown.size() && pieces[common] == m_shown[common]) {
        offset += static_cast<int>(m_shown[common].text.size());
        ++common;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(offset);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    append(cursor, std::span(pieces).subspan(common));
    cursor.endEditBlock();
    m_shown = std::move(pieces);
    m_rewrittenFrom = offset;
    m_atEnd = true;
    scrollToEnd();
}

void TranscriptText::append(QTextCursor& cursor, std::span<const TranscriptPiece> pieces) const {
    QTextCharFormat base;
    base.setFont(m_font);
    base.setForeground(Theme::label());
    QString run;
    for (const TranscriptPiece& piece : pieces) {
        if (piece.kind != TranscriptPiece::Kind::unknown) {
            run += piece.text;
            continue;
        }
        if (!run.isEmpty()) {
            cursor.insertText(run, base);
            run.clear();
        }
        QTextCharFormat faint = base;
        faint.setForeground(Theme::tertiaryLabel());
        if (piece.code) {
            faint.setToolTip(codeText(*piece.code));
        }
        cursor.insertText(piece.text, faint);
    }
    if (!run.isEmpty()) {
        cursor.insertText(run, base);
    }
}

QString TranscriptText::toolTipAt(int position) const {
    if (position < 0 || position >= document()->characterCount() - 1) {
        return {};
    }
    QTextCursor cursor(document());
    // The format of a position is that of the character before it.
    cursor.setPosition(position + 1);
    return cursor.charFormat().toolTip();
}

bool TranscriptText::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = viewport()->mapFromGlobal(help->globalPos());
        const QString tip = toolTipAt(cursorForPosition(at).position());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return LinedTextView::event(event);
}

void TranscriptText::resizeEvent(QResizeEvent* event) {
    const bool atEnd = m_atEnd;
    LinedTextView::resizeEvent(event);
    if (atEnd) {
        m_atEnd = true;
        scrollToEnd();
    }
}

} // namespace kestrune
