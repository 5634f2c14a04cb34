#include "MorseApp/Instrument/Linux/X11KeyWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kestrune {
namespace {

// Where the focus follows the pointer, the keys go to the deepest window under it, or to the
// window the descent stops at; a focus on a window stays there. The pointer's tree is a table of
// each window's child under the pointer.
TEST(X11KeyWindow, TheKeysGoToTheFocusOrTheDeepestWindowUnderThePointer) {
    constexpr xcb_window_t root = 1;
    constexpr xcb_window_t frame = 10;
    constexpr xcb_window_t client = 11;
    constexpr xcb_window_t inner = 12;
    struct Case {
        const char* name;
        xcb_window_t focus;
        std::map<xcb_window_t, xcb_window_t> underPointer;
        xcb_window_t stop;
        xcb_window_t expected;
        int asked; // questions to the server at most
    };
    const std::vector<Case> cases = {
        {"a focused window, whatever the pointer", client, {{root, frame}}, XCB_NONE, client, 0},
        {"PointerRoot over a frame and its client",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         {{root, frame}, {frame, client}},
         XCB_NONE,
         client,
         3},
        {"PointerRoot three deep",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         {{root, frame}, {frame, client}, {client, inner}},
         XCB_NONE,
         inner,
         4},
        {"PointerRoot three deep, stopped at the client",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         {{root, frame}, {frame, client}, {client, inner}},
         client,
         client,
         2},
        {"PointerRoot over a window the stop is not in",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         {{root, frame}, {frame, inner}},
         client,
         inner,
         3},
        {"PointerRoot over no window", XCB_INPUT_FOCUS_POINTER_ROOT, {}, client, XCB_NONE, 1},
        {"no focus", XCB_NONE, {{root, client}}, XCB_NONE, client, 2},
        {"the root focused", root, {{root, client}}, XCB_NONE, client, 2},
        {"a tree that names a window its own child",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         {{root, frame}, {frame, frame}},
         XCB_NONE,
         frame,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const xcb_window_t window = X11KeyWindow::of(
            c.focus, root,
            [&](xcb_window_t parent) {
                ++asked;
                const auto found = c.underPointer.find(parent);
                return found == c.underPointer.end() ? XCB_NONE : found->second;
            },
            c.stop);
        EXPECT_EQ(window, c.expected);
        EXPECT_LE(asked, c.asked);
    }
    // A tree that changes under the descent ends all the same.
    int asked = 0;
    const xcb_window_t endless =
        X11KeyWindow::of(XCB_INPUT_FOCUS_POINTER_ROOT, root, [&](xcb_window_t parent) {
            return ++asked, static_cast<xcb_window_t>(parent + 1);
        });
    EXPECT_NE(endless, XCB_NONE);
    EXPECT_LE(asked, X11KeyWindow::maxDepth);
}

} // namespace
} // namespace kestrune
