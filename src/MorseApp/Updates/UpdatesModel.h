#pragma once

#include "MorseApp/Updates/UpdateController.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace kestrune {

// What the updates row shows, as a plain value.
struct UpdatesRowModel {
    bool automatic = true;
    QString status;
    bool checking = false;
    bool canInstall = false;
    friend bool operator==(const UpdatesRowModel&, const UpdatesRowModel&) = default;
};

// The model over the update controller that the settings row and the menu read. Main thread
// only; the controller outlives it.
class UpdatesModel final : public QObject {
    Q_OBJECT

public:
    explicit UpdatesModel(UpdateController& controller, QObject* parent = nullptr);

    UpdateController& controller() const { return m_controller; }
    const UpdateController::State& state() const { return m_controller.state(); }
    UpdatesRowModel row() const;
    // The row, published again when the controller's state or the switch changes it.
    const Published<UpdatesRowModel>& rowModel() const { return m_row; }

    // Stores the switch; switching on starts the schedule (a check at once when one is due).
    void setAutomatic(bool on);
    void checkNow();
    // What "Install and Relaunch" does: asks the application to install.
    void install();

signals:
    // The user asked to install the offered package.
    void installRequested();

private:
    UpdateController& m_controller;
    Published<UpdatesRowModel> m_row;
    Subscription m_stateSubscription;
};

// Whether a share is being made. The update waits for one to end before it installs; the share
// wiring implements this. Main thread.
class ShareActivity {
public:
    virtual ~ShareActivity() = default;
    virtual bool making() const = 0;
    // `ended` runs each time a share ends, whether it succeeded, failed or was cancelled.
    virtual void onEnded(std::function<void()> ended) = 0;
};

// The application's side of updates: installing (waiting for a share, stopping Learn and
// writing the stores first, re-verifying, then the opener), the check a minute after the machine
// wakes, and the install that waited for a share. Main thread; the model outlives it.
class UpdatesWiring final : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<void(const VerifiedPackage&)>;
    static constexpr double wakeDelay = 60; // s after a wake, for the network to come back

    struct Actions {
        // Stops the Learn run and writes every store at once.
        std::function<void()> prepare;
        // The default opener: installs the package.
        Opener installOpener;
        // A one-shot timer on the main thread (monotonic).
        Scheduler schedule;
    };

    UpdatesWiring(UpdatesModel& model, ShareActivity* share, Actions actions,
                  QObject* parent = nullptr);

    // True when a package was handed to the opener.
    bool installUpdate(Opener open = {});
    // The machine woke from suspend.
    void woke();

private:
    UpdatesModel& m_model;
    ShareActivity* m_share;
    Actions m_actions;
};

} // namespace kestrune
