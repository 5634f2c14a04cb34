#pragma once

#include "MorseApp/TypeAnywhere/PostLedger.h"
#include "MorseApp/TypeAnywhere/TapInstalling.h"
#include "MorseCore/Clock.h"
#include "MorseCore/DurationRing.h"
#include "MorseCore/TapGate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrune {

// The ratio that turns the platform's host ticks into nanoseconds.
struct TapTimebase {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
};

// The key tap's work on its own thread, apart from the display server: each event is claimed
// from the post ledger when our own typing posted it, put on the uptime clock, judged by the
// gate and, unless ignored, handed with its time to the decision action. When the tap had to be
// restarted, the keys the gate held are released and the run is broken. Every shared field has
// a lock of its own, never two held at once; the actions are called with no lock held. Handling
// an event allocates nothing.
class TapHandler {
public:
    // The window around the uptime clock in which an event's timestamp is believed, in seconds.
    static constexpr double saneWindow = 5.0;

    using Timebase = TapTimebase;

    struct Route {
        TapInstalling::DecisionAction onDecision;
        std::function<void()> onReenabled;
    };

    // The display server stopped the tap, or its connection to it was lost.
    enum class DisableReason { timeout, userInput, connectionLost };

    // `enable` restarts the platform's tap after the display server stopped it; `now` is the
    // uptime clock. Main thread.
    TapHandler(std::shared_ptr<PostLedger> ledger, Clock now, std::function<void()> enable = {},
               Timebase timebase = {});

    // Main thread.
    void setRoute(std::shared_ptr<const Route> route);
    // A new config. `fresh`: a new install, which starts with nothing held.
    void setConfig(const TapGate::Config& config, bool fresh);
    void setOwnAppActive(bool active);
    bool ownAppActive() const;
    void setOwnWindowTakesKeys(bool takes);

    // The tap's thread. `ownFocus`: whether one of our own windows has the focus now, when the
    // tap could tell; without it the application's own word (`ownAppActive`) stands.
    void handle(TapEvent event, std::optional<bool> ownFocus = std::nullopt);
    void reenable(DisableReason reason);

    // The event's time in seconds of uptime: its timestamp in nanoseconds, else in host ticks,
    // else, when neither lies within saneWindow of `now`, `now`. Pure.
    static double seconds(std::uint64_t timestamp, double now, Timebase timebase);

    // Any thread.
    DurationRing durations() const;
    long reenables() const;
    TapGate gate() const;

private:
    std::shared_ptr<PostLedger> m_ledger;
    Clock m_now;
    std::function<void()> m_enable;
    Timebase m_timebase;

    mutable std::mutex m_gateMutex;
    TapGate m_gate;
    mutable std::mutex m_routeMutex;
    std::shared_ptr<const Route> m_route;
    mutable std::mutex m_ownMutex;
    bool m_ownAppActive = false;
    bool m_ownWindowTakesKeys = false;
    mutable std::mutex m_durationsMutex;
    DurationRing m_durations;
    mutable std::mutex m_reenablesMutex;
    long m_reenables = 0;
};

} // namespace kestrune
