#pragma once

#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Clock.h"
#include "MorseCore/IambicKeyer.h"
#include "MorseCore/IambicMode.h"
#include "MorseCore/MorseTiming.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/types.h>

namespace kestrune {

// Runs the iambic keyer in real time on its own thread ("kestrune.keyer"). While an element runs
// or a paddle is held, and only then, a timer armed shortly before the keyer's next edge at an
// absolute time wakes the thread, which then spins the last moment to the edge and advances the
// keyer, so an edge is late by neither a tick's grid nor, mostly, the wake-up. The keyer sounds
// the key itself on its thread, so elements sound on time whatever the main thread does, and
// hands each transition, stamped with its scheduled time and generation, to its delivery.
//
// Lever and knob calls come from any thread and are handed to the keyer's thread through a
// preallocated ring, which the keyer reads without a lock; they run in call order. This is
// real-time code, so it is not the project's serial queue (WorkerQueue): that queue takes a
// mutex on the worker's side, allocates a std::function per task and sleeps on a condition
// variable, while the keyer's thread must wake on its timerfd and read its commands without
// waiting for a caller or the allocator.
class PaddleKeyer {
public:
    struct Transition {
        bool isDown = false;
        double at = 0;               // seconds of uptime: the edge's scheduled time
        std::int64_t generation = 0; // the keyer's generation when it was made

        friend bool operator==(const Transition&, const Transition&) = default;
    };

    using Deliver = std::function<void(const Transition&)>;

    // The longest the thread sleeps while the timer runs. The clock it is given need not be the
    // timer's own (a test's virtual time), and a held paddle at a speed that times nothing has no
    // edge to wait for; then the thread looks again this often.
    static constexpr double longestWait = 0.02;
    // Lever and knob events waiting for the keyer's thread; a caller meeting a full queue waits
    // for room rather than lose a release.
    static constexpr std::size_t queueCapacity = 256;
    // How long before an edge the thread wakes and then spins to it. A virtual machine with
    // every core busy wakes even a real-time thread up to about this late one time in a hundred;
    // the spin costs this much of a core per edge, while keying only.
    static constexpr double edgeLead = 0.003;
    // The keyer thread's real-time priority: the lowest, below an audio server's threads.
    static constexpr int realTimePriority = 1;
    // Its nice value where a real-time class is not allowed.
    static constexpr int raisedNice = -10;

    // `now` is read on the keyer's thread at every timer tick. Main thread.
    PaddleKeyer(std::shared_ptr<SoundDriving> sound, Clock now, IambicMode mode,
                const MorseTiming& timing);
    // Stops the timer and the thread; a key this keyer sounded is lifted. Main thread.
    ~PaddleKeyer();
    PaddleKeyer(const PaddleKeyer&) = delete;
    PaddleKeyer& operator=(const PaddleKeyer&) = delete;

    // Where transitions go, called on the keyer's thread; nowhere until set. Main thread,
    // before keying starts; waits for the keyer's thread.
    void setDeliver(Deliver deliver);

    // The dit or dah lever went down or up at `at` (seconds of uptime). Any thread; returns at
    // once.
    void leverDit(bool down, double at);
    void leverDah(bool down, double at);
    // The on-screen knob keys the machine directly: a press only from idle, a release hands
    // over to any held paddle. Any thread; returns at once.
    void knob(bool down, double at);

    // Restart with a fresh keyer of this mode and timing, or of the current ones: the key is
    // lifted, the levers and knob let go, the timer stopped. Both return the new generation.
    // Main thread; they wait for the keyer's thread, which never waits for the main thread.
    std::int64_t configure(IambicMode mode, const MorseTiming& timing);
    std::int64_t reset();

    // The timer is running. Main thread; waits for the keyer's thread.
    bool isRunning();

    // The keyer thread's id, for its priority. Any thread.
    pid_t threadId() const { return m_threadId; }

private:
    struct Reply;
    struct Command {
        enum class Kind { dit, dah, knob, configure, reset, setDeliver, query, stop };

        Kind kind = Kind::query;
        bool down = false;
        double at = 0;
        IambicMode mode = IambicMode::a;
        MorseTiming timing;
        Reply* reply = nullptr;           // synchronous commands
        const Deliver* deliver = nullptr; // setDeliver
    };

    void push(const Command& command);
    void call(Command command, Reply& reply);

    // The keyer's thread.
    void run();
    void handleWaiting(bool& stop);
    void handle(const Command& command, bool& stop);
    bool spinToEdge(bool& stop);
    void levers(double at);
    void knobEdge(bool down, double at);
    void timerTick();
    void perform(const std::vector<IambicKeyer::KeyTransition>& transitions);
    void sendTransition(bool isDown, double at);
    void updateTimer();
    void setTimer(bool on);
    void armTimer();
    std::int64_t restart(const IambicKeyer& keyer);
    double take(double at);

    const std::shared_ptr<SoundDriving> m_sound;
    const Clock m_now;

    // Fields below belong to the keyer's thread.
    Deliver m_deliver;
    IambicKeyer m_keyer;
    bool m_dit = false;
    bool m_dah = false;
    bool m_knobHeld = false;
    bool m_soundDown = false;
    double m_lastTime;
    std::int64_t m_generation = 0;
    bool m_timerOn = false;
    long long m_edgeAt = 0; // monotonic ns of the edge the timer was armed before; 0: none

    // The queue: callers write under m_pushMutex, the keyer's thread reads without a lock.
    std::mutex m_pushMutex;
    std::array<Command, queueCapacity> m_slots;
    std::atomic<std::uint64_t> m_head{0}; // next slot the keyer reads
    std::atomic<std::uint64_t> m_tail{0}; // next slot a caller writes

    int m_wakeFd = -1;  // eventfd: a command is waiting
    int m_timerFd = -1; // timerfd on CLOCK_MONOTONIC
    pid_t m_threadId = 0;
    std::thread m_thread;
};

} // namespace kestrune
