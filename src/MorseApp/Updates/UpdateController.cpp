/*
 * Runs a cycle of scheduled checks and holds the offer that comes out of them. `start` compares
 * the stored time with the clock and either calls `checkNow` or arms a later run, which calls
 * `start` again; `finish` stores the new time, publishes the outcome and arms the next run. An
 * offer exists while `m_readyItem` is set and the published state is ready or waitingForVideo, so
 * the code that withdraws an offer changes both. Before a package is handed over,
 * `verifiedPackage` verifies it again.
 */
#include "MorseApp/Updates/UpdateController.h"

#include <QSettings>

namespace kestrune {

using Kind = UpdateController::State::Kind;

QString UpdateController::State::statusText() const {
    switch (kind) {
    case Kind::ready:
        return QStringLiteral("Version %1 is ready to install.").arg(version);
    case Kind::waitingForVideo:
        return QStringLiteral("Installs when the share is done.");
    case Kind::failed:
        return sentence;
    case Kind::idle:
        return QStringLiteral("Kestrune checks for updates once a day.");
    case Kind::checking:
        return QStringLiteral("Checking for updates");
    case Kind::upToDate:
        return QStringLiteral("Kestrune is up to date.");
    }
    // Each Kind returns above; this is reached only by a value outside the enum.
    return {};
}

QString UpdateController::changedAfterCheck() {
    return QStringLiteral(
        "The update changed after Kestrune checked it, so Kestrune did not open it.");
}

UpdateController::UpdateController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

// Check and schedule callbacks hold `m_alive` weakly and may fire after destruction. They return
// early once it is gone or false, before touching a member.
UpdateController::~UpdateController() {
    *m_alive = false;
}

// On unless plainly turned off: a missing value, or text other than "true" and "false", counts as
// on.
bool UpdateController::automaticChecks() const {
    const QVariant value = m_services.defaults->value(QLatin1String(automaticKey));
    // A settings file keeps no types: a Boolean written there reads back as its text.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true") || text == QLatin1String("false")) {
            return text == QLatin1String("true");
        }
    }
    return true;
}

void UpdateController::setAutomaticChecks(bool on) {
    m_services.defaults->setValue(QLatin1String(automaticKey), on);
}

// A missing or unreadable date gives nullopt, which `start` treats as a first start.
std::optional<QDateTime> UpdateController::checkedAt() const {
    const QVariant value = m_services.defaults->value(QLatin1String(checkedAtKey));
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid()) {
        return std::nullopt;
    }
    const QDateTime now = m_services.now();
    // A date ahead of the clock (a clock set back, a copied profile) would hold checks off for as
    // long: it counts as now.
    return std::min(value.toDateTime(), now);
}

// A first start only records the time, so the first automatic check comes a day later. With
// automatic checks off, nothing is checked or armed after that. `done` passes to `checkNow` if a
// check is due and otherwise runs before this returns.
void UpdateController::start(std::function<void()> done) {
    const QDateTime now = m_services.now();
    const auto stored = checkedAt();
    if (!stored) {
        m_services.defaults->setValue(QLatin1String(checkedAtKey), now);
        arm(now);
    } else if (automaticChecks()) {
        if (stored->secsTo(now) >= interval) {
            checkNow(std::move(done));
            return;
        }
        arm(*stored);
    }
    if (done) {
        done();
    }
}

void UpdateController::arm(const QDateTime& from) {
    const QDateTime due = from.addSecs(interval);
    // One run pending at most, but never a later one standing in for an earlier one: after a
    // failed check the retry an hour away replaces the run armed for the next day.
    if (m_armedAt && *m_armedAt <= due) {
        return;
    }
    m_armedAt = due;
    // The scheduler offers no way to cancel, so a replaced run still fires; its older generation
    // number makes it do nothing.
    const std::uint64_t generation = ++m_armGeneration;
    m_services.schedule(due, [this, alive = std::weak_ptr<bool>(m_alive), generation] {
        const auto living = alive.lock();
        if (!living || !*living || generation != m_armGeneration) {
            return;
        }
        // Cleared before `start`, because `arm` would otherwise take this finished run for a
        // pending one and schedule nothing more.
        m_armedAt.reset();
        start();
    });
}

