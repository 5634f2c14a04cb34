#pragma once

// A window manager of the test's own on its X server (openbox, as on many lightweight desktops),
// optionally with a compositing manager (xcompmgr), so that a test sees what a user's desktop
// does: reparenting, focus given by the manager, minimising, and with compositing the
// translucent windows. Both end with the object.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kestrune::test {

class TestDesktop {
public:
    enum class Compositing { none, on };

    // What a failed start waits at most: openbox takes well under a second on a quiet machine.
    static constexpr int startMilliseconds = 15000;

    explicit TestDesktop(Compositing compositing = Compositing::none) {
        m_connection = xcb_connect(nullptr, &m_screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            m_problem = "no X server";
            return;
        }
        m_root = screen()->root;
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            m_problem = "openbox is not installed (scripts/setup installs it)";
            return;
        }
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!waitFor([this] { return managerRuns(); })) {
            m_problem = "openbox did not take the screen";
            return;
        }
        if (compositing == Compositing::on) {
            if (!startCompositing()) {
                return;
            }
        }
        m_ready = true;
    }

    ~TestDesktop() {
        stopCompositing();
        stop(m_manager);
        if (m_connection != nullptr) {
            xcb_disconnect(m_connection);
        }
    }

    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    bool ready() const { return m_ready; }
    // Why it is not ready, for the test's message.
    const std::string& problem() const { return m_problem; }

    // A compositing manager coming and going while the window manager stays.
    bool startCompositing() {
        if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty()) {
            m_problem = "xcompmgr is not installed (scripts/setup installs it)";
            return false;
        }
        m_compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_compositor.start(QStringLiteral("xcompmgr"), {QStringLiteral("-c")});
        if (!waitFor([this] { return compositing(); })) {
            m_problem = "xcompmgr did not take the compositing selection";
            return false;
        }
        return true;
    }

    bool stopCompositing() {
        stop(m_compositor);
        return waitFor([this] { return !compositing(); });
    }

    // Whether a compositing manager owns the screen's selection, as a client asks.
    bool compositing() const {
        const std::string name = "_NET_WM_CM_S" + std::to_string(m_screenNumber);
        return selectionOwner(name.c_str()) != XCB_NONE;
    }

    // Asks the window manager to maximise a window or give it back its size, as a task bar or
    // a title bar's button does (EWMH).
    void askMaximised(xcb_window_t window, bool maximised) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = maximised ? 1 : 0; // add or remove
        message.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        message.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        message.data.data32[3] = 1; // an application asks
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // A round trip: the request is done when the call returns.
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    static bool waitFor(const auto& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > startMilliseconds) {
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }

    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    xcb_screen_t* screen() const {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber; ++i) {
            xcb_screen_next(&screens);
        }
        return screens.data;
    }

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    xcb_window_t selectionOwner(const char* name) const {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(name)), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

    // A manager that runs names its check window on the root (EWMH).
    bool managerRuns() const {
        if (m_manager.state() == QProcess::NotRunning) {
            return false;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"),
                             XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const bool set = reply != nullptr && xcb_get_property_value_length(reply) == 4;
        std::free(reply);
        return set;
    }

    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = XCB_NONE;
    QProcess m_manager;
    QProcess m_compositor;
    bool m_ready = false;
    std::string m_problem;
};

// The desktops a launch test may run on: no window manager, openbox, and openbox under a
// compositing manager.
enum class Desktop { bare, openbox, composited };

// The window manager (and compositing manager) of `desktop`, started; none for a bare X server.
inline std::optional<TestDesktop> startDesktop(Desktop desktop) {
    if (desktop == Desktop::bare) {
        return std::nullopt;
    }
    return std::optional<TestDesktop>(std::in_place, desktop == Desktop::composited
                                                         ? TestDesktop::Compositing::on
                                                         : TestDesktop::Compositing::none);
}

// Whether the desktop that `startDesktop` gave, if any, came up; what went wrong if not.
inline ::testing::AssertionResult cameUp(const std::optional<TestDesktop>& desktop) {
    if (!desktop || desktop->ready()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << desktop->problem();
}

} // namespace kestrune::test
