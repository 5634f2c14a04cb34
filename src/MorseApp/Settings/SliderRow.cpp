/*
 * Keeps a slider that counts in whole steps and converts between its integer positions and the
 * caller's values. Values come in through display() and setRange(), which turn them into positions
 * with the slider's signals blocked; user moves go out through onValue, multiplied back by the
 * step.
 */
#include "MorseApp/Settings/SliderRow.h"

#include "MorseWidgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune {

// A step that is zero, negative, infinite or not a number becomes 1, because position() divides by
// it.
SliderRow::SliderRow(const QString& name, double lower, double upper, double step, QWidget* parent)
    : QWidget(parent)
    , m_step(step > 0 && std::isfinite(step) ? step : 1)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_label(new QLabel(this)) {
    m_slider->setAccessibleName(name);
    m_slider->setFixedWidth(sliderWidth);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(pageSteps);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    setRange(lower, upper);

    m_label->setFont(TypeScale::body());
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_label->setPalette(colours);
    m_label->setFixedWidth(labelWidth);
    m_label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    // The slider counts in steps, so every position it takes is a multiple of the step.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Calling an empty std::function throws, so moves made before a handler is set are
        // dropped.
        if (onValue) {
            onValue(snapped(position * m_step, m_step));
        }
    });
}

// With a step of 10, 604 gives 60.4 and so position 60, which value() reads back as 600.
int SliderRow::position(double value) const {
    const double steps = std::round(value / m_step);
    if (!std::isfinite(steps)) {
        return steps > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    }
    // Clamped before the cast, since converting a double outside int's range is undefined.
    return static_cast<int>(std::clamp(steps, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

void SliderRow::setRange(double lower, double upper) {
    // A narrower range can move the slider's value, which would otherwise reach onValue as if the
    // user had changed it.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(position(lower), position(upper));
}

void SliderRow::display(double value, const QString& text) {
    const QSignalBlocker quiet(m_slider);
    // A value that is not a number shows the slider's lowest position.
    m_slider->setValue(std::isnan(value) ? m_slider->minimum() : position(value));
    m_label->setText(text);
}

double SliderRow::value() const {
    return m_slider->value() * m_step;
}

double SliderRow::snapped(double value, double step) {
    return std::round(value / step) * step;
}

} // namespace kestrune
