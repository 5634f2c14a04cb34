#pragma once

#include "MorseApp/Learn/LessonModel.h"
#include "MorseCore/Clock.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>

namespace kestrune {

// The countdown of an automatic advance over the button it lies on: a pale wash that covers the
// part of the second not yet passed and shrinks towards the trailing edge; with reduced motion it
// only fades in and stays. It follows its parent's size, lets the mouse through and is hidden
// from screen readers. It redraws only while the wash changes. Main thread only.
class AdvanceSweepOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr double duration = 1.0;   // s, the advance's delay
    static constexpr double fadeIn = 0.08;    // s, the wash's fade while it moves
    static constexpr double stillFade = 0.25; // s, the fade with reduced motion
    static constexpr double washOpacity = 0.32;
    static constexpr qreal cornerRadius = 6;
    static constexpr int frameMilliseconds = 16;

    // The wash at `progress` seconds into the sweep, for a control of `size`.
    struct Wash {
        QRectF rect;
        double opacity = 0;
    };
    static Wash wash(double progress, bool reduceMotion, QSizeF size);

    // Starts the sweep `cue.elapsed` seconds before `clock()`; lies over `parent`.
    AdvanceSweepOverlay(AdvanceCue cue, Clock clock, bool reduceMotion, QWidget* parent);

    // Seconds into the sweep, 0 to `duration`.
    double progress() const;
    Wash currentWash() const { return wash(progress(), m_reduceMotion, QSizeF(size())); }
    bool running() const { return m_frames.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void frame();

    Clock m_clock;
    double m_began = 0;
    bool m_reduceMotion = false;
    QTimer m_frames;
};

} // namespace kestrune
