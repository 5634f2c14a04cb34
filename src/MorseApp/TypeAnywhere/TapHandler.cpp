/*
 * Judges each key event on the tap's thread and hands the outcome to the current route. An event
 * passes through the ledger, which marks our own, then the focus flags, then the gate; its
 * timestamp is turned into uptime seconds on the way. The setters may change any of these between
 * two events, so handling works on copies taken under the locks. After a restart the gate is
 * emptied and the route hears the releases.
 */
#include "MorseApp/TypeAnywhere/TapHandler.h"

#include "MorseApp/TypeAnywhere/AnywhereLog.h"

#include <array>
#include <cmath>
#include <utility>

namespace kestrune {

TapHandler::TapHandler(std::shared_ptr<PostLedger> ledger, Clock now, std::function<void()> enable,
                       Timebase timebase)
    : m_ledger(ledger ? std::move(ledger) : std::make_shared<PostLedger>())
    , m_now(now ? std::move(now) : monotonicClock())
    , m_enable(std::move(enable))
    , m_timebase(timebase) {}

void TapHandler::setRoute(std::shared_ptr<const Route> route) {
    std::lock_guard lock(m_routeMutex);
    m_route = std::move(route);
}

void TapHandler::setConfig(const TapGate::Config& config, bool fresh) {
    std::lock_guard lock(m_gateMutex);
    if (fresh) {
        m_gate = TapGate(config);
    } else {
        // Only the config is replaced, so a key held under the old one is still known to the gate.
        m_gate.config = config;
    }
}

void TapHandler::setOwnAppActive(bool active) {
    std::lock_guard lock(m_ownMutex);
    m_ownAppActive = active;
}

bool TapHandler::ownAppActive() const {
    std::lock_guard lock(m_ownMutex);
    return m_ownAppActive;
}

void TapHandler::setOwnWindowTakesKeys(bool takes) {
    std::lock_guard lock(m_ownMutex);
    m_ownWindowTakesKeys = takes;
}

double TapHandler::seconds(std::uint64_t timestamp, double now, Timebase timebase) {
    // With now at 1000, a timestamp of 1000500000000 reads as 1000.5 at once. A timestamp of
    // 24012000000 reads as 24.012, which is too far off; with a timebase of 125/3 it becomes
    // 1000.5 and is taken.
    const double asNanos = static_cast<double>(timestamp) / 1e9;
    if (std::abs(asNanos - now) <= saneWindow) {
        return asNanos;
    }
    if (timebase.denominator != 0) {
        const double asTicks = static_cast<double>(timestamp) *
                               static_cast<double>(timebase.numerator) /
                               static_cast<double>(timebase.denominator) / 1e9;
        if (std::abs(asTicks - now) <= saneWindow) {
            return asTicks;
        }
    }
    return now;
}

void TapHandler::handle(TapEvent event, std::optional<bool> ownFocus) {
    // The copied pointer keeps the route alive through the call, even if setRoute() replaces it
    // meanwhile.
    std::shared_ptr<const Route> route;
    {
        std::lock_guard lock(m_routeMutex);
        route = m_route;
    }
    if (!route) {
        return;
    }
    const long long start = monotonicNanoseconds();
    const double now = m_now();
    const double t = seconds(event.timestamp, now, m_timebase);
    if (event.type == TapEvent::keyDown || event.type == TapEvent::keyUp) {
        // An event already marked as own skips the claim and so uses up no ledger entry.
        event.isOwn =
            event.isOwn || m_ledger->claim(event.keyCode, event.type == TapEvent::keyDown, now);
    }
    bool own = false;
    {
        std::lock_guard lock(m_ownMutex);
        // A known focus decides by itself: false gives false even while m_ownAppActive is set.
        // m_ownWindowTakesKeys counts only when the focus is known to be ours.
        own = ownFocus ? *ownFocus && !m_ownWindowTakesKeys : m_ownAppActive;
    }
    TapGate::Decision decision;
    {
        std::lock_guard lock(m_gateMutex);
        decision = m_gate.decide(event, own);
    }
    if (decision.kind != TapGate::Decision::Kind::ignore && route->onDecision) {
        route->onDecision(decision, t);
    }
    const double micros = static_cast<double>(monotonicNanoseconds() - start) / 1000.0;
    std::lock_guard lock(m_durationsMutex);
    m_durations.record(micros);
}

void TapHandler::reenable(DisableReason reason) {
    std::shared_ptr<const Route> route;
    {
        std::lock_guard lock(m_routeMutex);
        route = m_route;
    }
    if (!route) {
        return;
    }
    if (m_enable) {
        m_enable();
    }
    long count = 0;
    {
        std::lock_guard lock(m_reenablesMutex);
        count = ++m_reenables;
    }
    qCInfo(anywhereLog, "event tap re-enabled after %s (%ld so far)",
           reason == DisableReason::timeout          ? "timeout"
           : reason == DisableReason::connectionLost ? "connection loss"
                                                     : "user input",
           count);
    // The releases are copied out so that the actions run after the gate's lock is let go. This
    // relies on reset() giving at most maxHeld of them.
    std::array<TapGate::Decision, TapGate::maxHeld> releases{};
    std::size_t releaseCount = 0;
    {
        std::lock_guard lock(m_gateMutex);
        for (const TapGate::Decision& release : m_gate.reset()) {
            releases[releaseCount++] = release;
        }
    }
    const double t = m_now();
    if (route->onDecision) {
        for (std::size_t i = 0; i < releaseCount; ++i) {
            route->onDecision(releases[i], t);
        }
        // Sent even when no key was held, and after the releases, so that the run is broken last.
        route->onDecision(TapGate::Decision::makeBreakRun(), t);
    }
    if (route->onReenabled) {
        route->onReenabled();
    }
}

DurationRing TapHandler::durations() const {
    std::lock_guard lock(m_durationsMutex);
    return m_durations;
}

long TapHandler::reenables() const {
    std::lock_guard lock(m_reenablesMutex);
    return m_reenables;
}

TapGate TapHandler::gate() const {
    std::lock_guard lock(m_gateMutex);
    return m_gate;
}

} // namespace kestrune
