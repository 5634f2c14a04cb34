/*
 * Holds the key events we expect to see back, in a fixed array whose first m_count slots are live
 * and stay in the order recorded. New entries go on the end, claim searches from the front and
 * withdraw from the back. The public methods lock the mutex, and the private helpers count on
 * their caller holding it.
 */
#include "MorseApp/TypeAnywhere/PostLedger.h"

namespace kestrune {

bool PostLedger::record(std::span<const KeyEvent> events, double now) {
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    // Tested before anything is written, so a batch goes in whole or not at all: with 126 waiting,
    // two events fit and three do not.
    if (m_count + events.size() > capacity) {
        return false;
    }
    for (const KeyEvent& event : events) {
        m_entries[m_count++] = Entry{event.keyCode, event.down, now + deadline};
    }
    return true;
}

void PostLedger::withdraw(std::uint16_t keyCode, bool down) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = m_count; i > 0; --i) {
        const Entry& entry = m_entries[i - 1];
        if (entry.keyCode == keyCode && entry.down == down) {
            removeAt(i - 1);
            return;
        }
    }
}

bool PostLedger::claim(std::uint16_t keyCode, bool down, double now) {
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].keyCode == keyCode && m_entries[i].down == down) {
            removeAt(i);
            return true;
        }
    }
    return false;
}

std::size_t PostLedger::size() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

void PostLedger::dropExpired(double now) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].until >= now) {
            m_entries[kept++] = m_entries[i];
        }
    }
    m_count = kept;
}

void PostLedger::removeAt(std::size_t index) {
    // Order matters: the oldest matching entry is claimed first.
    for (std::size_t i = index + 1; i < m_count; ++i) {
        m_entries[i - 1] = m_entries[i];
    }
    --m_count;
}

} // namespace kestrune
