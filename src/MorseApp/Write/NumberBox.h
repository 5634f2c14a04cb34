#pragma once

#include <QSpinBox>

#include <optional>

namespace kestrune {

// A stepper whose number can be typed as well: Tab or a click gives it the focus (a click
// selects the number, so typing replaces it), the typed keys edit the number, and the value
// changes when the user presses Return or leaves the box, a number beyond the range brought to
// its nearest end and a box left empty back at the value it had. Escape puts the value back.
// The arrows step at once. Draws the focus ring while it has the focus. Main thread only.
class NumberBox final : public QSpinBox {
    Q_OBJECT

public:
    explicit NumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The whole number the text holds, its prefix and suffix aside; none when it holds none.
    std::optional<int> typed(const QString& text) const;
};

} // namespace kestrune
