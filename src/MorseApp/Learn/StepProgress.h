#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QVariantAnimation>
#include <QWidget>

namespace kestrune {

// "2 of 5" over a short bar that fills with the items done; a step forward slides the fill unless
// motion is reduced, any other change shows at once. Announced as its text. Main thread only.
class StepProgress final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    static constexpr int barWidth = 96;
    static constexpr int barHeight = 3;
    static constexpr int spacing = 5;

    StepProgress(int done, int total, bool reduceMotion, QWidget* parent = nullptr);

    void set(int done, int total);
    int done() const { return m_done; }
    int total() const { return m_total; }
    QString text() const;
    // The fill's width once any slide has ended.
    static double fillWidth(int done, int total);
    double shownFill() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The step count over the bar.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_done = 0;
    int m_total = 0;
    bool m_reduceMotion = false;
    double m_fill = 0;
    QVariantAnimation m_slide;
};

} // namespace kestrune
