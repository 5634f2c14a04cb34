#include "MorseApp/Instrument/PaddleKeyer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace kestrune {

// Lets the main thread wait for a synchronous command. The keyer signals while holding the
// mutex, so the waiter cannot return and destroy the reply before the keyer is done with it.
struct PaddleKeyer::Reply {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::int64_t generation = 0;
    bool running = false;

    void finish() {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    }
};

PaddleKeyer::PaddleKeyer(std::shared_ptr<SoundDriving> sound, Clock now, IambicMode mode,
                         const MorseTiming& timing)
    : m_sound(sound ? std::move(sound) : std::make_shared<InertSound>())
    , m_now(now ? std::move(now) : monotonicClock())
    , m_keyer(mode, timing)
    , m_lastTime(-std::numeric_limits<double>::infinity()) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    std::promise<pid_t> started;
    std::future<pid_t> id = started.get_future();
    m_thread = std::thread([this, started = std::move(started)]() mutable {
        started.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        run();
    });
    m_threadId = id.get();
}

PaddleKeyer::~PaddleKeyer() {
    Command stop;
    stop.kind = Command::Kind::stop;
    push(stop);
    m_thread.join();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    if (m_timerFd >= 0) {
        ::close(m_timerFd);
    }
}

void PaddleKeyer::setDeliver(Deliver deliver) {
    Command command;
    command.kind = Command::Kind::setDeliver;
    command.deliver = &deliver;
    Reply reply;
    call(command, reply);
}

void PaddleKeyer::leverDit(bool down, double at) {
    Command command;
    command.kind = Command::Kind::dit;
    command.down = down;
    command.at = at;
    push(command);
}

void PaddleKeyer::leverDah(bool down, double at) {
    Command command;
    command.kind = Command::Kind::dah;
    command.down = down;
    command.at = at;
    push(command);
}

void PaddleKeyer::knob(bool down, double at) {
    Command command;
    command.kind = Command::Kind::knob;
    command.down = down;
    command.at = at;
    push(command);
}

std::int64_t PaddleKeyer::configure(IambicMode mode, const MorseTiming& timing) {
    Command command;
    command.kind = Command::Kind::configure;
    command.mode = mode;
    command.timing = timing;
    Reply reply;
    call(command, reply);
    return reply.generation;
}

std::int64_t PaddleKeyer::reset() {
    Command command;
    command.kind = Command::Kind::reset;
    Reply reply;
    call(command, reply);
    return reply.generation;
}

bool PaddleKeyer::isRunning() {
    Command command;
    command.kind = Command::Kind::query;
    Reply reply;
    call(command, reply);
    return reply.running;
}

void PaddleKeyer::push(const Command& command) {
    std::lock_guard lock(m_pushMutex);
    const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
    // Full only if the keyer's thread has fallen hundreds of events behind; waiting keeps every
    // release.
    while (tail - m_head.load(std::memory_order_acquire) >= queueCapacity) {
        std::this_thread::yield();
    }
    m_slots[tail % queueCapacity] = command;
    m_tail.store(tail + 1, std::memory_order_release);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        // A full counter still leaves the descriptor readable, so a failed write loses nothing.
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void PaddleKeyer::call(Command command, Reply& reply) {
    command.reply = &reply;
    push(command);
    std::unique_lock lock(reply.mutex);
    reply.done.wait(lock, [&] { return reply.finished; });
}

void PaddleKeyer::run() {
    pthread_setname_np(pthread_self(), "kestrune.keyer");
    // Timer slack would let the kernel put an edge's wake-up off; 1 ns is the least it takes.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A busy machine delays an ordinary thread's wake-up by tens of milliseconds, which would
    // stretch elements audibly. The thread sleeps between edges, so a real-time class costs the
    // rest of the system nearly nothing; without the right to it, a raised priority is the next
    // best thing, and failing both the keyer runs as it is until its owner has asked
    // RealtimeKit for it (RealtimePriority).
    sched_param param{};
    param.sched_priority = realTimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), raisedNice);
    }

    bool stop = false;
    while (!stop) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}};
        // Without a descriptor (the system refused one) the thread looks every millisecond.
        const bool fallback = m_wakeFd < 0 || (m_timerOn && m_timerFd < 0);
        // On a failed poll no event is reported; the queue is still read below.
        ::poll(fds, 2, fallback ? 1 : -1);
        if (m_wakeFd >= 0 && (fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(m_wakeFd, &count, sizeof count);
        }
        bool timerDue = false;
        if (m_timerFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t expirations = 0;
            timerDue = ::read(m_timerFd, &expirations, sizeof expirations) > 0;
        } else if (m_timerFd < 0) {
            timerDue = m_timerOn;
        }
        handleWaiting(stop);
        // A restart may have stopped the timer after it last fired.
        if (!stop && timerDue && m_timerOn && spinToEdge(stop)) {
            timerTick();
        }
    }
    setTimer(false);
    if (m_soundDown) {
        m_sound->keyUp();
        m_soundDown = false;
    }
}

void PaddleKeyer::handleWaiting(bool& stop) {
    std::uint64_t head = m_head.load(std::memory_order_relaxed);
    while (!stop && head != m_tail.load(std::memory_order_acquire)) {
        const Command command = m_slots[head % queueCapacity];
        m_head.store(++head, std::memory_order_release);
        handle(command, stop);
    }
}

