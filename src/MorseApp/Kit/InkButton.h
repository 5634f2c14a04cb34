#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QPushButton>

namespace kestrune {

// The primary button of a place: a rounded fill in `Theme::ink()` with a white label, where the
// places' other controls take the accent tint. Pressed, the ink lightens; disabled, the button
// turns to a quiet grey with a faint label. The label is one line of text (no icon). Main
// thread only. Tab reaches it, a click gives it no focus; focused, it shows the ring made for a
// dark fill.
class InkButton : public QPushButton, public DrawsText {
    Q_OBJECT

public:
    static constexpr int height = 28;            // points
    static constexpr int horizontalPadding = 14; // points, each side of the label
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal pressedOpacity = 0.78;

    explicit InkButton(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The title, ending in "…" where the button is too narrow for it.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kestrune
