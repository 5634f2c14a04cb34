#pragma once

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Transcribe/TranscribeModel.h"

class QLabel;
class QStackedLayout;

namespace kestrune {

class MorseOnPaper;
class TranscriptText;

// The lower sheet of the Transcribe place: a result's pieces, or, while there are none to show,
// a small C and Q on paper with a line of guidance. The pieces are handed on only when the input
// they came from changes. Main thread only.
class ResultSheet : public GlassSheet {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 14;

    QLabel* guidance() const { return m_line; }
    TranscriptText* text() const { return m_text; }
    // Whether the picture and its line show instead of the pieces.
    bool showsEmpty() const;
    // Never: the empty page's wrapping line would make the panel's layout take its height as a
    // minimum and squeeze the input sheet above, which then grew back with the first character.
    bool hasHeightForWidth() const override { return false; }

protected:
    ResultSheet(QFont font, qreal kern, const QString& accessibleName, QWidget* parent);
    void show(bool empty, const QString& line, const QString& input,
              const TranscriptPieces& pieces);

private:
    QStackedLayout* m_pages;
    QLabel* m_line;
    TranscriptText* m_text;
    std::optional<QString> m_input;
};

// The text decoded from the Morse field.
class TranscriptSheet final : public ResultSheet {
    Q_OBJECT

public:
    explicit TranscriptSheet(QWidget* parent = nullptr);

    void setModel(const TranscribeModel& model);
    // What the empty sheet says for a Morse input.
    static QString emptyLine(const QString& morse);
};

// The Morse of the message field.
class MessageMorseSheet final : public ResultSheet {
    Q_OBJECT

public:
    static constexpr qreal kern = 6.4;

    explicit MessageMorseSheet(QWidget* parent = nullptr);

    void setMessage(const MessageMorse& message);
};

} // namespace kestrune
