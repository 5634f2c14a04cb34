/*
 * Listens to the raw key and button events of the whole X session on a thread of its own and hands
 * them to the handler as tap events. install() connects on the caller's thread, so a failure is
 * returned at once, and only then starts the thread, which owns the session from there on. The
 * thread drains the queued events, then sleeps until the X socket or the stop descriptor is
 * readable; uninstall() writes to that descriptor and joins. The thread reads m_stopFd without
 * m_lifeMutex, which holds because the descriptor is set before the thread starts and closed only
 * after the join.
 */
#include "MorseApp/TypeAnywhere/Linux/X11EventTap.h"

#include "MorseApp/Instrument/EventTimeMap.h"
#include "MorseApp/Instrument/Linux/RealtimePriority.h"
#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/TypeAnywhere/AnywhereLog.h"
#include "MorseApp/TypeAnywhere/Linux/X11TapKeys.h"
#include "MorseApp/TypeAnywhere/Linux/X11WindowOwners.h"
#include "MorseApp/Instrument/Linux/XcbXkb.h"

#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kestrune {

namespace {

// The XInput devices through which XTest posts: every client's synthetic input comes from them.
std::set<std::uint16_t> xtestDevices(xcb_connection_t* x) {
    std::set<std::uint16_t> devices;
    // Blocks until the server answers. Without a reply the set stays empty, and then no key can
    // count as our own.
    const XcbPointer<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        x, xcb_input_xi_query_device(x, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) {
        return devices;
    }
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const char* name = xcb_input_xi_device_info_name(it.data);
        // The name in the reply has no terminating zero, so its length must be given.
        const QByteArray named(name, xcb_input_xi_device_info_name_length(it.data));
        if (named.contains("XTEST")) {
            devices.insert(it.data->deviceid);
        }
    }
    return devices;
}

} // namespace

// One connection's worth of state: the connection, the keyboard's modifier names, the XTEST
// devices and the XKB events that say the keyboard changed.
struct X11EventTap::Session {
    // Declared first and so destroyed last: owners works on this connection.
    XInputConnection xinput;
    // The event number the server gave to XKB on this connection; run() knows layout changes by
    // it.
    std::uint8_t xkbEvent = 0;
    std::int32_t keyboard = -1;
    std::set<std::uint16_t> xtest;
    std::unique_ptr<X11WindowOwners> owners;

    // Reads the modifier keys afresh from the server's present keymap. The result holds plain key
    // codes, so the keymap and its context can be released before it is returned.
    X11TapKeys readKeys() const {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context) {
            return {};
        }
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, xinput.x(), keyboard,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
        // A null keymap gives a table without modifier keys, and the unref below accepts null too.
        const X11TapKeys keys(keymap);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return keys;
    }
};

// A null ledger, trust or clock is replaced by an empty ledger, a trust that says yes and the
// monotonic clock. The handler takes m_now, not the parameter, which has been moved from by then;
// so m_now must stay declared before m_handler.
X11EventTap::X11EventTap(QByteArray display, std::shared_ptr<PostLedger> ledger,
                         std::function<bool()> trust, Clock now)
    : m_display(std::move(display))
    , m_ledger(ledger ? std::move(ledger) : std::make_shared<PostLedger>())
    , m_trust(trust ? std::move(trust) : [] { return true; })
    , m_now(now ? std::move(now) : monotonicClock())
    , m_handler(std::make_shared<PostLedger>(), m_now)
    , m_ownPid(static_cast<std::int32_t>(::getpid())) {}

// A std::thread destroyed while still joinable would end the program, so the join has to happen
// here.
X11EventTap::~X11EventTap() {
    uninstall();
}

// Opens a connection and selects all that the tap listens for, or returns null with the reason in
// `failure`. It reads no member but m_display, so install() can call it on its caller's thread and
// run() on the tap's.
std::unique_ptr<X11EventTap::Session> X11EventTap::connect(QString& failure) const {
    auto session = std::make_unique<Session>();
    failure = session->xinput.open(m_display);
    if (!failure.isEmpty()) {
        return nullptr;
    }
    xcb_connection_t* x = session->xinput.x();
    // The order in this condition matters: the keyboard's id can be asked only once the extension
    // is set up, and a negative id means failure.
    if (!xkb_x11_setup_xkb_extension(
            x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &session->xkbEvent, nullptr) ||
        (session->keyboard = xkb_x11_get_core_keyboard_device_id(x)) < 0) {
        failure = QStringLiteral("the X server has no keyboard extension");
        return nullptr;
    }
    const std::uint16_t changes =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t parts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    // The mask stands twice, first as the events this call affects, then as those to select in
    // full; the 0 between them clears none.
    xcb_xkb_select_events(x, static_cast<xcb_xkb_device_spec_t>(session->keyboard), changes, 0,
                          changes, parts, parts, nullptr);
    if (!session->xinput.select(session->xinput.root(),
                                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) ||
        // New devices, a new XTEST device among them; only selectable for all devices.
        !session->xinput.select(session->xinput.root(), XCB_INPUT_XI_EVENT_MASK_HIERARCHY,
                                XInputConnection::allDevices)) {
        failure = QStringLiteral("the session's key events cannot be selected");
        return nullptr;
    }
    // Read after the hierarchy events are selected: a device that appears in between still brings
    // an event, and run() then reads the set again.
    session->xtest = xtestDevices(x);
    session->owners = std::make_unique<X11WindowOwners>(x);
    return session;
}

