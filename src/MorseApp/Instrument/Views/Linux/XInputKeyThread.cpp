#include "MorseApp/Instrument/Views/Linux/XInputKeyThread.h"

#include "MorseApp/Instrument/EventTimeMap.h"
#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseApp/Instrument/Linux/RealtimePriority.h"
#include "MorseApp/Instrument/Linux/X11KeyCodes.h"
#include "MorseApp/Instrument/Linux/X11KeyWindow.h"
#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/Instrument/Views/Linux/X11KeyFocus.h"
#include "MorseCore/MainQueue.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kestrune {

namespace {

// Control or Super held: the press of a key that is no modifier belongs to the menus.
bool isMenuModifier(std::uint16_t keyCode) {
    return keyCode == 59 || keyCode == 62 || keyCode == 55 || keyCode == 54;
}

} // namespace

// Key events selected on the window itself would no longer reach the application's own
// connection: the X server delivers a device event on a window to its XInput 2 clients in place
// of its core clients. Raw key events, selected on the root window, go to every client that asks
// besides the normal ones; they say nothing of the window, so the thread follows the window's
// focus and, where the focus follows the pointer, the pointer's crossings of the window (focus and
// crossing events, unlike key events, reach every client that selects them), and keys only while
// the keys go to the window. Events come in the server's order, so a key pressed before the focus
// or the pointer came or after it left is told apart exactly, with no question on the way.
struct XInputKeyThread::Connection {
    XInputConnection xinput;
    xcb_connection_t* x = nullptr;
    xcb_window_t window = 0;
    xcb_window_t root = 0;
    std::uint8_t opcode = 0;
    X11KeyFocus focus;

    // Empty when the raw key events and the window's focus events are now selected.
    QString open(const QByteArray& display, std::uint32_t watched) {
        window = watched;
        if (QString failure = xinput.open(display); !failure.isEmpty()) {
            return failure;
        }
        x = xinput.x();
        opcode = xinput.opcode();
        const XcbPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
        if (!tree) {
            return QStringLiteral("the window is gone");
        }
        root = tree->root;
        constexpr std::uint32_t focusEvents =
            XCB_INPUT_XI_EVENT_MASK_FOCUS_IN | XCB_INPUT_XI_EVENT_MASK_FOCUS_OUT;
        if (!xinput.select(window, focusEvents | XCB_INPUT_XI_EVENT_MASK_ENTER |
                                       XCB_INPUT_XI_EVENT_MASK_LEAVE) ||
            !xinput.select(root, focusEvents | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                     XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)) {
            return QStringLiteral("the key events cannot be selected");
        }
        // Asked after selecting, so that no change falls between the two.
        const XcbPointer<xcb_get_input_focus_reply_t> input(
            xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        const xcb_window_t inputFocus = input ? input->focus : XCB_NONE;
        const bool pointerInside =
            X11KeyWindow::of(XCB_INPUT_FOCUS_POINTER_ROOT, root, X11KeyWindow::childUnderPointer(x),
                             window) == window;
        focus = X11KeyFocus(inputFocus, root, window, pointerInside);
        qCDebug(keyingLog, "key thread: the focus is on window %u, this window is %u", inputFocus,
                window);
        return {};
    }
};

XInputKeyThread::XInputKeyThread(QByteArray display, std::uint32_t window, ThreadKeying keying,
                                 Clock now, Keyed keyed, Ended ended)
    : m_keying(std::move(keying))
    , m_now(now ? std::move(now) : monotonicClock())
    , m_keyed(std::move(keyed))
    , m_ended(std::move(ended)) {
    auto connection = std::make_unique<Connection>();
    m_failure = connection->open(display, window);
    if (!m_failure.isEmpty()) {
        return;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        m_failure = QStringLiteral("no event descriptor for the key thread");
        return;
    }
    std::promise<pid_t> started;
    std::future<pid_t> id = started.get_future();
    m_running = true;
    qCDebug(keyingLog, "key thread: %s",
            connection->focus.keys() ? "the window has the focus as the thread starts"
                                     : "starts without the focus");
    m_thread = std::thread(
        [this, connection = std::move(connection), started = std::move(started)]() mutable {
            pthread_setname_np(pthread_self(), "kestrune.keys");
            started.set_value(RealtimePriority::currentThread());
            run(*connection);
        });
    m_threadId = id.get();
}

XInputKeyThread::~XInputKeyThread() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
}

