#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/Published.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class LearnInstrument;
class SettingsStore;

// Plays a character through the machine once the pointer has rested on its tile, or at once on a
// click, and publishes which character is playing. A rest is a pending one-shot timer; one that
// fires early is armed again for the rest of the time. A newer playback stops the older one, and
// a generation keeps an older playback's completion from clearing the newer. Main thread only;
// its timers and completions hold it weakly.
class HoverPlayer {
public:
    static constexpr double restTime = 0.3;        // seconds the pointer rests before a play
    static constexpr double earlyTolerance = 1e-9; // a timer this close to the rest is on time

    // Starts playing a character; true when it started. The completion comes when it ends.
    using Send = std::function<bool(const GlyphFace& face, std::function<void(bool)> completion)>;
    using Stop = std::function<void()>;

    // Without a scheduler, precise one-shot timers on the main thread are used.
    HoverPlayer(Send send, Stop stop, Clock clock = monotonicClock(), Scheduler schedule = {});
    HoverPlayer(const HoverPlayer&) = delete;
    HoverPlayer& operator=(const HoverPlayer&) = delete;
    ~HoverPlayer();

    // The reference chart's player: sends the face's label (a longer label between angle
    // brackets, as a prosign) through the instrument at the settings' timing. Holds the
    // instrument and the store weakly: once either is gone nothing starts.
    static std::unique_ptr<HoverPlayer> reference(std::weak_ptr<LearnInstrument> instrument,
                                                  SettingsStore& store,
                                                  Clock clock = monotonicClock(),
                                                  Scheduler schedule = {});
    // The text a face is sent as.
    static QString sendText(const GlyphFace& face);

    const Published<std::optional<GlyphFace>>& playing() const { return m_playing; }

    // The pointer entered (`inside`) or left the tile of `face`.
    void hover(const GlyphFace& face, bool inside);
    // A click: forgets a pending rest and plays `face` at once, also when it is playing.
    void playNow(const GlyphFace& face);
    // The chart leaves the screen: a pending rest is cancelled; a playback goes on.
    void cancelRest();

    // The face whose rest is pending.
    std::optional<GlyphFace> resting() const;
    std::uint64_t generation() const { return m_generation; }

private:
    struct Rest {
        GlyphFace face;
        double since = 0;
        Cancel cancel;
    };

    void arm(double delay);
    void rested();
    void play(const GlyphFace& face);
    std::function<void()> weakly(std::function<void(HoverPlayer&)> action) const;

    Send m_send;
    Stop m_stop;
    Clock m_clock;
    std::unique_ptr<QObject> m_context; // the default timers' owner
    Scheduler m_schedule;
    Published<std::optional<GlyphFace>> m_playing{std::nullopt};
    std::optional<Rest> m_rest;
    std::uint64_t m_generation = 0;
    std::shared_ptr<HoverPlayer*> m_self;
};

} // namespace kestrune
