#pragma once

#include "MorseWidgets/KeyedTextView.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseCore/TextEvent.h"
#include "MorseCore/TextRange.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kestrune {

// The Write place's message field, plain text in semibold 24 pt. Key input tells it from other
// text fields: while it has focus in the compose context the bound keys still key the
// instrument.
//
// Besides typing it applies keyed letters, word gaps and erasures as programmatic edits, each
// one undo step of its own that never merges with typing; it draws its own caret, which does not
// blink and, with `caretAlways`, shows even while the field or its window has no focus, so that
// the user sees where keyed letters go; it highlights the part being sent; and it reports every
// change and finished selection through `onEdit`. While it has the focus it holds the
// application's caret flash time at 0: Qt's text control under it then starts no blink timer
// (which would wake the process and redraw twice a second), and no other caret shows meanwhile.
// Main thread only.
class ComposeTextView final : public KeyedTextView, public DrawsText {
    Q_OBJECT

public:
    using Edit = std::function<void(const QString& text, TextRange selection)>;
    using Return = std::function<bool()>;

    static constexpr int fontSize = 24;
    static constexpr int placeholderFontSize = 20;
    static constexpr qreal kern = 1.44;
    static constexpr qreal lineSpacing = 3;
    static constexpr qreal caretWidth = 2.5;
    static constexpr qreal caretRadius = 1.25;
    static constexpr qreal caretShortening = 3;
    // Room left for the caret before the placeholder while the caret always shows.
    static constexpr qreal placeholderIndent = 9.5;

    // Semibold 24 with 1.44 of extra room after each character.
    static QFont textFont();
    // Medium 20.
    static QFont placeholderFont();
    static QColor accent();
    // The accent at 18 %.
    static QColor sendingBackground();
    // The text font's line height rounded up, plus the line spacing.
    static int lineHeight();

    explicit ComposeTextView(QWidget* parent = nullptr);
    ~ComposeTextView() override;

    // Told the whole text and the selection after each change and each selection change.
    Edit onEdit;
    // Asked on Return; true takes the key (no line break is typed).
    Return onReturn;

    const QString& placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    bool caretAlways() const { return m_caretAlways; }
    void setCaretAlways(bool always);
    // Replaces what assistive technologies hear as the field's value while present.
    const std::optional<QString>& spokenSending() const { return m_spokenSending; }
    void setSpokenSending(std::optional<QString> spoken);
    // True while the view makes a programmatic edit.
    bool applying() const { return m_applying; }
    // True while an undo or redo changes the text.
    bool undoing() const { return m_undoing; }

    // Replaces the whole text outside the undo history, caret at the end.
    void setText(const QString& text);
    // One undoable edit: the UTF-16 `range` becomes `string`; the selection is `selecting`, or
    // the caret after the inserted string. False, changing nothing, for a range outside the
    // text or a read-only field.
    bool replace(TextRange range, const QString& string,
                 std::optional<TextRange> selecting = std::nullopt);
    // Applies a keyed event at the selection; true when the text changed.
    bool apply(const TextEvent& event);
    // The smallest range of `old` that, replaced by the returned string, makes `now`.
    static std::pair<TextRange, QString> difference(const QString& old, const QString& now);

    // Highlights the range being sent; none, an empty range or one beyond the text shows none.
    void showSending(std::optional<TextRange> range);
    // The last range handed to showSending(); none before the first.
    const std::optional<std::optional<TextRange>>& shownSending() const { return m_shownSending; }
    const std::optional<TextRange>& highlighted() const { return m_highlighted; }

    QString text() const { return toPlainText(); }
    TextRange selection() const;
    // Where the own caret is drawn, in the viewport's coordinates.
    QRectF caretRect() const;
    // The field has the keyboard focus in the active window.
    bool focusShows() const;
    // Whether the own caret is drawn now.
    bool caretShows() const;
    // The placeholder's lines while the field is empty.
    std::vector<DrawnText> texts() const override;

public slots:
    // Shadow QTextEdit's slots so that the Edit menu's Undo and Redo (invoked by name) are
    // told from typing too.
    void undo();
    void redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void report();
    void redrawCaret();
    // Holds the application's caret flash time at 0, or gives the held one back.
    void holdBlink(bool hold);

    QString m_placeholder;
    bool m_caretAlways = false;
    std::optional<QString> m_spokenSending;
    bool m_applying = false;
    bool m_undoing = false;
    std::optional<std::optional<TextRange>> m_shownSending;
    std::optional<TextRange> m_highlighted;
    QRectF m_drawnCaret;
    // The flash time the field took over with the focus, to give back when the focus leaves.
    std::optional<int> m_heldFlashTime;
    // Where the caret goes, for the scroll and width it was placed at.
    struct Caret {
        QRectF rect;
        QPointF offset;
        int width = 0;
    };
    mutable std::optional<Caret> m_caret;
};

} // namespace kestrune
