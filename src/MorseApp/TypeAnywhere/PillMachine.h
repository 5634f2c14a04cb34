#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/PillModel.h"
#include "MorseMachine/MachineDriving.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// The pill's panel: shown, hidden, and given each new model. Main thread.
class PillHosting {
public:
    virtual ~PillHosting() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void update(const PillModel& model) = 0;
};

// A panel that shows nothing, for a pill with none.
class InertPillPanel final : public PillHosting {
public:
    void show() override {}
    void hide() override {}
    void update(const PillModel&) override {}
};

// The machine of Type Anywhere's instrument: a short paper tape built from the instrument's
// commands, shown on the pill while the user keys and faded out a while after the last press
// (once the paper has stopped). Main thread only.
class PillMachine final : public QObject, public MachineDriving {
    Q_OBJECT

public:
    // Paper kept behind the print head, in cm.
    static constexpr double tapeKept = 32.0;
    static constexpr double fadeAfterPress = 3.0;
    static constexpr double fadeAfterCopied = 1.2;

    PillMachine(std::shared_ptr<PillHosting> panel, Clock clock, Scheduler schedule);
    ~PillMachine() override;

    void send(const std::vector<MachineCommand>& commands) override;
    // Typing pauses (a password field has focus) or resumes.
    void setPaused(bool paused);
    // The code being keyed, as the instrument publishes it: redrawn, but neither shown nor kept
    // up longer.
    void setCurrent(const QString& current);

    // Called by a receiver of fading(): the copied notice goes up first, and the pill fades
    // after it.
    void showCopiedFirst();

    const PillModel& model() const { return m_model; }
    bool isShown() const { return m_isShown; }

signals:
    // The pill is about to fade, unless the copied notice already stands.
    void fading();
    // After every fade.
    void faded();

private:
    bool copiedFirst();
    void redraw();
    void press();
    void showCopied();
    void armFade(double delay);
    void idle();
    void fade();

    std::shared_ptr<PillHosting> m_panel;
    Clock m_clock;
    Scheduler m_schedule;
    PillModel m_model;
    bool m_isShown = false;
    bool m_copiedShown = false;
    bool m_copiedFirst = false;
    std::vector<PillModel::Mark> m_closed;
    std::optional<double> m_open;
    bool m_motorRunning = false;
    Cancel m_cancelFade;
    bool m_waitingForStop = false;
    std::shared_ptr<PillMachine*> m_self;
};

} // namespace kestrune
