#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace kestrune {

// A slider with its value written beside it, side by side and vertically centred: the slider
// 210 points wide, then the text in the secondary colour, 64 points wide and aligned to the
// trailing edge. The slider moves in whole steps and hands every position it is dragged to, a
// multiple of the step, to `onValue`; display() moves it without handing anything on, so that
// showing a value never stores one. Main thread only.
class SliderRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sliderWidth = 210; // points
    static constexpr int labelWidth = 64;
    static constexpr int spacing = 8;
    // Keyboard steps in one Page Up or Page Down.
    static constexpr int pageSteps = 5;

    // `name` is what assistive technology announces for the slider.
    SliderRow(const QString& name, double lower, double upper, double step,
              QWidget* parent = nullptr);

    std::function<void(double value)> onValue;

    // Shows a value (clamped into the range by the slider) and its text.
    void display(double value, const QString& text);
    void setRange(double lower, double upper);

    // The value the slider shows.
    double value() const;
    double step() const { return m_step; }
    QSlider* slider() const { return m_slider; }
    QLabel* label() const { return m_label; }

    // The nearest multiple of `step`: value over step, rounded half away from zero, times step.
    static double snapped(double value, double step);

private:
    int position(double value) const;

    double m_step;
    QSlider* m_slider;
    QLabel* m_label;
};

} // namespace kestrune
