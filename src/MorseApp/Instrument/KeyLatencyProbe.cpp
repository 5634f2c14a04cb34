/*
 * Measures how long a key press takes to become rendered sound, split between two threads. The
 * callback from keyed() is the one writer of the slots and the tail, and look(), run by the timer,
 * is the one writer of the head, so the ring needs no lock.
 */
#include "MorseApp/Instrument/KeyLatencyProbe.h"

#include "MorseAudio/SoundCore.h"

#include <QLoggingCategory>

#include <utility>

namespace kestrune {

Q_LOGGING_CATEGORY(latencyLog, "com.vantorel.kestrune.latency", QtWarningMsg)

KeyLatencyProbe::KeyLatencyProbe(std::shared_ptr<SoundCore> core, QObject* parent)
    : QObject(parent)
    , m_core(std::move(core)) {
    m_timer.setInterval(lookInterval);
    connect(&m_timer, &QTimer::timeout, this, &KeyLatencyProbe::look);
    // Runs only for a benchmark; the key thread cannot start a main-thread timer itself.
    m_timer.start();
}

bool KeyLatencyProbe::enabled() {
    return latencyLog().isInfoEnabled();
}

std::function<void(bool, std::int64_t)> KeyLatencyProbe::keyed() {
    return [this](bool down, std::int64_t arrivedAt) {
        if (!down || !m_core) {
            return;
        }
        const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
        // The counters only grow, so their difference is the fill: tail 70 and head 6 give 64, a
        // full ring. The acquire ensures that look() has finished with a slot before it is reused.
        if (tail - m_head.load(std::memory_order_acquire) >= capacity) {
            return;
        }
        m_notes[tail % capacity] = Note{arrivedAt, m_core->presses()};
        // Stored after the note, so look() cannot read a half-written slot.
        m_tail.store(tail + 1, std::memory_order_release);
    };
}

void KeyLatencyProbe::look() {
    const auto [rendered, host] = m_core->lastPressRendered();
    std::uint64_t head = m_head.load(std::memory_order_relaxed);
    while (head != m_tail.load(std::memory_order_acquire)) {
        const Note note = m_notes[head % capacity];
        if (note.press > rendered) {
            break; // not rendered yet
        }
        // Only the latest rendered press has a time: with notes 5 and 6 and 6 rendered, 5 is
        // logged as not seen.
        if (note.press == rendered && host != 0) {
            qCInfo(
                latencyLog,
                "key press arrived at %lld ns: the sound core rendered it %lld us later",
                static_cast<long long>(note.arrivedAt),
                static_cast<long long>((static_cast<std::int64_t>(host) - note.arrivedAt) / 1000));
        } else {
            qCInfo(latencyLog, "key press arrived at %lld ns: its rendering was not seen",
                   static_cast<long long>(note.arrivedAt));
        }
        m_head.store(++head, std::memory_order_release);
    }
}

} // namespace kestrune
