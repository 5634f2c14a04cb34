#pragma once

#include "MorseCore/KeyEventPlan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace kestrune {

// The keys our own typing is about to post, so that the key tap can tell them from the user's:
// the display server tags nothing. The poster writes each key event here before it posts it;
// the tap claims the matching event when it sees it. An entry not claimed within its deadline is
// forgotten, so a lost event cannot hide a user's key for long. Fixed size: claiming never
// allocates. Any thread (the poster on the main thread, the tap on its own).
class PostLedger {
public:
    static constexpr std::size_t capacity = 128;
    // Seconds an entry waits for the tap to see its event.
    static constexpr double deadline = 1.0;

    // Records every event of `events`, or, when they do not all fit, none (false).
    bool record(std::span<const KeyEvent> events, double now);
    // Takes back the newest entry of this key and edge, for an event that was not posted.
    void withdraw(std::uint16_t keyCode, bool down);
    // Whether an entry waited for this key and edge; that entry is used up. Expired entries are
    // dropped first.
    bool claim(std::uint16_t keyCode, bool down, double now);
    std::size_t size() const;

private:
    struct Entry {
        std::uint16_t keyCode = 0;
        bool down = false;
        double until = 0;
    };

    void dropExpired(double now);
    void removeAt(std::size_t index);

    mutable std::mutex m_mutex;
    std::array<Entry, capacity> m_entries{};
    std::size_t m_count = 0;
};

} // namespace kestrune
