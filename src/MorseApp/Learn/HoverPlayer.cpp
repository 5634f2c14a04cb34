/*
 * Turns pointer events on character tiles into playback through two injected functions, one that
 * sends and one that stops. Entering a tile records a rest and arms a timer; when the timer fires,
 * rested compares the clock with the start of the rest and either arms again or hands the face to
 * play, which a click reaches directly. Timers and completions reach the player through m_self, a
 * shared cell with its address that the destructor empties.
 */
#include "MorseApp/Learn/HoverPlayer.h"

#include "MorseApp/Learn/LearnInstrument.h"
#include "MorseApp/Stores/SettingsStore.h"

#include <QPointer>

namespace kestrune {

// Members are initialised in declaration order, so m_context has to stay declared before
// m_schedule: the default scheduler is built on it.
HoverPlayer::HoverPlayer(Send send, Stop stop, Clock clock, Scheduler schedule)
    : m_send(std::move(send))
    , m_stop(std::move(stop))
    , m_clock(std::move(clock))
    , m_context(std::make_unique<QObject>())
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(m_context.get()))
    , m_self(std::make_shared<HoverPlayer*>(this)) {}

// The cell is emptied before the cancel, so a callback that still runs finds null and does
// nothing.
HoverPlayer::~HoverPlayer() {
    *m_self = nullptr;
    if (m_rest && m_rest->cancel) {
        m_rest->cancel();
    }
}

std::unique_ptr<HoverPlayer> HoverPlayer::reference(std::weak_ptr<LearnInstrument> instrument,
                                                    SettingsStore& store, Clock clock,
                                                    Scheduler schedule) {
    QPointer<SettingsStore> settings(&store);
    Send send = [instrument, settings](const GlyphFace& face,
                                       std::function<void(bool)> completion) {
        const std::shared_ptr<LearnInstrument> held = instrument.lock();
        // Returning false makes play take back the face it has just published.
        if (!held || !settings) {
            return false;
        }
        // The player only hears that its playback is over, however it ended.
        return held->play(sendText(face), settings->settings().instrument.timing,
                          std::vector<QString>{face.label}, GlyphDisplay::shown,
                          [completion = std::move(completion)] {
                              if (completion) {
                                  completion(true);
                              }
                          });
    };
    Stop stop = [instrument] {
        if (const std::shared_ptr<LearnInstrument> held = instrument.lock()) {
            held->stopPlaying(false);
        }
    };
    return std::make_unique<HoverPlayer>(std::move(send), std::move(stop), std::move(clock),
                                         std::move(schedule));
}

QString HoverPlayer::sendText(const GlyphFace& face) {
    // A label "SK" is sent as "<SK>", while "E" is sent as it is.
    if (face.label.size() > 1) {
        return QLatin1Char('<') + face.label + QLatin1Char('>');
    }
    return face.label;
}

std::function<void()> HoverPlayer::weakly(std::function<void(HoverPlayer&)> action) const {
    return [self = std::weak_ptr<HoverPlayer*>(m_self), action = std::move(action)] {
        const std::shared_ptr<HoverPlayer*> held = self.lock();
        if (held && *held) {
            action(**held);
        }
    };
}

void HoverPlayer::hover(const GlyphFace& face, bool inside) {
    if (inside) {
        cancelRest();
        // The rest is stored before arm, which puts the cancel into it, and its start is read
        // before the timer is set, so a punctual timer finds the full time elapsed.
        m_rest = Rest{face, m_clock(), {}};
        arm(restTime);
        return;
    }
    if (!m_rest || m_rest->face != face) {
        return; // the pointer already rests on another tile
    }
    cancelRest();
}

void HoverPlayer::arm(double delay) {
    // The rest may be replaced before the scheduler answers: the cancel goes to this rest only.
    Cancel cancel = m_schedule(delay, weakly([](HoverPlayer& player) { player.rested(); }));
    if (m_rest) {
        m_rest->cancel = std::move(cancel);
    }
}

void HoverPlayer::playNow(const GlyphFace& face) {
    cancelRest();
    play(face);
}

void HoverPlayer::cancelRest() {
    if (!m_rest) {
        return;
    }
    // The cancel is moved out and the rest cleared before the call, so code reached from the
    // cancel finds no rest pending.
    Cancel cancel = std::move(m_rest->cancel);
    m_rest.reset();
    if (cancel) {
        cancel();
    }
}

std::optional<GlyphFace> HoverPlayer::resting() const {
    if (!m_rest) {
        return std::nullopt;
    }
    return m_rest->face;
}

void HoverPlayer::rested() {
    if (!m_rest) {
        return;
    }
    const double elapsed = m_clock() - m_rest->since;
    if (elapsed < restTime - earlyTolerance) {
        // The start of the rest is kept: a timer that fires after 0.28 s is armed for the
        // remaining 0.02 s.
        arm(restTime - elapsed);
        return;
    }
    const GlyphFace face = m_rest->face;
    m_rest.reset();
    // Resting on the character that is already playing does not restart it; a click does.
    if (m_playing.value() == face) {
        return;
    }
    play(face);
}

void HoverPlayer::play(const GlyphFace& face) {
    if (m_playing.value()) {
        // The older playback is stopped before the generation moves on. A completion called from
        // within the stop clears the old face, and one that comes later no longer matches.
        m_stop();
    }
    const std::uint64_t generation = ++m_generation;
    // Published before sending, so a completion that arrives during the send clears the face
    // instead of being overwritten.
    m_playing.publish(face);
    auto completion = [self = std::weak_ptr<HoverPlayer*>(m_self), generation](bool) {
        const std::shared_ptr<HoverPlayer*> held = self.lock();
        if (held && *held && (*held)->m_generation == generation) {
            (*held)->m_playing.publish(std::nullopt);
        }
    };
    const bool started = m_send(face, std::move(completion));
    // A refused send clears the face only if no newer playback has begun in the meantime.
    if (!started && m_generation == generation) {
        m_playing.publish(std::nullopt);
    }
}

} // namespace kestrune
