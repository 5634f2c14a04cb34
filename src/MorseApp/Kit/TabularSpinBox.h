#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QSpinBox>

namespace kestrune {

// A stepper whose field draws its value and words with the digits in columns (TabularDigits),
// in the secondary colour. Main thread only.
class TabularSpinBox final : public QSpinBox {
    Q_OBJECT

public:
    explicit TabularSpinBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as its field draws it.
    std::vector<DrawnText> texts() const;

private:
    int columnsWidth() const;
};

} // namespace kestrune
