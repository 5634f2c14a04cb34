#pragma once

#include "MorseApp/Transcribe/TranscribeModel.h"

#include <QFont>
#include <QPlainTextEdit>

#include <optional>
#include <span>
#include <vector>

namespace kestrune {

// A result's pieces as read-only, selectable text: a piece without a letter in the tertiary
// colour with its dots and dashes as a tool tip, the newest piece kept in view. A new list
// rewrites only the text from its first changed piece on, so typing at the end of a long input
// redraws a letter or two. Main thread only.
class TranscriptText final : public QPlainTextEdit {
    Q_OBJECT

public:
    // The transcript's: system 20, medium.
    static QFont transcriptFont();
    // The message's Morse: monospaced 20.
    static QFont morseFont();

    TranscriptText(QFont font, qreal kern, const QString& accessibleName,
                   QWidget* parent = nullptr);

    const std::vector<TranscriptPiece>& shown() const { return m_shown; }
    void setPieces(std::vector<TranscriptPiece> pieces);
    // Where the last change began rewriting, in UTF-16 units; none before the first change.
    std::optional<int> rewrittenFrom() const { return m_rewrittenFrom; }
    // The tool tip of the piece at a UTF-16 position of the text; empty for none.
    QString toolTipAt(int position) const;

protected:
    bool event(QEvent* event) override;

private:
    // Appends the pieces at the cursor: runs of letters and separators in one format, a piece
    // without a letter on its own.
    void append(QTextCursor& cursor, std::span<const TranscriptPiece> pieces) const;
    void scrollToEnd();

    QFont m_font;
    std::vector<TranscriptPiece> m_shown;
    std::optional<int> m_rewrittenFrom;
};

} // namespace kestrune
