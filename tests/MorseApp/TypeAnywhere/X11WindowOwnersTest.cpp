#include "MorseApp/TypeAnywhere/Linux/X11WindowOwners.h"

#include "AnywhereRig.h"
#include "MorseApp/TypeAnywhere/Linux/X11Applications.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/Support/OwnXServer.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseCore/AppIdentity.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrune {
namespace {

// The receiving application on the server, in front once it says it is ready.
testing::AssertionResult startReceiver(test::ChildProcess& receiver,
                                       const test::OwnXServer& server) {
    if (!receiver.start(KESTRUNE_ANYWHERE_RECEIVER, {"-platform", "xcb"},
                        {{"DISPLAY", server.display().toStdString()},
                         {"QT_QPA_PLATFORM", "xcb"},
                         {"QT_ACCESSIBILITY", "0"}})) {
        return testing::AssertionFailure() << "the receiver did not start";
    }
    std::string said;
    if (!test::waitUntil([&] {
            said += receiver.read(0.01);
            return said.find("ready\n") != std::string::npos;
        })) {
        return testing::AssertionFailure() << "the receiver did not say it is ready: " << said;
    }
    return testing::AssertionSuccess();
}

// Who owns the focused window, asked of an X server of the test's own: the receiving
// application (which names its process on its window), a window that names none (found through
// the X resource extension), and no focus at all.
TEST(X11WindowOwners, NamesTheProcessOfTheFocusedWindow) {
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
    }
    xcb_connection_t* x = xcb_connect(server.display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    X11WindowOwners owners(x);
    EXPECT_EQ(owners.focusedProcess(), std::nullopt) << "no window has the focus yet";

    test::ChildProcess receiver;
    ASSERT_TRUE(startReceiver(receiver, server));
    EXPECT_EQ(owners.focusedProcess(), receiver.pid());
    // Asked again, the same answer (from the window asked before).
    EXPECT_EQ(owners.focusedProcess(), receiver.pid());

    // A window of our own that names no process, inside another: the resource extension knows
    // whose it is.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_window_t outer = xcb_generate_id(x);
    const xcb_window_t inner = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, outer, root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, inner, outer, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x, outer);
    xcb_map_window(x, inner);
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_PARENT, inner, XCB_CURRENT_TIME);
    EXPECT_EQ(owners.focusedProcess(), getpid());

    // The focus follows the pointer: the keys go to the deepest window under it. The receiver
    // lies at the top left under our own two windows.
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    const auto pointerAt = [&](int px, int py) {
        xcb_warp_pointer(x, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(px),
                         static_cast<std::int16_t>(py));
        // The question goes after the move on the same connection.
        return owners.focusedProcess();
    };
    EXPECT_EQ(pointerAt(5, 5), getpid()) << "over our inner window";
    EXPECT_EQ(pointerAt(40, 40), getpid()) << "over our outer window";
    EXPECT_EQ(pointerAt(200, 30), receiver.pid()) << "over the receiver";
    EXPECT_EQ(pointerAt(600, 400), std::nullopt) << "over no window";
    // No focus at all is asked of the pointer too.
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    EXPECT_EQ(pointerAt(200, 30), receiver.pid());
    xcb_disconnect(x);
}

// The other edition starting and quitting, as the X server sees it, keeps Type Anywhere aside and
// lets it act again.
TEST(X11Applications, TheOtherEditionStartingAndQuittingReachesTheController) {
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
    }
    X11Applications applications(server.display());
    ASSERT_TRUE(applications.watching());
    test::AnywhereRig rig;
    ASSERT_EQ(rig.controller->state(), AnywhereState::on);
    QStringList launched;
    QStringList terminated;
    // As the shell wires it, with the rig's list of running applications read from /proc.
    QObject::connect(&applications, &X11Applications::launched, [&](const QString& identifier) {
        launched << identifier;
        rig.running = X11Session::runningApplications();
        rig.controller->applicationLaunched();
    });
    QObject::connect(&applications, &X11Applications::terminated, [&](const QString& identifier) {
        terminated << identifier;
        rig.controller->applicationTerminated(
            identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier));
    });

    const QString other = Identity::text(Identity::otherEditionBundleID);
    test::ChildProcess edition;
    ASSERT_TRUE(edition.start(KESTRUNE_ANYWHERE_RECEIVER, {"-platform", "xcb"},
                              {{"DISPLAY", server.display().toStdString()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"QT_ACCESSIBILITY", "0"},
                               {"GIO_LAUNCHED_DESKTOP_FILE",
                                "/usr/share/applications/" + other.toStdString() + ".desktop"}}));
    EXPECT_TRUE(test::waitUntil([&] {
        return rig.controller->state() == AnywhereState::otherEdition;
    })) << launched.join(u',').toStdString();
    EXPECT_EQ(launched, QStringList{other});

    edition.kill(SIGTERM);
    ASSERT_TRUE(edition.finish(10));
    EXPECT_TRUE(test::waitUntil([&] { return rig.controller->state() == AnywhereState::on; }));
    EXPECT_EQ(terminated, QStringList{other});
}

// A window manager names the window in front in _NET_ACTIVE_WINDOW on the root window; each
// change reaches the controller with its owner, and a switch between two other applications
// mid-letter ends the run.
TEST(X11Applications, EachChangeOfTheActiveWindowReachesTheControllerWithItsOwner) {
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
    }
    xcb_connection_t* x = xcb_connect(server.display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const char name[] = "_NET_ACTIVE_WINDOW";
    const XcbPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr));
    ASSERT_TRUE(atom);
    const auto setActive = [&](xcb_window_t window) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_flush(x);
    };

    test::ChildProcess receiver;
    ASSERT_TRUE(startReceiver(receiver, server));
    const XcbPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    ASSERT_TRUE(focus);
    const xcb_window_t receiverWindow = focus->focus;
    // A window of the test's own, named by the resource extension.
    const xcb_window_t own = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, own, root, 0, 0, 20, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    setActive(receiverWindow);

    X11Applications applications(server.display());
    ASSERT_TRUE(applications.watching());
    std::vector<std::optional<std::int32_t>> fronts;
    test::AnywhereRig rig;
    rig.front = receiver.pid();
    QObject::connect(&applications, &X11Applications::activated,
                     [&](std::optional<std::int32_t> process) {
                         fronts.push_back(process);
                         rig.controller->applicationActivated(process);
                     });

    // Keyed into the receiver; another application (the test's own) comes to the front
    // mid-letter.
    const double t = rig.key(101, {1, 1});
    rig.front = getpid();
    setActive(own);
    ASSERT_TRUE(test::waitUntil([&] { return fronts.size() == 1; })) << "no news of the switch";
    EXPECT_EQ(fronts.back(), getpid());
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    rig.letter(t + test::unit, {1, 1});
    EXPECT_EQ(rig.sink->typed, "I") << "the dits before the switch were not joined to those after";

    // The same window again is no news; no window in front is.
    setActive(own);
    setActive(XCB_NONE);
    ASSERT_TRUE(test::waitUntil([&] { return fronts.size() == 2; }));
    EXPECT_EQ(fronts.back(), std::nullopt);
    setActive(receiverWindow);
    ASSERT_TRUE(test::waitUntil([&] { return fronts.size() == 3; }));
    EXPECT_EQ(fronts.back(), receiver.pid());
    xcb_disconnect(x);
}

} // namespace
} // namespace kestrune
