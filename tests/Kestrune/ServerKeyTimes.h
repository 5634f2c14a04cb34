#pragma once

// The key edges as the test's X server stamped them, which are the times the application keys
// with. xdotool's presses can land late on a busy machine; these say by how much, so that a
// failure tells a disturbed hand from a wrong reading.

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::test {

class ServerKeyTimes {
public:
    struct Edge {
        bool down = false;
        std::uint32_t milliseconds = 0;
    };

    ServerKeyTimes()
        : m_x(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(m_x.get())) {
            return;
        }
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(m_x.get(), &xcb_input_id);
        if (extension == nullptr || !extension->present) {
            return;
        }
        m_opcode = extension->major_opcode;
        std::free(xcb_input_xi_query_version_reply(
            m_x.get(), xcb_input_xi_query_version(m_x.get(), 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            m_x.get(), xcb_input_xi_select_events_checked(m_x.get(), root, 1, &selection.head));
        m_ok = error == nullptr;
        std::free(error);
    }

    bool ok() const { return m_ok; }

    // The edges stamped since the last call. The events wait in the connection meanwhile.
    std::vector<Edge> take() {
        std::vector<Edge> edges;
        if (!m_ok) {
            return edges;
        }
        // A round trip, so that every edge of a finished xdotool run has been sent to us.
        std::free(xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC && generic->extension == m_opcode &&
                (generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                 generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                edges.push_back({generic->event_type == XCB_INPUT_RAW_KEY_PRESS, key->time});
            }
            std::free(event);
        }
        return edges;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x;
    std::uint8_t m_opcode = 0;
    bool m_ok = false;
};

// What a run of presses and gaps became at the server, e.g. "press 0.100 gap 0.104 press
// 0.301", and whether each length is within `slack` seconds of the one asked for. `asked` holds
// the lengths in order: press, gap, press, ...
struct KeyedRun {
    std::string seen;
    bool steady = false;
};

inline KeyedRun keyedRun(const std::vector<ServerKeyTimes::Edge>& edges,
                         const std::vector<double>& asked, double slack = 0.05) {
    KeyedRun run;
    run.steady = edges.size() == asked.size() + 1;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const double length = (edges[k + 1].milliseconds - edges[k].milliseconds) / 1000.0;
        run.seen += (run.seen.empty() ? "" : " ") + std::string(edges[k].down ? "press " : "gap ");
        char number[16];
        std::snprintf(number, sizeof number, "%.3f", length);
        run.seen += number;
        if (k >= asked.size() || std::abs(length - asked[k]) > slack ||
            edges[k].down != (k % 2 == 0)) {
            run.steady = false;
        }
    }
    if (run.seen.empty()) {
        run.seen = "no edges";
    }
    return run;
}

} // namespace kestrune::test
