#include "MorseApp/Write/ComposeTextView.h"

#include "MorseWidgets/Accessibility.h"
#include "MorseWidgets/ControlFocus.h"
#include "MorseWidgets/Theme.h"
#include "MorseCore/ComposeEdit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Sets a flag for the life of a scope.
class Holding {
public:
    explicit Holding(bool& flag)
        : m_flag(flag)
        , m_was(flag) {
        m_flag = true;
    }
    ~Holding() { m_flag = m_was; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

QTextCharFormat textFormat() {
    QTextCharFormat format;
    format.setFont(ComposeTextView::textFont());
    return format;
}

} // namespace

QFont ComposeTextView::textFont() {
    QFont font = TypeScale::system(fontSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return font;
}

QFont ComposeTextView::placeholderFont() {
    QFont font = TypeScale::system(placeholderFontSize, QFont::Medium);
    // Set, so that a painter on the field does not take the text's letter spacing for it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

QColor ComposeTextView::accent() {
    return QColor::fromRgb(10, 102, 255);
}

QColor ComposeTextView::sendingBackground() {
    QColor color = accent();
    color.setAlphaF(0.18f);
    return color;
}

int ComposeTextView::lineHeight() {
    return static_cast<int>(std::ceil(QFontMetricsF(textFont()).lineSpacing())) +
           static_cast<int>(lineSpacing);
}

ComposeTextView::ComposeTextView(QWidget* parent)
    : KeyedTextView(lineSpacing, parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(textFont());
    document()->setDefaultFont(textFont());
    // The caret is our own: it does not blink, and it may show without the focus.
    setCursorWidth(0);
    setTabChangesFocus(true);
    setMinimumHeight(lineHeight());
    QPalette colors = palette();
    colors.setColor(QPalette::Text, QColor::fromRgbF(0, 0, 0, 0.85f));
    colors.setColor(QPalette::Highlight, sendingBackground());
    colors.setColor(QPalette::HighlightedText, QColor::fromRgbF(0, 0, 0, 0.85f));
    setPalette(colors);
    setAccessibleName(QStringLiteral("Message"));
    Accessibility::setValue(this, std::nullopt);

    connect(this, &QTextEdit::textChanged, this, [this] {
        m_caret.reset();
        if (!m_applying) {
            report();
        }
        redrawCaret();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        m_caret.reset();
        if (!m_applying) {
            report();
        }
        redrawCaret();
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        m_caret.reset();
        if (!m_applying) {
            report();
        }
        redrawCaret();
    });
}

ComposeTextView::~ComposeTextView() {
    holdBlink(false);
}

void ComposeTextView::setPlaceholder(const QString& placeholder) {
    if (placeholder == m_placeholder) {
        return;
    }
    m_placeholder = placeholder;
    viewport()->update();
}

void ComposeTextView::setCaretAlways(bool always) {
    if (always == m_caretAlways) {
        return;
    }
    m_caretAlways = always;
    viewport()->update();
}

void ComposeTextView::setSpokenSending(std::optional<QString> spoken) {
    if (spoken == m_spokenSending) {
        return;
    }
    m_spokenSending = std::move(spoken);
    // Screen readers hear the part being sent in place of the message: as the field's value,
    // and as its description, which Qt's AT-SPI bridge passes on where it passes no text value.
    Accessibility::setValue(this, m_spokenSending);
    setAccessibleDescription(m_spokenSending.value_or(QString()));
}

void ComposeTextView::setText(const QString& text) {
    const Holding applying(m_applying);
    QTextDocument* doc = document();
    // The whole text is new: no step of the old one can be undone into it.
    setWholeText(text);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    // The highlight was laid on the old text.
    if (m_highlighted) {
        m_highlighted.reset();
        setExtraSelections({});
    }
}

bool ComposeTextView::replace(TextRange range, const QString& string,
                              std::optional<TextRange> selecting) {
    const QString old = toPlainText();
    if (range.start < 0 || range.end < range.start || range.end > old.size() || isReadOnly()) {
        return false;
    }
    {
        const Holding applying(m_applying);
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(range.start));
        cursor.setPosition(static_cast<int>(range.end), QTextCursor::KeepAnchor);
        // One undo step of its own: the block ends with a format command over what was
        // inserted, so that typing after it does not merge into the same step.
        cursor.beginEditBlock();
        cursor.insertText(string, textFormat());
        if (!string.isEmpty()) {
            QTextCursor inserted(document());
            inserted.setPosition(static_cast<int>(range.start));
            inserted.setPosition(static_cast<int>(range.start + string.size()),
                                 QTextCursor::KeepAnchor);
            inserted.setCharFormat(textFormat());
        }
        cursor.endEditBlock();
        const qsizetype length = toPlainText().size();
        const TextRange chosen =
            selecting.value_or(TextRange{range.start + string.size(), range.start + string.size()});
        QTextCursor selection(document());
        selection.setPosition(static_cast<int>(std::clamp<qsizetype>(chosen.start, 0, length)));
        selection.setPosition(static_cast<int>(std::clamp<qsizetype>(chosen.end, 0, length)),
                              QTextCursor::KeepAnchor);
        setTextCursor(selection);
        // Told once, still marked as the field's own edit.
        report();
        ensureCursorVisible();
    }
    return true;
}

bool ComposeTextView::apply(const TextEvent& event) {
    const QString old = toPlainText();
    const ComposeEdit::Result result = ComposeEdit::apply(event, old, selection());
    if (result.text == old) {
        return false;
    }
    const auto [range, replacement] = difference(old, result.text);
    return replace(range, replacement, result.selection);
}

std::pair<TextRange, QString> ComposeTextView::difference(const QString& old, const QString& now) {
    const qsizetype shorter = std::min(old.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < shorter && old[prefix] == now[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
        ++suffix;
    }
    return {TextRange{prefix, old.size() - suffix}, now.mid(prefix, now.size() - prefix - suffix)};
}

void ComposeTextView::showSending(std::optional<TextRange> range) {
    m_shownSending = range;
    const qsizetype length = document()->characterCount() - 1;
    std::optional<TextRange> shown;
    if (range && range->length() >= 1 && range->start >= 0 && range->end <= length) {
        shown = range;
    }
    if (shown == m_highlighted) {
        return;
    }
    m_highlighted = shown;
    QList<QTextEdit::ExtraSelection> selections;
    if (shown) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(static_cast<int>(shown->start));
        selection.cursor.setPosition(static_cast<int>(shown->end), QTextCursor::KeepAnchor);
        selection.format.setBackground(sendingBackground());
        selection.format.setForeground(accent());
        selections.append(selection);
    }
    // Extra selections change neither the text nor its undo history.
    setExtraSelections(selections);
}

TextRange ComposeTextView::selection() const {
    const QTextCursor cursor = textCursor();
    return TextRange{cursor.selectionStart(), cursor.selectionEnd()};
}

QRectF ComposeTextView::caretRect() const {
    // Placing the caret measures its whole paragraph, which a long message makes costly, and
    // every repaint asks: kept until the text, the caret, the scroll or the width changes.
    const QPointF offset = contentOffset();
    const int width = viewport()->width();
    if (m_caret && m_caret->offset == offset && m_caret->width == width) {
        return m_caret->rect;
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionStart());
    const QRect line = cursorRect(cursor);
    const qreal height = std::max<qreal>(line.height() - caretShortening, 1);
    const QRectF rect(line.left(), line.top() + caretShortening / 2, caretWidth, height);
    m_caret = Caret{rect, offset, width};
    return rect;
}

bool ComposeTextView::focusShows() const {
    return hasFocus() && window() && window()->isActiveWindow();
}

bool ComposeTextView::caretShows() const {
    return !isReadOnly() && !textCursor().hasSelection() && (m_caretAlways || focusShows());
}

void ComposeTextView::undo() {
    const Holding undoing(m_undoing);
    QTextEdit::undo();
}

void ComposeTextView::redo() {
    const Holding undoing(m_undoing);
    QTextEdit::redo();
}

void ComposeTextView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && onReturn && onReturn()) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        const Holding undoing(m_undoing);
        QTextEdit::keyPressEvent(event);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ComposeTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<DrawnText> placeholder = texts();
    if (!placeholder.empty()) {
        painter.setFont(placeholderFont());
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.26f));
        const QPointF viewportAt = viewport()->pos();
        for (const DrawnText& line : placeholder) {
            painter.drawText(line.box.translated(-viewportAt),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line.text);
        }
    }
    if (caretShows()) {
        QPainterPath caret;
        m_drawnCaret = caretRect();
        caret.addRoundedRect(m_drawnCaret, caretRadius, caretRadius);
        painter.fillPath(caret, accent());
    }
}

