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

#include <unistd.h>

namespace kestrune {
namespace {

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
    ASSERT_TRUE(receiver.start(KESTRUNE_ANYWHERE_RECEIVER, {"-platform", "xcb"},
                               {{"DISPLAY", server.display().toStdString()},
                                {"QT_QPA_PLATFORM", "xcb"},
                                {"QT_ACCESSIBILITY", "0"}}));
    std::string said;
    ASSERT_TRUE(test::waitUntil([&] {
        said += receiver.read(0.01);
        return said.find("ready\n") != std::string::npos;
    })) << said;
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

    xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    EXPECT_EQ(owners.focusedProcess(), std::nullopt) << "the focus follows the pointer";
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

} // namespace
} // namespace kestrune
