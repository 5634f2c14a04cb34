#include "MorseWidgets/LinedTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

LinedTextView::LinedTextView(qreal lineSpacing, QWidget* parent)
    : QTextEdit(parent)
    , m_lineSpacing(lineSpacing) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QTextDocument* doc = document();
    doc->setDocumentMargin(0);
    // Not a step anyone could undo.
    doc->setUndoRedoEnabled(false);
    spaceLines(*doc, m_lineSpacing);
    doc->setUndoRedoEnabled(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { snap(value); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { endAtLastLine(); });
    // Joining paragraphs (a select-all and delete, a paste or an undo over a paragraph break)
    // leaves the joined paragraph in the document's plain format: it gets the spacing back in
    // the same undo step, once the edit has ended.
    connect(doc, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { noteUnspaced(position, added); });
    connect(doc, &QTextDocument::contentsChanged, this, [this] { respace(); });
}

LinedTextView::~LinedTextView() = default;

int LinedTextView::linePitch() const {
    const QTextBlock first = document()->firstBlock();
    // Lays the block out when it is not yet.
    document()->documentLayout()->blockBoundingRect(first);
    const QTextLayout* layout = first.layout();
    const qreal height = layout != nullptr && layout->lineCount() > 0
                             ? layout->lineAt(0).height()
                             : std::ceil(QFontMetricsF(document()->defaultFont()).height());
    return std::max(1, static_cast<int>(std::lround(height + m_lineSpacing)));
}

LinedTextView::ShownLines LinedTextView::shownLines(const QTextEdit& view) {
    ShownLines shown;
    const QTextDocument* document = view.document();
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal top = view.verticalScrollBar()->value();
    const qreal bottom = top + view.viewport()->height();
    // Laid out at fractions of a pixel at most.
    constexpr qreal slack = 0.01;
    int index = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int k = 0; lines != nullptr && k < lines->lineCount(); ++k, ++index) {
            const QTextLine line = lines->lineAt(k);
            const qreal lineTop = box.top() + line.y();
            const qreal lineBottom = lineTop + line.height();
            if (lineBottom <= top + slack || lineTop >= bottom - slack) {
                continue;
            }
            const bool whole = lineTop >= top - slack && lineBottom <= bottom + slack;
            if (shown.first < 0) {
                shown.first = index;
                shown.firstWhole = whole;
            }
            shown.last = index;
            shown.lastWhole = whole;
        }
    }
    shown.lastOfDocument = index - 1;
    return shown;
}

namespace {

// What every paragraph of a view carries: its lines `spacing` further apart than the font's.
QTextBlockFormat spacedFormat(qreal spacing) {
    QTextBlockFormat format;
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

} // namespace

void LinedTextView::spaceLines(QTextDocument& document, qreal spacing) {
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spacedFormat(spacing));
}

qreal LinedTextView::wholeLinesHeight(qreal line, qreal spacing, qreal offered) {
    const qreal lines = std::floor((offered + spacing) / (line + spacing));
    const qreal height = lines * (line + spacing) - spacing;
    if (std::isnan(height) || height < line) {
        return line;
    }
    return height;
}

void LinedTextView::scrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    const int pitch = linePitch();
    bar->setValue(bar->maximum() / pitch * pitch);
}

void LinedTextView::setScrollerRoom(int room) {
    m_scrollerRoom = room;
    fitLines();
}

void LinedTextView::setWholeText(const QString& text) {
    QTextDocument* doc = document();
    const bool undoable = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    {
        // Spaced as a whole below, in one pass.
        const QScopedValueRollback replacing(m_replacing, true);
        setPlainText(text);
    }
    spaceLines(*doc, m_lineSpacing);
    m_unspaced.reset();
    doc->setUndoRedoEnabled(undoable);
}

QPointF LinedTextView::contentOffset() const {
    return {-static_cast<qreal>(horizontalScrollBar()->value()),
            -static_cast<qreal>(verticalScrollBar()->value())};
}

bool LinedTextView::event(QEvent* event) {
    // The view's margins before the area lays out its view for the new size: changed from
    // within that layout, they left the scroll range at the old view's height.
    if (event->type() == QEvent::Resize) {
        fitLines();
    }
    return QTextEdit::event(event);
}

void LinedTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    fitLines();
    // A field keeps its caret's line in view at any size, as when it was first laid out with
    // its text.
    if (!isReadOnly()) {
        ensureCursorVisible();
    }
}

void LinedTextView::fitLines() {
    const int pitch = linePitch();
    const qreal line = pitch - m_lineSpacing;
    const int room = contentsRect().height();
    // Less room than a line shows none rather than part of one.
    const int shown =
        room < line ? 0
                    : static_cast<int>(std::lround(wholeLinesHeight(line, m_lineSpacing, room)));
    const QMargins margins(0, 0, m_scrollerRoom, std::max(0, room - shown));
    if (margins != viewportMargins()) {
        setViewportMargins(margins);
    }
    verticalScrollBar()->setSingleStep(pitch);
}

bool LinedTextView::spaced(const QTextBlock& block) const {
    const QTextBlockFormat format = block.blockFormat();
    return format.lineHeightType() == QTextBlockFormat::LineDistanceHeight &&
           format.lineHeight() == m_lineSpacing;
}

void LinedTextView::noteUnspaced(int position, int added) {
    if (m_replacing) {
        return;
    }
    const QTextDocument* doc = document();
    // Only the paragraphs the change touched: a long paste is one paragraph or a run of new
    // ones, each read once.
    for (QTextBlock block = doc->findBlock(position);
         block.isValid() && block.position() <= position + added; block = block.next()) {
        if (!spaced(block)) {
            const int end = position + added;
            m_unspaced = m_unspaced ? std::pair{std::min(m_unspaced->first, block.position()),
                                                std::max(m_unspaced->second, end)}
                                    : std::pair{block.position(), end};
            return;
        }
    }
}

void LinedTextView::respace() {
    if (!m_unspaced) {
        return;
    }
    const auto [from, to] = *m_unspaced;
    m_unspaced.reset();
    QTextDocument* doc = document();
    const int last = doc->characterCount() - 1;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(std::clamp(from, 0, last));
    cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(spacedFormat(m_lineSpacing));
    cursor.endEditBlock();
}

void LinedTextView::endAtLastLine() {
    // The last line's spacing lies below it, blank: the range stops where the last line shows
    // whole, so a text that fits has nothing to scroll (and no scroller beside it).
    QScrollBar* bar = verticalScrollBar();
    const int height = document()->documentLayout()->documentSize().toSize().height();
    const int end =
        std::max(0, height - static_cast<int>(std::lround(m_lineSpacing)) - viewport()->height());
    if (bar->maximum() > end) {
        bar->setMaximum(end);
    }
}

void LinedTextView::snap(int value) {
    if (m_snapping) {
        return;
    }
    // To a line's top: down to the next one, so that the line scrolled to shows whole at the
    // bottom, and up to the one before; never past the last top that shows the end.
    QScrollBar* bar = verticalScrollBar();
    const int pitch = linePitch();
    const int lastTop = bar->maximum() / pitch * pitch;
    const int below = (value + pitch - 1) / pitch * pitch;
    const int above = value / pitch * pitch;
    const int snapped = std::clamp(value > m_scrolled ? below : above, 0, lastTop);
    m_scrolled = snapped;
    if (snapped != value) {
        m_snapping = true;
        bar->setValue(snapped);
        m_snapping = false;
    }
}

} // namespace kestrune
