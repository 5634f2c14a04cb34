/*
 * Gives the Transcribe place its text field, with formats, placeholder and undo steps of its own
 * on top of PlainTextView. Typed keys, routed keys, pastes and clears go through ownStep, which
 * edits inside one edit block, puts the caret back and scrolls to it. The text, caret and
 * selection signals set up in the constructor end in report, which hands the text and selection to
 * `onEdit`. m_dragging holds the caret and selection reports back while the left button is down.
 * setText stands apart: it silences the signals while it replaces the text, then reports once the
 * caret is placed.
 */
#include "MorseApp/Transcribe/MorseInputView.h"

#include "MorseWidgets/ControlFocus.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/OverlayScroller.h"
#include "MorseWidgets/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrune {

QFont MorseInputView::font() {
    return TypeScale::monospaced(fontSize);
}

QFont MorseInputView::messageFont() {
    return TypeScale::system(fontSize);
}

QFont MorseInputView::placeholderFont() {
    QFont font = TypeScale::system(placeholderFontSize);
    // Set, so that a painter on the field does not take the Morse's letter spacing for it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

int MorseInputView::lineHeight() {
    // The natural spacing is rounded up before the extra is added, so a font spacing of 18.6 gives
    // 19 + 2 = 21.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()) + lineSpacing);
}

QTextCharFormat MorseInputView::attributes(TranscribeDirection direction) {
    QTextCharFormat format;
    QFont chosen = direction == TranscribeDirection::morseToText ? font() : messageFont();
    chosen.setLetterSpacing(QFont::AbsoluteSpacing,
                            direction == TranscribeDirection::morseToText ? morseKern : 0);
    format.setFont(chosen);
    format.setForeground(Theme::label());
    return format;
}

QString MorseInputView::placeholder(TranscribeDirection direction) {
    return direction == TranscribeDirection::morseToText
               ? QStringLiteral("Type or paste dots and dashes, like .... . .-.. .-.. ---")
               : QStringLiteral("Type or paste a message to turn into Morse");
}

MorseInputView::MorseInputView(TranscribeDirection direction, QWidget* parent)
    : PlainTextView(lineSpacing, parent)
    , m_direction(direction) {
    // The same format is set three times: on the widget, as the document's default and as the
    // format of what is typed next, so an empty field already has the right font.
    const QTextCharFormat format = attributes(direction);
    setFont(format.font());
    document()->setDefaultFont(format.font());
    setCurrentCharFormat(format);
    setTabChangesFocus(true);
    resize(defaultWidth, 2 * lineHeight());
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Theme::label());
    setPalette(colors);
    setAccessibleName(direction == TranscribeDirection::morseToText ? QStringLiteral("Morse")
                                                                    : QStringLiteral("Message"));
    new OverlayScroller(*this);
    setScrollerRoom(OverlayScroller::room);
    // Text changes are reported even during a drag. One edit can also move the caret and so report
    // more than once, which means the receiver must accept repeated text.
    connect(this, &QTextEdit::textChanged, this, [this] { report(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_dragging) {
            report();
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_dragging) {
            report();
        }
    });
}

MorseInputView::~MorseInputView() = default;

void MorseInputView::setText(const QString& text) {
    {
        // Blocks this widget's signals until the scope ends, so no report shows the text half
        // replaced or not yet formatted.
        const QSignalBlocker quiet(this);
        QTextDocument* doc = document();
        // The whole text is new: no step of the old one can be undone into it.
        setWholeText(text);
        // Switching undo off empties the history, and the formatting pass below is not recorded
        // because undo comes back on only after it.
        doc->setUndoRedoEnabled(false);
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.setCharFormat(attributes(m_direction));
        doc->setUndoRedoEnabled(true);
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    // Called directly because the caret signals may not fire: setting an empty text can leave the
    // caret at 0, where it already was.
    report();
    // The placeholder depends on the whole document being empty, so the whole viewport is redrawn
    // and not just the changed text.
    viewport()->update();
}

void MorseInputView::clearText() {
    // An already empty field gets no edit, so the undo history gains no step that does nothing.
    if (document()->isEmpty() || isReadOnly()) {
        return;
    }
    ownStep([](QTextCursor& cursor) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    });
}

bool MorseInputView::typeKey(const KeyEvent& event) {
    if (isReadOnly()) {
        return false;
    }
    // Tested before the characters, since a delete key may carry a control character or no text,
    // which typable refuses. The key counts as handled even when there is nothing before the caret
    // to delete.
    if (event.keyCode == KeyEvent::deleteKey) {
        setFocus(Qt::OtherFocusReason);
        ownStep([](QTextCursor& cursor) { cursor.deletePreviousChar(); });
        return true;
    }
    // Refused before the focus is taken, so a key that types nothing leaves the focus where it
    // was.
    if (!typable(event.characters)) {
        return false;
    }
    setFocus(Qt::OtherFocusReason);
    ownStep([this, &event](QTextCursor& cursor) {
        cursor.insertText(event.characters, attributes(m_direction));
    });
    return true;
}

