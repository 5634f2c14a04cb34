#pragma once

#include <QAbstractButton>

namespace kestrune {

// An on/off switch: a capsule filled with the accent while on, its knob at the trailing end.
// Space toggles it when it has the focus. Main thread only.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 32; // points
    static constexpr int trackHeight = 18;
    static constexpr int knobInset = 2;

    // `name` is what assistive technology announces.
    explicit SwitchButton(const QString& name, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrune
