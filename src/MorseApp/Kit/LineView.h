#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/FittedLine.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace kestrune {

// One line of text in a font and colour, aligned in its box, drawn smaller down to `leastScale`
// of its size before it is cut after a whole word (FittedLine), its digits in columns where
// asked. Announced as its whole text, which is its tooltip too while it is cut. Main thread only.
class LineView final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    LineView(const QFont& font, const QColor& colour, double leastScale,
             FittedLine::Digits digits = FittedLine::Digits::font, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);

    // The whole line at its full size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();

    QString m_text;
    QFont m_font;
    QColor m_colour;
    double m_leastScale;
    FittedLine::Digits m_digits;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace kestrune
