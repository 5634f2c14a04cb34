#pragma once

#include "MorseApp/Instrument/Views/KeyThread.h"
#include "MorseCore/Clock.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kestrune {

// The key events of one of the application's windows, read on a thread of its own
// ("kestrune.keys") through an X connection of its own: XInput 2 lets any client select a
// window's key events, so the keys reach this thread whatever the main thread is busy with, and
// it keys the instrument itself (ThreadKeying). The main thread still sees the same events
// through Qt and only swallows the ones keyed here.
//
// A key is the window's while the focus is on it or inside it; where the focus follows the
// pointer (PointerRoot: no window manager, or one that leaves the focus to the pointer) while the
// pointer is in it; with no focus at all (None) no key is (X11KeyFocus, from the events that come
// in order with the keys).
//
// When the window loses the focus, the thread lets go of the keys it pressed; so it does when it
// stops, and when the X connection closes, after which it ends and says why.
//
// Made and destroyed on the main thread; the keying and the callbacks run on the key thread.
class XInputKeyThread final : public KeyThread {
public:
    // Hears every key edge keyed here: whether it went down, and when the event arrived on the
    // thread (monotonic nanoseconds). The key thread.
    using Keyed = std::function<void(bool down, std::int64_t arrivedAt)>;
    // The thread ended by itself; `why` says what happened. The key thread.
    using Ended = std::function<void(const QString& why)>;

    // Connects to `display` (the environment's when empty) and selects the key and focus events
    // of `window`; the thread runs only if that worked (see running()). Waits for the thread to
    // have connected, which takes a round trip to the X server.
    XInputKeyThread(QByteArray display, std::uint32_t window, ThreadKeying keying, Clock now,
                    Keyed keyed = {}, Ended ended = {});
    // Stops the thread; the keys it held are let go.
    ~XInputKeyThread() override;
    XInputKeyThread(const XInputKeyThread&) = delete;
    XInputKeyThread& operator=(const XInputKeyThread&) = delete;

    // Reading keys: connected, selected and not ended. Any thread.
    bool running() const override { return m_running.load(); }
    // Why it did not start; empty when it did (the ended callback says why it stopped later).
    QString failure() const override { return m_failure; }
    // The thread's id, for its priority; 0 when it did not start.
    pid_t threadId() const override { return m_threadId; }

    // Key threads for the windows of an application on X11 (Qt's xcb platform), on the
    // environment's display; none on other platforms. `ended` is carried to the main thread.
    static KeyThreadFactory factory(Keyed keyed = {});

private:
    struct Connection;

    void run(Connection& connection);

    ThreadKeying m_keying;
    Clock m_now;
    Keyed m_keyed;
    Ended m_ended;
    QString m_failure;
    pid_t m_threadId = 0;
    int m_stopFd = -1;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace kestrune