std::vector<DrawnText> ComposeTextView::texts() const {
    std::vector<DrawnText> lines;
    if (!document()->isEmpty() || m_placeholder.isEmpty()) {
        return lines;
    }
    // The first line on the baseline the first typed line will have; the placeholder breaks at
    // words and ends in "…" after a whole word where the field holds fewer lines than it needs.
    const QPointF origin = contentOffset() + viewport()->pos();
    const QFontMetricsF metrics(placeholderFont());
    const qreal x = origin.x() + (m_caretAlways ? placeholderIndent : 0);
    const qreal top = origin.y() + QFontMetricsF(textFont()).ascent() - metrics.ascent();
    const QRect view = viewport()->geometry();
    const QRectF room(x, top, std::max(0.0, view.right() + 1 - x),
                      std::max(0.0, view.bottom() + 1 - top));
    const QStringList shown = wrappedLines(m_placeholder, placeholderFont(), room.size());
    qreal y = top;
    for (const QString& line : shown) {
        lines.push_back(
            DrawnText::of(line, placeholderFont(),
                          QRectF(x, y, metrics.horizontalAdvance(line), metrics.height()), room));
        y += metrics.lineSpacing();
    }
    // A placeholder cut short says so in its last line.
    if (!lines.empty() && shown.join(u' ') != m_placeholder.simplified()) {
        lines.back().whole = m_placeholder;
    }
    return lines;
}

