#pragma once

#include "MorseApp/TypeAnywhere/PillMachine.h"
#include "MorseCore/Clock.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QScreen;

namespace kestrune {

class PillView;

// The floating window that carries the pill under the top panel of the screen the pointer is
// on. It never takes the focus, has no taskbar entry and lets every click through to the window
// below: on X11 it is an override-redirect window that asks for no input and has an empty input
// shape. It fades in on show and fades out on hide, then leaves the screen unless a show came
// first. Its shadow is translucent, which only a compositing manager shows: without one the
// X server would fill the margin with black, so there the panel is cut to the capsule's shape
// (an X shape) and draws no shadow. Whether one runs is asked at each show, so that the pill
// follows a compositing manager that came or went since. Main thread only.
class PillPanel final : public QWidget, public PillHosting {
    Q_OBJECT

public:
    static constexpr double fadeIn = 0.15; // seconds
    static constexpr double fadeOut = 0.3; // seconds; the panel leaves the screen after it
    static constexpr Qt::WindowFlags panelFlags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
        Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
        Qt::NoDropShadowWindowHint;

    // `schedule` runs the order-out after a fade; `pointerScreen` answers where the pill goes
    // (none keeps the frame it has); `compositing` whether a compositing manager runs (the
    // display's own answer when empty: X11Compositing).
    explicit PillPanel(Scheduler schedule, std::function<QScreen*()> pointerScreen = {},
                       std::function<bool()> compositing = {});
    ~PillPanel() override;

    // PillHosting.
    void show() override;
    void hide() override;
    void update(const PillModel& model) override;

    PillView& pill() const { return *m_pill; }
    bool orderOutPending() const { return static_cast<bool>(m_pendingOrderOut); }
    // Whether the last show found a compositing manager: the shadow, else the capsule's shape.
    bool composited() const { return m_composited; }
    // The capsule's shape in the panel.
    static QRegion capsuleShape();

    // The screen the pointer is on, else the primary screen; none without screens.
    static QScreen* pointerScreen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void followCompositing();
    void fadeAlpha(double alpha, double duration);

    Scheduler m_schedule;
    std::function<QScreen*()> m_pointerScreen;
    std::function<bool()> m_compositing;
    bool m_composited = true;
    PillView* m_pill = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    Cancel m_pendingOrderOut;
    std::shared_ptr<PillPanel*> m_self;
};

} // namespace kestrune
