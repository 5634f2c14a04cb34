/*
 * Replays hand-written X focus and pointer events against X11KeyFocus and checks whether the keys
 * end up with our window, with no X server involved. Each row of a table gives the starting focus,
 * whether the pointer starts inside, the events and the expected outcome. The loop builds a new
 * tracker from the starting state, feeds it the events in order and only then compares. Two
 * results are kept apart: keys() is the ownership at the end, while a false from focusIn or
 * focusOut means that the keys held were let go on the way.
 */
#include "MorseApp/Instrument/Views/Linux/X11KeyFocus.h"

#include <gtest/gtest.h>
#include <xcb/xinput.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

constexpr xcb_window_t root = 1;
constexpr xcb_window_t ours = 20;
constexpr xcb_window_t other = 31;

constexpr std::uint8_t ancestor = XCB_INPUT_NOTIFY_DETAIL_ANCESTOR;
constexpr std::uint8_t inferior = XCB_INPUT_NOTIFY_DETAIL_INFERIOR;
constexpr std::uint8_t nonlinear = XCB_INPUT_NOTIFY_DETAIL_NONLINEAR;
// Named apart from the others because virtual is a C++ keyword.
constexpr std::uint8_t virtualDetail = XCB_INPUT_NOTIFY_DETAIL_VIRTUAL;
constexpr std::uint8_t pointer = XCB_INPUT_NOTIFY_DETAIL_POINTER;
constexpr std::uint8_t pointerRoot = XCB_INPUT_NOTIFY_DETAIL_POINTER_ROOT;
constexpr std::uint8_t none = XCB_INPUT_NOTIFY_DETAIL_NONE;

// One event as the X server sends it to the key thread's connection.
struct Event {
    enum Kind { focusIn, focusOut, enter, leave } kind;
    // True for an event reported on the root window, false for one on ours; the loop passes it on
    // for focus events and ignores it for enter and leave.
    bool onRoot = false;
    std::uint8_t detail = 0;
};

// Whose the keys are, from the state found at the start and the events after it, in the order the
// server sends them for each way the focus moves (no window manager: PointerRoot; a window
// manager: a window; a client that sets no focus: None).
TEST(X11KeyFocus, TheKeysAreTheWindowsOnlyWhileTheFocusOrThePointerIsInIt) {
    struct Case {
        const char* name;
        xcb_window_t inputFocus;
        bool pointerInside;
        std::vector<Event> events;
        // Ownership after the last event only; the states between two events are not compared.
        bool keys;
        bool letGo = false; // an event let go of the keys held
    };
    // letGo and keys can both be true: when the focus goes from our window to PointerRoot with the
    // pointer inside, the keys held are let go along the way, yet the window owns the keys again
    // after the last focusIn. The opposite occurs too: a pointer leaving for another window ends
    // the ownership with letGo false.
    const std::vector<Case> cases = {
        {"the focus on the window", ours, false, {}, true},
        {"the focus on another window, the pointer in ours", other, true, {}, false},
        {"PointerRoot, the pointer in the window", XCB_INPUT_FOCUS_POINTER_ROOT, true, {}, true},
        {"PointerRoot, the pointer over another window",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         false,
         {},
         false},
        {"the root focused, the pointer in the window", root, true, {}, true},
        {"no focus, the pointer in the window", XCB_NONE, true, {}, false},
        {"PointerRoot, the pointer leaves for another window",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         true,
         {{Event::leave, false, nonlinear}},
         false},
        {"PointerRoot, the pointer leaves for a window inside ours",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         true,
         {{Event::leave, false, inferior}},
         true},
        {"PointerRoot, the pointer comes from over no window into one inside ours",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         false,
         {{Event::enter, false, virtualDetail}},
         true},
        {"the window's focus goes to PointerRoot with the pointer elsewhere",
         ours,
         false,
         {{Event::focusOut, false, nonlinear}, {Event::focusIn, true, pointerRoot}},
         false,
         true},
        {"the window's focus goes to PointerRoot with the pointer in it",
         ours,
         true,
         {{Event::focusOut, false, nonlinear},
          {Event::focusIn, true, pointerRoot},
          {Event::focusIn, false, pointer}},
         true,
         true},
        {"PointerRoot with the pointer in the window, then the focus goes to another window",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         true,
         {{Event::focusOut, true, pointerRoot}, {Event::focusOut, false, pointer}},
         false,
         true},
        {"PointerRoot, then the window is given the focus",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         false,
         {{Event::focusOut, true, pointerRoot}, {Event::focusIn, false, nonlinear}},
         true},
        {"PointerRoot with the pointer in the window, then no focus",
         XCB_INPUT_FOCUS_POINTER_ROOT,
         true,
         {{Event::focusOut, false, pointer},
          {Event::focusOut, true, pointerRoot},
          {Event::focusIn, true, none}},
         false,
         true},
        {"no focus, then PointerRoot with the pointer in the window",
         XCB_NONE,
         true,
         {{Event::focusOut, true, none},
          {Event::focusIn, true, pointerRoot},
          {Event::focusIn, false, pointer}},
         true},
        {"the window's focus goes to the root, the pointer in it",
         ours,
         true,
         {{Event::focusOut, false, ancestor}, {Event::focusIn, true, inferior}},
         true,
         true},
        {"the root's focus goes to another window",
         root,
         true,
         {{Event::focusOut, true, inferior}},
         false},
        {"the window's focus moves into a window inside it",
         ours,
         false,
         {{Event::focusOut, false, inferior}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11KeyFocus focus(c.inputFocus, root, ours, c.pointerInside);
        bool letGo = false;
        for (const Event& event : c.events) {
            switch (event.kind) {
            case Event::focusIn:
                // The |= keeps letGo set whatever later events return. It also makes the call each
                // time, where a short-circuiting || would skip focusIn once letGo is true and
                // leave the tracker behind.
                letGo |= !focus.focusIn(event.onRoot, event.detail);
                break;
            case Event::focusOut:
                letGo |= !focus.focusOut(event.onRoot, event.detail);
                break;
            case Event::enter:
                // enter takes no detail, so a virtual entry, on the way to a window inside ours,
                // counts like a direct one.
                focus.enter();
                break;
            case Event::leave:
                // leave needs the detail: an inferior one means the pointer went to a window
                // inside ours, and the keys stay.
                focus.leave(event.detail);
                break;
            }
        }
        EXPECT_EQ(focus.keys(), c.keys);
        EXPECT_EQ(letGo, c.letGo);
    }
}

} // namespace
} // namespace kestrune
