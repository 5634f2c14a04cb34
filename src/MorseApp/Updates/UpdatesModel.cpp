/*
 * Connects the controller to the settings row and to the act of installing. `UpdatesModel`
 * rebuilds its row from each published state, and its install request is a signal that
 * `UpdatesWiring` answers. The wiring postpones an install while a share is being made and takes
 * it up again when the share ends.
 */
#include "MorseApp/Updates/UpdatesModel.h"

#include <QPointer>

namespace kestrune {

using Kind = UpdateController::State::Kind;

UpdatesModel::UpdatesModel(UpdateController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_row(row()) {
    m_stateSubscription = controller.model().subscribe(
        [this](const UpdateController::State&) { m_row.update(row()); });
}

// The idle sentence depends on the automatic setting, which is not part of State, so it is chosen
// here and not in `statusText`.
UpdatesRowModel UpdatesModel::row() const {
    UpdatesRowModel row;
    const UpdateController::State& state = m_controller.state();
    row.automatic = m_controller.automaticChecks();
    if (state.kind == Kind::idle) {
        row.status = row.automatic
                         ? QStringLiteral("Kestrune checks for updates once a day.")
                         : QStringLiteral("Kestrune checks only when you click Check Now.");
    } else {
        row.status = state.statusText();
    }
    row.checking = state.kind == Kind::checking;
    row.canInstall = m_controller.canInstall();
    return row;
}

void UpdatesModel::setAutomatic(bool on) {
    m_controller.setAutomaticChecks(on);
    // Changing the setting publishes no state, so the row is refreshed by hand. Turning it on may
    // start an overdue check; after turning it off, a run already armed finds the setting off and
    // does nothing.
    m_row.update(row());
    if (on) {
        m_controller.start();
    }
}

void UpdatesModel::checkNow() {
    m_controller.checkNow();
}

void UpdatesModel::install() {
    emit installRequested();
}

UpdatesWiring::UpdatesWiring(UpdatesModel& model, ShareActivity* share, Actions actions,
                             QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_share(share)
    , m_actions(std::move(actions)) {
    connect(&m_model, &UpdatesModel::installRequested, this, [this] { installUpdate(); });
    if (m_share) {
        // The guarded pointer lets the callback outlive this object. The postponed install uses
        // the default opener, not one passed to the earlier call.
        m_share->onEnded([self = QPointer(this)] {
            if (self && self->m_model.controller().installWaitsForVideo()) {
                self->installUpdate(self->m_actions.installOpener);
            }
        });
    }
}

bool UpdatesWiring::installUpdate(Opener open) {
    const Opener opener = open ? std::move(open) : m_actions.installOpener;
    UpdateController& controller = m_model.controller();
    if (!controller.canInstall()) {
        return false;
    }
    if (m_share && m_share->making()) {
        controller.waitForVideo();
        return false;
    }
    // Preparation runs before the last verification, so the bytes are checked right before the
    // opener gets them.
    if (m_actions.prepare) {
        m_actions.prepare();
    }
    const auto package = controller.verifiedPackage();
    if (!package) {
        return false;
    }
    opener(*package);
    return true;
}

void UpdatesWiring::woke() {
    // Timers on the monotonic clock stood still while the machine slept, so the schedule is
    // judged again from the wall clock once the network is likely back.
    m_actions.schedule(wakeDelay, [self = QPointer(this)] {
        if (self) {
            self->m_model.controller().start();
        }
    });
}

} // namespace kestrune