void ComposeTextView::focusInEvent(QFocusEvent* event) {
    // Qt's text control reads the flash time as it takes the focus, and blinks only at one of 2 ms
    // or more.
    holdBlink(true);
    QTextEdit::focusInEvent(event);
    redrawCaret();
}

void ComposeTextView::focusOutEvent(QFocusEvent* event) {
    // The control has let go of the flash time first: giving it back starts no timer here.
    QTextEdit::focusOutEvent(event);
    holdBlink(false);
    redrawCaret();
}

void ComposeTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_caret.reset();
    }
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::ReadOnlyChange) {
        redrawCaret();
    }
}

void ComposeTextView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    // On a later turn: the field takes the focus unless a control of the window holds it.
    QTimer::singleShot(0, this, [self = QPointer<ComposeTextView>(this)] {
        if (!self || !self->isVisible() || !self->window()) {
            return;
        }
        if (ControlFocus::noControl(self->window())) {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

void ComposeTextView::report() {
    if (onEdit) {
        onEdit(toPlainText(), selection());
    }
}

void ComposeTextView::holdBlink(bool hold) {
    QStyleHints* hints = QGuiApplication::styleHints();
    if (hold && !m_heldFlashTime) {
        m_heldFlashTime = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);
    } else if (!hold && m_heldFlashTime) {
        hints->setCursorFlashTime(*m_heldFlashTime);
        m_heldFlashTime.reset();
    }
}

void ComposeTextView::redrawCaret() {
    // The old caret and the new one, widened so that the wide caret leaves no trace.
    const qreal margin = caretWidth;
    QRectF dirty = m_drawnCaret.adjusted(-margin, -margin, margin, margin);
    dirty = dirty.united(caretRect().adjusted(-margin, -margin, margin, margin));
    viewport()->update(dirty.toAlignedRect());
}

} // namespace kestrune
