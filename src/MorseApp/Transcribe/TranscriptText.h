#pragma once

#include "MorseApp/Transcribe/TranscribeModel.h"

#include "MorseWidgets/LinedTextView.h"

#include <QFont>

#include <optional>
#include <vector>

namespace kestrune {

// A result's pieces as read-only, selectable text: a piece without a letter in the tertiary
// colour with its dots and dashes as a tool tip, the newest piece kept in view. A new list
// rewrites only the text from its first changed piece on, so typing at the end of a long input
// redraws a letter or two. The view stays at the end as it is laid out and resized (a new
// view's text is laid out over several turns) until the user scrolls away. Main thread only.
class TranscriptText final : public LinedTextView {
    Q_OBJECT

public:
    // The transcript's: system 20, medium.
    static QFont transcriptFont();
    // The message's Morse: monospaced 20.
    static QFont morseFont();
    static constexpr qreal lineSpacing = 4;

    TranscriptText(QFont font, qreal kern, const QString& accessibleName,
                   QWidget* parent = nullptr);

    const TranscriptPieces& shown() const { return m_shown; }
    void setPieces(TranscriptPieces pieces);
    // Where the last change began rewriting, in UTF-16 units; none before the first change.
    std::optional<int> rewrittenFrom() const { return m_rewrittenFrom; }
    // The tool tip of the piece under a point of the viewport; empty for none.
    QString toolTipAt(QPoint point) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Appends the pieces from `from` on at the cursor: runs of letters and separators in one
    // format, a piece without a letter on its own.
    void append(QTextCursor& cursor, const TranscriptPieces& pieces, qsizetype from) const;

    QFont m_font;
    // At the end, and kept there while the text grows or the view changes size.
    bool m_atEnd = true;
    TranscriptPieces m_shown;
    std::optional<int> m_rewrittenFrom;
};

} // namespace kestrune
