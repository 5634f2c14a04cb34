#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrune {

class SoundCore;

// For the benchmarks: how long after a key press arrived on the key thread the sound core
// rendered the buffer that sounds it, logged under "com.vantorel.kestrune.latency" at info level
// (off unless QT_LOGGING_RULES turns it on; then the probe is made at all):
//   "key press arrived at <ns>: the sound core rendered it <µs> us later"
// The key thread notes each press in a lock-free ring; the main thread pairs the notes with the
// core's latest rendered press a little later, so that logging never touches the key's path.
class KeyLatencyProbe final : public QObject {
    Q_OBJECT

public:
    // How often the main thread looks for presses to report (only while a benchmark runs).
    static constexpr int lookInterval = 100; // ms
    static constexpr std::size_t capacity = 64;

    explicit KeyLatencyProbe(std::shared_ptr<SoundCore> core, QObject* parent = nullptr);

    // Whether the latency log is on in this process.
    static bool enabled();

    // The key thread's note of a key edge: (down, arrival in monotonic nanoseconds). Lock-free;
    // a full ring drops the note. The key thread; the result outlives the probe safely only while
    // the probe does (it is stopped before the probe goes).
    std::function<void(bool down, std::int64_t arrivedAt)> keyed();

private:
    struct Note {
        std::int64_t arrivedAt = 0;
        std::uint64_t press = 0; // the core's press count after the press
    };

    void look();

    std::shared_ptr<SoundCore> m_core;
    std::array<Note, capacity> m_notes;
    std::atomic<std::uint64_t> m_head{0}; // next note the main thread reads
    std::atomic<std::uint64_t> m_tail{0}; // next note the key thread writes
    QTimer m_timer;
};

} // namespace kestrune
