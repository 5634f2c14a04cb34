#pragma once

#include "MorseCore/Clock.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace kestrune {

// The decoded text in large letters with a blinking caret, and under it the code of the
// character being keyed. Updates in place when its model changes. Main thread only.
class ReadoutView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int textLineHeight = 54;
    static constexpr int codeLineHeight = 28;
    static constexpr int lineSpacing = 2;
    static constexpr int caretSpacing = 6; // between the text and the caret
    static constexpr qreal textTracking = 2.4;
    static constexpr qreal codeTracking = 6.4;
    static constexpr int placeholderSize = 22; // points, medium
    static constexpr int caretWidth = 3;
    static constexpr int caretHeight = 34;
    static constexpr qreal caretRadius = 1.5;
    // The caret shows for this long, then hides for as long.
    static constexpr double caretHalfPeriod = 0.525;

    explicit ReadoutView(QWidget* parent = nullptr);
    // `clock` times the caret's blink; seconds on any steady clock.
    explicit ReadoutView(Clock clock, QWidget* parent = nullptr);
    ~ReadoutView() override;

    void setModel(const QString& text, const QString& current);
    const QString& text() const { return m_text; }
    const QString& current() const { return m_current; }

    // What a screen reader hears for the text line.
    static QString accessibilityText(const QString& text, const QString& current);
    // The text as the text line shows it `width` points wide beside the caret: when too long,
    // its head gives way to an ellipsis so that the newest letters stay.
    static QString fittedText(const QString& text, int width);
    // Whether the caret shows `elapsed` seconds after it was first shown.
    static bool caretVisible(double elapsed);

    // Whether the text line holds the caret, and whether it is drawn at this moment.
    bool caretShown() const { return m_caretStart.has_value(); }
    bool caretOpaque() const;
    // Whether a timer waits for the caret's next change: only while it is shown on screen.
    bool blinking() const { return m_blink.isActive(); }
    // The two lines, for their accessibility and their place.
    QWidget* textLine() const { return m_textLine; }
    QWidget* codeLine() const { return m_codeLine; }

protected:
    void showEvent(class QShowEvent* event) override;
    void hideEvent(class QHideEvent* event) override;

private:
    // What the text line holds; each form with a caret shows a caret of its own, which starts
    // visible when the form appears.
    enum class Form { placeholder, caretAlone, textAndCaret };

    void scheduleBlink();

    Clock m_clock;
    QString m_text;
    QString m_current;
    Form m_form = Form::placeholder;
    std::optional<double> m_caretStart;
    // Runs only while the caret is shown on screen: one shot to each change of the caret.
    QTimer m_blink;
    QWidget* m_textLine;
    QWidget* m_codeLine;
};

} // namespace kestrune