// While the thread runs, this only swaps in the new config and route, without asking for trust
// again. Otherwise trust is asked before anything else, so a refusal leaves the handler as it was
// and opens no connection.
TapStatus X11EventTap::install(const TapGate::Config& config, DecisionAction onDecision,
                               std::function<void()> onReenabled) {
    std::lock_guard life(m_lifeMutex);
    auto route = std::make_shared<const TapHandler::Route>(
        TapHandler::Route{std::move(onDecision), std::move(onReenabled)});
    if (m_thread.joinable()) {
        m_handler.setConfig(config, false);
        m_handler.setRoute(std::move(route));
        return TapStatus::started;
    }
    if (!m_trust()) {
        return TapStatus::notTrusted;
    }
    // Config and route are set before the thread exists, so its first event already finds them.
    m_handler.setConfig(config, true);
    m_handler.setRoute(std::move(route));
    std::unique_ptr<Session> session = connect(m_failure);
    if (!session) {
        qCWarning(anywhereLog, "event tap could not be created: %s", qPrintable(m_failure));
        return TapStatus::notCreated;
    }
    // The counter starts at 0, so the descriptor is not readable until uninstall() writes to it.
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        m_failure = QStringLiteral("no event descriptor for the tap");
        qCWarning(anywhereLog, "event tap could not be created: %s", qPrintable(m_failure));
        return TapStatus::notCreated;
    }
    // Set before the thread starts, since the thread adds one for each reconnection.
    m_connections = 1;
    // The lambda is mutable because it moves the session on into run(), which then owns it.
    m_thread =
        std::thread([this, started = m_threadStarted, session = std::move(session)]() mutable {
            // Linux takes at most 15 characters here; this name has 12.
            pthread_setname_np(pthread_self(), "kestrune.tap");
            // The straight key sounds on this thread: its owner raises it as it raises the main
            // instrument's keying threads.
            if (started) {
                started(RealtimePriority::currentThread());
            }
            run(std::move(session));
        });
    return TapStatus::started;
}

// Takes effect with the next thread started: a running one keeps the copy it was given.
void X11EventTap::onThreadStarted(std::function<void(pid_t thread)> started) {
    std::lock_guard life(m_lifeMutex);
    m_threadStarted = std::move(started);
}

// Works on the handler alone and takes no m_lifeMutex, so it does not queue behind an uninstall()
// that is waiting for the thread.
void X11EventTap::update(const TapGate::Config& config) {
    m_handler.setConfig(config, false);
}

