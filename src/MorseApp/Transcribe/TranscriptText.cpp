#include "MorseApp/Transcribe/TranscriptText.h"

#include "MorseApp/Kit/OverlayScroller.h"
#include "MorseWidgets/Theme.h"

#include <QAbstractTextDocumentLayout>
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
    QFont font = TypeScale::monospaced(20);
    // Dots, dashes and separators look the same unshaped, and a long message's Morse lays out
    // faster without it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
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

void TranscriptText::setPieces(TranscriptPieces pieces) {
    if (pieces == m_shown) {
        return;
    }
    const qsizetype common = pieces.commonPrefix(m_shown);
    const int offset = common == 0 ? 0 : pieces.end(common - 1);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(offset);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    append(cursor, pieces, common);
    cursor.endEditBlock();
    m_shown = std::move(pieces);
    m_rewrittenFrom = offset;
    m_atEnd = true;
    scrollToEnd();
}

void TranscriptText::append(QTextCursor& cursor, const TranscriptPieces& pieces,
                            qsizetype from) const {
    QTextCharFormat base;
    base.setFont(m_font);
    base.setForeground(Theme::label());
    const QString& text = pieces.text();
    // The first piece of the run of letters and separators not yet written.
    qsizetype run = from;
    const auto writeRun = [&](qsizetype end) {
        if (run < end) {
            const int start = pieces.start(run);
            cursor.insertText(text.sliced(start, pieces.start(end) - start), base);
        }
    };
    for (qsizetype k = from; k < pieces.size(); ++k) {
        if (pieces.kind(k) != TranscriptPiece::Kind::unknown) {
            continue;
        }
        writeRun(k);
        QTextCharFormat faint = base;
        faint.setForeground(Theme::tertiaryLabel());
        if (const std::optional<MorseCode> code = pieces.code(k)) {
            faint.setToolTip(codeText(*code));
        }
        cursor.insertText(text.sliced(pieces.start(k), pieces.end(k) - pieces.start(k)), faint);
        run = k + 1;
    }
    writeRun(pieces.size());
}

QString TranscriptText::toolTipAt(QPoint point) const {
    // The character under the point, not the caret position nearest to it: over the right half
    // of a piece, that would be the next piece's.
    const QPointF inDocument =
        point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return document()->documentLayout()->formatAt(inDocument).toCharFormat().toolTip();
}

bool TranscriptText::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(viewport()->mapFromGlobal(help->globalPos()));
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