namespace {

void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool PaddleKeyer::spinToEdge(bool& stop) {
    // The timer fired up to edgeLead before the edge; lever and knob events that come meanwhile
    // are taken in their order, before the edge, as they would have been while the thread slept.
    // The spin never outlasts the lead: an event that moved the edge further off leaves the
    // thread to sleep until its timer fires again.
    const auto lead = std::llround(edgeLead * 1e9);
    for (;;) {
        if (stop || !m_timerOn) {
            return false;
        }
        if (m_edgeAt == 0) {
            return true;
        }
        const long long now = monotonicNanoseconds();
        if (now >= m_edgeAt) {
            return true;
        }
        if (m_edgeAt - now > lead) {
            return false;
        }
        if (m_head.load(std::memory_order_relaxed) != m_tail.load(std::memory_order_acquire)) {
            handleWaiting(stop);
            continue;
        }
        cpuPause();
    }
}

void PaddleKeyer::handle(const Command& command, bool& stop) {
    switch (command.kind) {
    case Command::Kind::dit:
        m_dit = command.down;
        levers(command.at);
        break;
    case Command::Kind::dah:
        m_dah = command.down;
        levers(command.at);
        break;
    case Command::Kind::knob:
        knobEdge(command.down, command.at);
        break;
    case Command::Kind::configure:
        command.reply->generation = restart(IambicKeyer(command.mode, command.timing));
        break;
    case Command::Kind::reset:
        command.reply->generation = restart(IambicKeyer(m_keyer.mode(), m_keyer.timing()));
        break;
    case Command::Kind::setDeliver:
        m_deliver = *command.deliver;
        break;
    case Command::Kind::query:
        command.reply->running = m_timerOn;
        break;
    case Command::Kind::stop:
        stop = true;
        break;
    }
    if (command.reply != nullptr) {
        command.reply->finish();
    }
}

double PaddleKeyer::take(double at) {
    // The keyer never sees time go backwards, whichever thread stamped the event.
    m_lastTime = std::max(at, m_lastTime);
    return m_lastTime;
}

void PaddleKeyer::levers(double at) {
    if (m_knobHeld) {
        return; // the levers' state is kept for the knob's release
    }
    const double t = take(at);
    perform(m_keyer.paddles(m_dit, m_dah, t));
    updateTimer();
}

void PaddleKeyer::knobEdge(bool down, double at) {
    const double t = take(at);
    if (!down) {
        if (!m_knobHeld) {
            return;
        }
        m_knobHeld = false;
        if (m_soundDown) {
            m_sound->keyUp();
            m_soundDown = false;
        }
        sendTransition(false, t);
        levers(t); // held paddles take over at once
        return;
    }
    if (m_knobHeld || !m_keyer.isIdle() || m_soundDown) {
        return;
    }
    m_knobHeld = true;
    m_sound->keyDown();
    m_soundDown = true;
    sendTransition(true, t);
}

void PaddleKeyer::timerTick() {
    const double t = take(m_now());
    perform(m_keyer.tick(t));
    updateTimer();
}

void PaddleKeyer::perform(const std::vector<IambicKeyer::KeyTransition>& transitions) {
    for (const auto& transition : transitions) {
        if (transition.isDown && !m_soundDown) {
            m_sound->keyDown();
            m_soundDown = true;
        } else if (!transition.isDown && m_soundDown) {
            m_sound->keyUp();
            m_soundDown = false;
        }
        sendTransition(transition.isDown, transition.at);
    }
}

void PaddleKeyer::sendTransition(bool isDown, double at) {
    if (m_deliver) {
        m_deliver(Transition{isDown, at, m_generation});
    }
}

void PaddleKeyer::updateTimer() {
    setTimer(!m_keyer.isIdle() || m_dit || m_dah);
    if (m_timerOn) {
        armTimer();
    }
}

void PaddleKeyer::setTimer(bool on) {
    if (on == m_timerOn) {
        return;
    }
    m_timerOn = on;
    m_edgeAt = 0;
    if (m_timerFd < 0 || on) {
        return;
    }
    const itimerspec off{};
    timerfd_settime(m_timerFd, 0, &off, nullptr);
    // Drop an expiration that came before the timer stopped.
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto got = ::read(m_timerFd, &expirations, sizeof expirations);
}

void PaddleKeyer::armTimer() {
    if (m_timerFd < 0) {
        return;
    }
    // The edge's time on the monotonic clock: the wait until it on the keyer's clock, added to the
    // monotonic clock read at the same moment (the two are one clock outside tests).
    const double now = m_now();
    double wait = longestWait;
    bool toEdge = false;
    if (!m_keyer.isIdle() && std::isfinite(now)) {
        const double untilEdge = m_keyer.phase().end - now;
        toEdge = untilEdge < longestWait;
        wait = toEdge ? std::max(untilEdge, 0.0) : longestWait;
    }
    constexpr long long second = 1'000'000'000;
    const long long edgeAt =
        monotonicNanoseconds() + std::llround(wait * static_cast<double>(second));
    // Woken early for an edge, the thread spins the rest of the way (spinToEdge).
    m_edgeAt = toEdge ? edgeAt : 0;
    const long long at =
        toEdge ? edgeAt - std::llround(edgeLead * static_cast<double>(second)) : edgeAt;
    itimerspec edge{};
    edge.it_value.tv_sec = static_cast<time_t>(at / second);
    // A zero time would disarm the timer; one already past fires at once.
    edge.it_value.tv_nsec = std::max(at % second, 1LL);
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &edge, nullptr);
}

std::int64_t PaddleKeyer::restart(const IambicKeyer& keyer) {
    ++m_generation;
    m_keyer = keyer;
    m_dit = false;
    m_dah = false;
    m_knobHeld = false;
    setTimer(false);
    if (m_soundDown) {
        m_sound->keyUp();
        m_soundDown = false;
    }
    return m_generation;
}

} // namespace kestrune
