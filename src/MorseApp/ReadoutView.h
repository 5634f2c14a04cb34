#pragma once

#include <QString>
#include <QWidget>

namespace kestrune {

// The decoded text in large letters with a blinking caret, and under it the code of the
// character being keyed. Updates in place when its model changes. Main thread only.
class ReadoutView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int textLineHeight = 54;
    static constexpr int codeLineHeight = 28;
    static constexpr int lineSpacing = 2;
    // The caret shows for this long, then hides for as long.
    static constexpr double caretHalfPeriod = 0.525;

    explicit ReadoutView(QWidget* parent = nullptr);
    ~ReadoutView() override;

    void setModel(const QString& text, const QString& current);
    const QString& text() const;
    const QString& current() const;

    // What a screen reader hears for the text line.
    static QString accessibilityText(const QString& text, const QString& current);
    // Whether the caret shows `elapsed` seconds after it was first shown.
    static bool caretVisible(double elapsed);

private:
    class Lines;
    Lines* m_lines;
};

} // namespace kestrune