bool MorseInputView::typable(const QString& characters) {
    if (characters.isEmpty()) {
        return false;
    }
    // Escape, Return and the like carry control characters that are no text.
    for (const char32_t scalar : characters.toUcs4()) {
        // One control character refuses the whole string: Return (0x0D) and Escape (0x1B) fail,
        // while a space (0x20) passes.
        if (scalar < 0x20 || scalar == 0x7F) {
            return false;
        }
    }
    return true;
}

void MorseInputView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers commands =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift is not among the masked modifiers, so capitals are typed here. Shortcuts, arrows,
    // Backspace and keys for a read-only field fall through to QTextEdit.
    if (!isReadOnly() && commands == Qt::NoModifier && typable(event->text())) {
        // Typed here too, each key is a step of its own, as a routed key is.
        ownStep([this, event](QTextCursor& cursor) {
            cursor.insertText(event->text(), attributes(m_direction));
        });
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MorseInputView::insertFromMimeData(const QMimeData* source) {
    const std::optional<QString> text = insertableText(source);
    if (!text || text->isEmpty()) {
        return;
    }
    // One step of its own, as a typed key is; the caret is shown once the step has ended, since
    // inside an open edit block the layout of a block the paste replaced is stale (asking its
    // caret's place there read freed memory).
    ownStep(
        [this, &text](QTextCursor& cursor) { cursor.insertText(*text, attributes(m_direction)); });
}

void MorseInputView::ownStep(const std::function<void(QTextCursor&)>& edit) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    edit(cursor);
    cursor.endEditBlock();
    // textCursor() returned a copy, so the edited cursor must be set on the field before
    // ensureCursorVisible can scroll to the new caret.
    setTextCursor(cursor);
    ensureCursorVisible();
}

TextRange MorseInputView::selection() const {
    const QTextCursor cursor = textCursor();
    // Start is never after end, whichever way the selection was dragged. With nothing selected
    // both are the caret's position.
    return TextRange{cursor.selectionStart(), cursor.selectionEnd()};
}

void MorseInputView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (!document()->isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    const QFont reference =
        m_direction == TranscribeDirection::textToMorse ? messageFont() : font();
    const QPointF origin = contentOffset();
    // On the baseline the first typed line will have.
    const qreal top =
        origin.y() + QFontMetricsF(reference).ascent() - QFontMetricsF(placeholderFont()).ascent();
    // Moving the top by the difference of the ascents lines up the baselines: with 15 for the text
    // and 14 for the placeholder, the box starts 1 lower and the first line is drawn at 1 + 14 =
    // 15.
    const QRectF box(origin.x(), top, viewport()->width() - origin.x(), viewport()->height() - top);
    painter.setFont(placeholderFont());
    painter.setPen(Theme::tertiaryLabel());
    const QFontMetricsF metrics(placeholderFont());
    qreal y = box.top();
    for (const QString& line : placeholderLines(m_direction, box.size())) {
        painter.drawText(QPointF(box.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

QStringList MorseInputView::placeholderLines(TranscribeDirection direction, QSizeF box) {
    return wrappedLines(placeholder(direction), placeholderFont(), box);
}

void MorseInputView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    // On a later turn: a control that already took the focus keeps it.
    QTimer::singleShot(0, this, [self = QPointer<MorseInputView>(this)] {
        // The field may have been hidden again, or its window gone, between the show event and
        // this turn.
        if (!self || !self->isVisible() || !self->window()) {
            return;
        }
        if (ControlFocus::noControl(self->window())) {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

void MorseInputView::mousePressEvent(QMouseEvent* event) {
    // Set before the base class handles the press, because that moves the caret and would
    // otherwise report at once. Other buttons leave it false, so their changes are reported as
    // they happen.
    m_dragging = event->button() == Qt::LeftButton;
    QTextEdit::mousePressEvent(event);
}

void MorseInputView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class settles the final selection first, while m_dragging still holds its signals
    // back; the single report below then carries the finished range.
    QTextEdit::mouseReleaseEvent(event);
    if (m_dragging) {
        // A dragged selection is told once, when the drag ends.
        m_dragging = false;
        report();
    }
}

void MorseInputView::report() {
    if (onEdit) {
        onEdit(toPlainText(), selection());
    }
}

} // namespace kestrune
