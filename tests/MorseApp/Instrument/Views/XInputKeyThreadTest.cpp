#include "MorseApp/Instrument/Views/Linux/XInputKeyThread.h"

#include "Support/ChildProcess.h"
#include "MorseApp/Support/OwnXServer.h"
#include "MorseApp/Support/Waiting.h"

#include <QStandardPaths>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

constexpr std::uint8_t x11Space = 65;
constexpr std::uint8_t x11LeftControl = 37;
constexpr std::uint8_t x11RightControl = 105;

// The test's own client: a window to focus, and keys typed through XTest.
class Client {
public:
    explicit Client(const QByteArray& display)
        : m_x(xcb_connect(display.constData(), nullptr)) {
        if (xcb_connection_has_error(m_x)) {
            return;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_x, m_window);
        sync();
    }
    ~Client() { xcb_disconnect(m_x); }

    bool ok() const { return !xcb_connection_has_error(m_x) && m_window != 0; }
    xcb_window_t window() const { return m_window; }

    void focus(bool ours) {
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, ours ? m_window : m_screen->root,
                            XCB_CURRENT_TIME);
        sync();
    }
    // The focus on no window, or following the pointer (as with no window manager).
    void focusOn(xcb_window_t focus) {
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_NONE, focus, XCB_CURRENT_TIME);
        sync();
    }
    void pointerAt(int x, int y) {
        xcb_warp_pointer(m_x, XCB_NONE, m_screen->root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y));
        sync();
    }
    // Another window, at the right of this one, as another application's.
    xcb_window_t otherWindow() {
        const xcb_window_t other = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, other, m_screen->root, 200, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_x, other);
        sync();
        return other;
    }
    // A window inside this one, at its top left.
    xcb_window_t innerWindow() {
        const xcb_window_t inner = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, inner, m_window, 0, 0, 20, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_x, inner);
        sync();
        return inner;
    }
    void key(bool down, std::uint8_t code = x11Space) {
        xcb_test_fake_input(m_x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }

    xcb_connection_t* m_x;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
};

struct XInputKeyThreadTest : testing::Test {
    void SetUp() override {
        if (server.display().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
        }
        client = std::make_unique<Client>(server.display());
        ASSERT_TRUE(client->ok());
        snapshot->store(KeyingSnapshot{}.pack());
    }

    std::unique_ptr<XInputKeyThread> start() {
        ThreadKeying::Targets targets;
        targets.straight = [this](bool down, double) { edges.add(down ? "down" : "up"); };
        auto thread = std::make_unique<XInputKeyThread>(
            server.display(), client->window(), ThreadKeying(snapshot, std::move(targets)),
            monotonicClock(), [this](bool down, std::int64_t) { keyed.add(down ? "down" : "up"); });
        EXPECT_TRUE(thread->running()) << thread->failure().toStdString();
        EXPECT_GT(thread->threadId(), 0);
        return thread;
    }

    test::OwnXServer server;
    std::unique_ptr<Client> client;
    SharedKeyingSnapshot snapshot = std::make_shared<std::atomic<std::uint64_t>>();
    test::Inbox<std::string> edges;
    test::Inbox<std::string> keyed;
};

TEST_F(XInputKeyThreadTest, KeysTheFocusedWindowsKeyAndLetsGoWhenTheFocusLeaves) {
    client->focus(true);
    const auto thread = start();
    client->key(true);
    client->key(false);
    ASSERT_TRUE(edges.waitFor(2));
    ASSERT_TRUE(keyed.waitFor(2)) << "each keyed edge is heard after it is keyed";
    EXPECT_EQ(keyed.values(), (std::vector<std::string>{"down", "up"}));

    // Another window's keys are not keyed; events come in order, so the next edge shows it.
    client->focus(false);
    client->key(true);
    client->key(false);
    client->focus(true);
    client->key(true);
    ASSERT_TRUE(edges.waitFor(3));
    // The focus leaves mid-press: the key is let go at once, and its late release keys nothing.
    client->focus(false);
    ASSERT_TRUE(edges.waitFor(4));
    client->key(false);
    client->focus(true);
    client->key(true);
    ASSERT_TRUE(edges.waitFor(5));
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up", "down", "up", "down"}));
}

