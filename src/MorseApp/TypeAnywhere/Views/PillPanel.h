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
// first. Main thread only.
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
    // (none keeps the frame it has).
    explicit PillPanel(Scheduler schedule, std::function<QScreen*()> pointerScreen = {});
    ~PillPanel() override;

    // PillHosting.
    void show() override;
    void hide() override;
    void update(const PillModel& model) override;

    PillView& pill() const { return *m_pill; }
    bool orderOutPending() const { return static_cast<bool>(m_pendingOrderOut); }

    // The screen the pointer is on, else the primary screen; none without screens.
    static QScreen* pointerScreen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void fadeAlpha(double alpha, double duration);

    Scheduler m_schedule;
    std::function<QScreen*()> m_pointerScreen;
    PillView* m_pill = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    Cancel m_pendingOrderOut;
    std::shared_ptr<PillPanel*> m_self;
};

} // namespace kestrune