// Holds m_lifeMutex through the join. An action on the tap's thread must therefore not call back
// into install(), uninstall(), isInstalled() or failure(): each would wait for a lock whose holder
// waits for that thread.
void X11EventTap::uninstall() {
    std::lock_guard life(m_lifeMutex);
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd takes an 8-byte integer and adds it to its counter. The thread never reads it
        // back, so the descriptor stays readable and every later wait ends at once as well.
        [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
    // After the join no event is being handled on the tap's thread, so the actions can be taken
    // away.
    m_handler.setRoute(nullptr);
}

bool X11EventTap::isInstalled() const {
    std::lock_guard life(m_lifeMutex);
    return m_thread.joinable();
}

QString X11EventTap::failure() const {
    std::lock_guard life(m_lifeMutex);
    return m_failure;
}

// Repeats three steps: drain the queue, replace a broken connection, wait. The queue must be empty
// before the wait, because xcb reads events into its own memory while it fetches replies, such as
// those about the focus, and poll() on the socket cannot see them there.
void X11EventTap::run(std::unique_ptr<Session> session) {
    EventTimeMap times;
    X11TapEvents events(session->readKeys());
    // True only when a stop was asked for; a readable X socket, a timeout or an interruption gives
    // false. With `fd` -1 the count is 1 and the watch starts at fds[1], the stop descriptor
    // alone.
    const auto wait = [this](int timeoutMs, int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int count = fd >= 0 ? 2 : 1;
        pollfd* watched = fd >= 0 ? fds : fds + 1;
        if (::poll(watched, static_cast<nfds_t>(count), timeoutMs) < 0) {
            return false; // interrupted: look again
        }
        return (fds[1].revents & POLLIN) != 0;
    };
    for (bool stop = false; !stop;) {
        while (session) {
            // Null means an empty queue or a dead connection alike; broken() tells them apart
            // after the loop.
            xcb_generic_event_t* raw = xcb_poll_for_event(session->xinput.x());
            if (!raw) {
                break;
            }
            const XcbPointer<xcb_generic_event_t> event(raw);
            // The top bit marks an event sent with SendEvent and is masked off for the comparison:
            // 0xA3 becomes 0x23, which is XCB_GE_GENERIC.
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == session->xkbEvent) {
                // A new keyboard or layout: find the modifier keys again.
                events.setKeys(session->readKeys());
                continue;
            }
            if (type != XCB_GE_GENERIC) {
                continue;
            }
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(raw);
            // Extensions share the generic event type, so event_type means something only once the
            // opcode shows the event is XInput's.
            if (generic->extension != session->xinput.opcode()) {
                continue;
            }
            const double now = m_now();
            switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE: {
                // Raw press and release have the same layout, so one cast serves both.
                const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(raw);
                const bool down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
                // The mapped time is scaled by 1e9 and rounded to a whole number: 1.5 becomes
                // 1500000000.
                const auto at =
                    static_cast<std::uint64_t>(std::llround(times.map(key->time, now) * 1e9));
                TapEvent tapEvent =
                    events.key(static_cast<std::uint8_t>(key->detail), down,
                               (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0, at);
                // The device is tested first, so a key from real hardware never reaches the ledger
                // and cannot use up an entry. Key code 38 is looked up there as 0x126.
                tapEvent.isOwn =
                    session->xtest.contains(key->sourceid) &&
                    m_ledger->claim(X11TapKeys::ledgerCode(static_cast<std::uint8_t>(key->detail)),
                                    down, now);
                // The desktop tells the application late that it left the front: whose window
                // takes a press is asked now, so the first edge keyed elsewhere is not lost
                // and none keyed into our own windows is taken. A window whose owner cannot be
                // told is keyed as our own: nothing, never a guess.
                std::optional<bool> ownFocus;
                // A release or a key of our own costs no question to the server and is passed on
                // with no value.
                if (down && !tapEvent.isOwn) {
                    const auto process = session->owners->focusedProcess();
                    ownFocus = !process || *process == m_ownPid;
                }
                m_handler.handle(tapEvent, ownFocus);
                break;
            }
            case XCB_INPUT_RAW_BUTTON_PRESS: {
                const auto* button =
                    reinterpret_cast<const xcb_input_raw_button_press_event_t*>(raw);
                const auto at =
                    static_cast<std::uint64_t>(std::llround(times.map(button->time, now) * 1e9));
                if (const std::optional<TapEvent> click = events.button(button->detail, at)) {
                    m_handler.handle(*click);
                }
                break;
            }
            case XCB_INPUT_HIERARCHY:
                session->xtest = xtestDevices(session->xinput.x());
                break;
            default:
                break;
            }
        }
        if (session && session->xinput.broken()) {
            // Whatever was held is let go, and typing stops until the user keys again.
            session.reset();
            events.clear();
            m_handler.reenable(TapHandler::DisableReason::connectionLost);
        }
        if (!session) {
            // 0.2 s makes 200 ms. The stop descriptor is watched meanwhile, so uninstall() need
            // not sit out the delay.
            if (wait(static_cast<int>(reconnectDelay * 1000), -1)) {
                break;
            }
            // Kept local: m_failure is guarded by m_lifeMutex, which uninstall() holds while it
            // waits for this thread.
            QString failure;
            session = connect(failure);
            if (!session) {
                continue;
            }
            ++m_connections;
            // The server may have restarted with other key codes and another clock, so neither the
            // key table nor the time map carries over.
            events = X11TapEvents(session->readKeys());
            times = EventTimeMap();
            // Back to draining, not to the wait: events may have been queued while the replies
            // above were read.
            continue;
        }
        // No timeout is needed: a dropped connection ends the wait too, and the next round finds
        // it broken.
        stop = wait(-1, xcb_get_file_descriptor(session->xinput.x()));
    }
}

} // namespace kestrune