void UpdateController::checkNow(std::function<void()> done) {
    if (m_running) {
        if (done) {
            m_waiting.push_back(std::move(done));
        }
        return;
    }
    if (state().kind == Kind::waitingForVideo) {
        if (done) {
            done();
        }
        return;
    }
    // The flag and the waiting callback are in place before the service is called, so `finish`
    // finds them even if the answer comes from inside that call.
    m_running = true;
    if (done) {
        m_waiting.push_back(std::move(done));
    }
    State checking;
    checking.kind = Kind::checking;
    // The offer made before this check is kept in `m_readyItem` and the state is rebuilt from it.
    m_previous = canInstall() ? std::optional<State>(state()) : std::nullopt;
    setState(checking);
    m_services.check([this, alive = std::weak_ptr<bool>(m_alive)](UpdateResult result) {
        const auto living = alive.lock();
        if (!living || !*living) {
            return;
        }
        finish(result);
    });
}

void UpdateController::finish(const UpdateResult& result) {
    const QDateTime now = m_services.now();
    const bool failed = std::holds_alternative<UpdateResult::Failed>(result.value);
    // A failure is stored as if the check had run 82800 s ago (86400 - 3600). Failing at 12:00
    // stores 13:00 of the day before, so the usual one-day interval falls due at 13:00 today.
    const QDateTime stored = failed ? now.addSecs(-(interval - retryAfterFail)) : now;
    m_services.defaults->setValue(QLatin1String(checkedAtKey), stored);

    State next;
    if (const auto* ready = std::get_if<UpdateResult::Ready>(&result.value)) {
        m_readyItem = ready->item;
        next.kind = Kind::ready;
        next.version = ready->item.shortVersion;
        next.package = ready->package;
    } else if (std::holds_alternative<UpdateResult::UpToDate>(result.value)) {
        m_readyItem.reset();
        next.kind = Kind::upToDate;
    } else {
        const auto& sentence = std::get<UpdateResult::Failed>(result.value).sentence;
        // A failed check keeps an earlier offer, and its sentence is not shown. Both values are
        // tested because `installFailed` can clear `m_readyItem` while the check runs.
        if (m_previous && m_readyItem) {
            next = *m_previous;
            next.kind = Kind::ready;
        } else {
            m_readyItem.reset();
            next.kind = Kind::failed;
            next.sentence = sentence;
        }
    }
    m_previous.reset();
    m_running = false;
    setState(next);
    if (automaticChecks()) {
        // An earlier pending run stays. After a manual check at 12:00, a run armed for 15:00 still
        // fires, finds only three hours passed and arms for 12:00 the next day.
        arm(stored);
    }
    // Moved out first, since a callback may call `checkNow` and add to `m_waiting` during the
    // loop.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& done : waiting) {
        done();
    }
}

// The item alone is not enough: during a check it is still kept, but the state is checking and
// nothing can be installed.
bool UpdateController::canInstall() const {
    return m_readyItem && (state().kind == Kind::ready || state().kind == Kind::waitingForVideo);
}

void UpdateController::waitForVideo() {
    if (!canInstall()) {
        return;
    }
    // Starts from a copy so that the version and package path survive the change of kind.
    State waiting = state();
    waiting.kind = Kind::waitingForVideo;
    setState(waiting);
}

// Success returns a waiting state to ready and hands out the bytes that were just verified.
// Failure withdraws the offer, so a second call returns nullopt until a check offers a package
// again.
std::optional<VerifiedPackage> UpdateController::verifiedPackage() {
    if (!canInstall()) {
        return std::nullopt;
    }
    if (auto bytes = m_services.verify(state().package, *m_readyItem)) {
        State ready = state();
        ready.kind = Kind::ready;
        setState(ready);
        return VerifiedPackage{ready.package, ready.version, std::move(*bytes), m_readyItem->build};
    }
    m_readyItem.reset();
    State failed;
    failed.kind = Kind::failed;
    failed.sentence = changedAfterCheck();
    setState(failed);
    return std::nullopt;
}

bool UpdateController::install() {
    if (auto package = verifiedPackage()) {
        m_services.open(*package);
        return true;
    }
    return false;
}

// Clearing the item also stops a check in progress from restoring this offer if it fails.
void UpdateController::installFailed(const QString& sentence) {
    m_readyItem.reset();
    State failed;
    failed.kind = Kind::failed;
    failed.sentence = sentence;
    setState(failed);
}

void UpdateController::setState(State state) {
    m_state.publish(std::move(state));
}

} // namespace kestrune
