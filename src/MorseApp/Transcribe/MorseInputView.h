#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"
#include "MorseWidgets/PlainTextView.h"
#include "MorseCore/TextRange.h"
#include "MorseCore/TranscribeDirection.h"

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>

namespace kestrune {

// An input field of the Transcribe place: the Morse field (monospaced, 0.5 of extra room after
// each character) or the message field (proportional). It draws a placeholder while empty,
// reports every change of text and every finished change of selection through `onEdit`, and
// takes the focus when it comes on screen unless a control holds it. Every typed key, routed or
// not, a paste and a Clear are one undo step each, never merged with the edits around them.
// Main thread only.
class MorseInputView final : public PlainTextView {
    Q_OBJECT

public:
    using Edit = std::function<void(const QString& text, TextRange selection)>;

    static constexpr int fontSize = 16;
    static constexpr int placeholderFontSize = 15;
    static constexpr qreal morseKern = 0.5;
    static constexpr qreal lineSpacing = 2;
    static constexpr int defaultWidth = 480;

    // Monospaced 16; the message's system 16; the placeholder's system 15.
    static QFont font();
    static QFont messageFont();
    static QFont placeholderFont();
    // The Morse font's line height rounded up, plus the line spacing.
    static int lineHeight();
    // The text's format in a direction: its font and extra room, the label colour.
    static QTextCharFormat attributes(TranscribeDirection direction);
    static QString placeholder(TranscribeDirection direction);
    // The placeholder as drawn in a box: wrapped at words, as many lines as fit (at least one),
    // the last shown one ending in "…" after a whole word when more would follow.
    static QStringList placeholderLines(TranscribeDirection direction, QSizeF box);

    explicit MorseInputView(TranscribeDirection direction, QWidget* parent = nullptr);
    ~MorseInputView() override;

    TranscribeDirection direction() const { return m_direction; }
    // Told the whole text and the selection after each change and each finished selection
    // change.
    Edit onEdit;

    // Replaces the whole text outside the undo history, the caret at the end. Only the
    // selection's change is reported.
    void setText(const QString& text);
    // Empties a field that holds text as one undo step of its own, and reports it.
    void clearText();
    // Types a routed key at the selection as one undo step (Delete deletes backward), after
    // taking the focus. False for a read-only field or a key that types nothing.
    bool typeKey(const KeyEvent& event);

    QString text() const { return toPlainText(); }
    TextRange selection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void report();
    // Text a key may type: no control characters.
    static bool typable(const QString& characters);
    // Runs `edit` on a cursor at the selection as one undo step of its own.
    void ownStep(const std::function<void(QTextCursor&)>& edit);

    TranscribeDirection m_direction;
    bool m_dragging = false;
};

} // namespace kestrune