// With no window manager the focus follows the pointer (PointerRoot) and no focus event comes as
// the pointer moves: a key is the window's only while the pointer is over it (or over a window
// inside it). Over another window or none, or with no focus at all, nothing is keyed.
TEST_F(XInputKeyThreadTest, UnderPointerRootOnlyTheKeysOverTheWindowKeyIt) {
    client->otherWindow();
    client->innerWindow();
    client->pointerAt(50, 50);
    client->focus(true);
    const auto thread = start();
    const auto press = [&] {
        client->key(true);
        client->key(false);
    };
    // The focus follows the pointer while it is over the window: the window's focus events say
    // so, and the keys are still the window's.
    client->focusOn(XCB_INPUT_FOCUS_POINTER_ROOT);
    press();
    ASSERT_TRUE(edges.waitFor(2));
    client->pointerAt(10, 10); // over the window inside it
    press();
    ASSERT_TRUE(edges.waitFor(4));
    // Over another window, over none, and with no focus at all: nothing. Each next keyed edge
    // shows it, as events come in order.
    client->pointerAt(250, 50);
    press();
    client->pointerAt(400, 300);
    press();
    client->pointerAt(50, 50);
    client->focusOn(XCB_NONE);
    press();
    client->focusOn(XCB_INPUT_FOCUS_POINTER_ROOT);
    client->key(true);
    ASSERT_TRUE(edges.waitFor(5));
    // Pressed over the window, released over another: the release still ends the press.
    client->pointerAt(250, 50);
    client->key(false);
    ASSERT_TRUE(edges.waitFor(6));
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up", "down", "up", "down", "up"}));
}

// A bound Control keys though it holds Control itself; a key pressed while a Control is held,
// the bound one or the other, is left to the menus.
TEST_F(XInputKeyThreadTest, ABoundControlKeysAndAKeyPressedWithControlHeldIsLeftToTheMenus) {
    KeyingSnapshot rightControl;
    rightControl.binding.straightKey = 62;
    snapshot->store(rightControl.pack());
    client->focus(true);
    const auto thread = start();
    client->key(true, x11RightControl);
    ASSERT_TRUE(edges.waitFor(1));

    // Space bound now: with both Controls held its press is a chord. The held Control's release
    // comes after it in order, so the second edge shows what the chord did.
    snapshot->store(KeyingSnapshot{}.pack());
    client->key(true, x11LeftControl);
    client->key(true);
    client->key(false);
    client->key(false, x11LeftControl);
    client->key(false, x11RightControl);
    ASSERT_TRUE(edges.waitFor(2));
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up"}));

    client->key(true);
    client->key(false);
    ASSERT_TRUE(edges.waitFor(4));
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST_F(XInputKeyThreadTest, StoppingWithAKeyHeldLetsItGo) {
    client->focus(true);
    auto thread = start();
    client->key(true);
    ASSERT_TRUE(edges.waitFor(1));
    thread.reset();
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up"}));
    client->key(false);
}

// The X server goes away mid-press: the key is let go, the thread ends by itself and says why,
// and stopping it afterwards does not hang.
TEST_F(XInputKeyThreadTest, AClosedConnectionLetsGoOfTheKeyAndEndsTheThread) {
    client->focus(true);
    test::Inbox<std::string> ended;
    ThreadKeying::Targets targets;
    targets.straight = [this](bool down, double) { edges.add(down ? "down" : "up"); };
    auto thread = std::make_unique<XInputKeyThread>(
        server.display(), client->window(), ThreadKeying(snapshot, std::move(targets)),
        monotonicClock(), XInputKeyThread::Keyed{},
        [&ended](const QString& why) { ended.add(why.toStdString()); });
    ASSERT_TRUE(thread->running()) << thread->failure().toStdString();
    client->key(true);
    ASSERT_TRUE(edges.waitFor(1));

    server.stop();
    ASSERT_TRUE(ended.waitFor(1)) << "the thread did not notice the closed connection";
    EXPECT_EQ(ended.values(), (std::vector<std::string>{"the X connection closed"}));
    EXPECT_EQ(edges.values(), (std::vector<std::string>{"down", "up"}));
    EXPECT_FALSE(thread->running());
    thread.reset();
    EXPECT_EQ(edges.values().size(), 2U) << "nothing is let go twice";
}

TEST_F(XInputKeyThreadTest, AWindowThatIsGoneOrAServerThatIsNotThereStartsNoThread) {
    ThreadKeying keying(snapshot, {});
    XInputKeyThread gone(server.display(), 0x3FFFFFF, keying, monotonicClock());
    EXPECT_FALSE(gone.running());
    EXPECT_FALSE(gone.failure().isEmpty());
    XInputKeyThread nowhere(":9999", client->window(), keying, monotonicClock());
    EXPECT_FALSE(nowhere.running());
    EXPECT_EQ(nowhere.failure(), QStringLiteral("no connection to the X server"));
}

} // namespace
} // namespace kestrune
