#pragma once

#include "MorseCore/PillModel.h"

#include <QWidget>

namespace kestrune {

class PillView;

// A picture of where the pill shows: the top bar of a screen with the pill printing under it,
// on a rounded plate, 82 points high and as wide as offered. One element for screen readers.
// Main thread only.
class AnywhereScene final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sceneHeight = 82;
    static constexpr int barHeight = 24;
    static constexpr int housingWidth = 132;
    static constexpr int housingRadius = 8;

    explicit AnywhereScene(PillModel model, QWidget* parent = nullptr);

    PillView& pill() const { return *m_pill; }
    QSize sizeHint() const override { return {340, sceneHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PillView* m_pill;
};

} // namespace kestrune
