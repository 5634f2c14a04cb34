/*
 * Lays out a two-line MorseInputView above a caption and decides what the caption shows. Two
 * sources compete for it: the line given to setLine and the notice made when the field clips what
 * it is offered, and the notice wins while it is not empty. Both go through showCaption, which
 * sets colour and accessibility, and then elide, which fits the text to the width. Resizing runs
 * elide alone, so the stored strings stay whole and can be cut afresh for each width.
 */
#include "MorseApp/Transcribe/MorseSheet.h"

#include "MorseWidgets/Theme.h"
#include "MorseWidgets/Accessibility.h"
#include "MorseApp/Transcribe/MorseInputView.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

MorseSheet::MorseSheet(TranscribeDirection direction, QWidget* parent)
    : GlassSheet(cornerRadius, parent)
    , m_field(new MorseInputView(direction, this))
    , m_caption(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 8);
    column->setSpacing(5);
    m_field->setFixedHeight(fieldHeight());
    column->addWidget(m_field);
    Accessibility::setHidden(m_caption, true);
    m_caption->setFont(TypeScale::caption());
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setMinimumWidth(0);
    // With the width ignored, a long caption cannot force the sheet wider; elide shortens the text
    // to fit instead.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The arguments equal the members' initial values, but the caption is still empty, so setLine
    // does not return early and the blank that holds the height is put in.
    setLine(QString(), false);
    connect(m_field, &PlainTextView::clipped, this, [this](qsizetype kept, qsizetype offered) {
        m_notice = PlainTextView::clippedNotice(
            kept, offered,
            m_field->direction() == TranscribeDirection::morseToText ? QStringLiteral("Morse field")
                                                                     : QStringLiteral("message"));
        showCaption(true);
    });
    // The paste's own change comes before its notice: the next change is the user's.
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        // Dropping the notice brings the stored line back, passed as no news so that it is not
        // announced again.
        if (!m_notice.isEmpty()) {
            m_notice.clear();
            showCaption(false);
        }
    });
}

int MorseSheet::fieldHeight() {
    return 2 * MorseInputView::lineHeight();
}

void MorseSheet::setMorse(const QString& text) {
    // Besides moving the caret, setText would empty the undo history, so text that came from the
    // field itself must not be written back.
    if (m_field->text() != text) {
        m_field->setText(text);
    }
}

void MorseSheet::setEditable(bool editable) {
    // Read-only and editable are opposites, so equal values mean the field is in the wrong state
    // and has to be switched.
    if (m_field->isReadOnly() == editable) {
        m_field->setReadOnly(!editable);
    }
}

void MorseSheet::setLine(const QString& line, bool says) {
    if (line == m_line && says == m_lineSays && !m_caption->text().isEmpty()) {
        return;
    }
    // Only new words are announced; the same line with `says` switched on is redrawn without an
    // event.
    const bool news = says && line != m_line;
    m_line = line;
    m_lineSays = says;
    showCaption(news);
}

void MorseSheet::showCaption(bool news) {
    const bool says = m_lineSays || !m_notice.isEmpty();
    const QString& shown = m_notice.isEmpty() ? m_line : m_notice;
    QPalette colors = m_caption->palette();
    colors.setColor(QPalette::WindowText, says ? Theme::secondaryLabel() : Theme::tertiaryLabel());
    m_caption->setPalette(colors);
    // Only news is read out; the standing hint is not there for a screen reader at all.
    m_caption->setAccessibleName(says ? shown : QString());
    Accessibility::setHidden(m_caption, !says);
    // Shortens only what is drawn: the accessible name set above keeps the full text.
    elide();
    if (news && QAccessible::isActive()) {
        QAccessibleEvent changed(m_caption, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void MorseSheet::resizeEvent(QResizeEvent* event) {
    GlassSheet::resizeEvent(event);
    elide();
}

// The 32 is the layout's left and right margins of 16 each: a width of 400 leaves 368 for the
// caption, and a width of 20 would leave -12, which is raised to 1.
void MorseSheet::elide() {
    // The sheet's width less the padding: the caption's own may not be laid out yet.
    const int width = std::max(contentsRect().width() - 32, 1);
    // A blank keeps the caption's height while there is nothing to say.
    const QString& line = m_notice.isEmpty() ? m_line : m_notice;
    const QString shown = line.isEmpty()
                              ? QStringLiteral(" ")
                              : m_caption->fontMetrics().elidedText(line, Qt::ElideMiddle, width);
    // This runs on every resize, so an unchanged caption is left alone and asks for no new layout.
    if (m_caption->text() != shown) {
        m_caption->setText(shown);
    }
}

} // namespace kestrune