KeyThreadFactory XInputKeyThread::factory(Keyed keyed) {
    return [keyed](QWidget* window, ThreadKeying keying,
                   std::function<void(const QString&)> ended) -> std::unique_ptr<KeyThread> {
        if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) {
            return nullptr;
        }
        // A native window made again was made on the application's own connection: after a
        // round trip there the server knows it when the thread's connection looks for it.
        const auto id = static_cast<std::uint32_t>(window->winId());
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            x11 && x11->connection()) {
            xcb_connection_t* own = x11->connection();
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
        }
        return std::make_unique<XInputKeyThread>(
            qgetenv("DISPLAY"), id, std::move(keying), monotonicClock(), keyed,
            [ended](const QString& why) {
                if (ended) {
                    MainQueue::post([ended, why] { ended(why); });
                }
            });
    };
}

void XInputKeyThread::run(Connection& connection) {
    EventTimeMap times;
    std::set<std::uint16_t> menuModifiers; // held, whichever window has the focus
    QString why;
    for (bool stop = false; !stop;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection.x)) {
            const XcbPointer<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
                continue;
            }
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension != connection.opcode) {
                continue;
            }
            const double arrived = m_now();
            switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE: {
                const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(raw);
                const std::optional<std::uint16_t> code = X11KeyCodes::systemKeyCode(key->detail);
                if (!code) {
                    break;
                }
                const bool down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
                if (isMenuModifier(*code)) {
                    down ? (void)menuModifiers.insert(*code) : (void)menuModifiers.erase(*code);
                }
                // Another window's keys are not ours; a release still ends a press made here.
                // Which key it was stays unsaid: it belongs to another application.
                if (down && !connection.focus.keys()) {
                    qCDebug(keyingLog, "key thread: a key of another window went by");
                    break;
                }
                const bool repeat = (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
                const double at = times.map(key->time, arrived);
                if (m_keying.key(*code, down, repeat, !menuModifiers.empty(), at) && m_keyed) {
                    m_keyed(down, static_cast<std::int64_t>(arrived * 1e9));
                }
                break;
            }
            case XCB_INPUT_FOCUS_IN:
            case XCB_INPUT_FOCUS_OUT: {
                const auto* focus = reinterpret_cast<const xcb_input_focus_in_event_t*>(raw);
                const bool onRoot = focus->event == connection.root;
                if (!onRoot && focus->event != connection.window) {
                    break;
                }
                const bool had = connection.focus.keys();
                const bool in = generic->event_type == XCB_INPUT_FOCUS_IN;
                const bool kept = in ? connection.focus.focusIn(onRoot, focus->detail)
                                     : connection.focus.focusOut(onRoot, focus->detail);
                if (!kept) {
                    m_keying.releaseAll(arrived);
                }
                if (!onRoot && in && !X11KeyFocus::pointerDetail(focus->detail)) {
                    qCDebug(keyingLog, "key thread: the window has the focus (mode %d, detail %d)",
                            focus->mode, focus->detail);
                } else if (!kept) {
                    qCDebug(keyingLog, "key thread: the window lost the focus (mode %d, detail %d)",
                            focus->mode, focus->detail);
                } else if (connection.focus.keys() != had) {
                    qCDebug(keyingLog, "key thread: the keys %s the window (mode %d, detail %d)",
                            had ? "no longer go to" : "go to", focus->mode, focus->detail);
                }
                break;
            }
            case XCB_INPUT_ENTER:
            case XCB_INPUT_LEAVE: {
                const auto* crossing = reinterpret_cast<const xcb_input_enter_event_t*>(raw);
                if (crossing->event != connection.window) {
                    break;
                }
                const bool had = connection.focus.keys();
                generic->event_type == XCB_INPUT_ENTER ? connection.focus.enter()
                                                       : connection.focus.leave(crossing->detail);
                if (connection.focus.keys() != had) {
                    qCDebug(keyingLog,
                            "key thread: the pointer %s the window, the focus following it",
                            had ? "left" : "came into");
                }
                break;
            }
            default:
                break;
            }
        }
        if (xcb_connection_has_error(connection.x)) {
            why = QStringLiteral("the X connection closed");
            break;
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(connection.x), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue; // interrupted: look again
        }
        stop = (fds[1].revents & POLLIN) != 0;
    }
    m_keying.releaseAll(m_now());
    m_running = false;
    if (!why.isEmpty() && m_ended) {
        m_ended(why);
    }
}

} // namespace kestrune
