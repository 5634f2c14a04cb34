#include "MorseApp/TypeAnywhere/Linux/X11EventTap.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/Support/OwnXServer.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QFile>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

constexpr std::uint8_t rightAlt = 108;
constexpr std::uint8_t letterA = 38;

std::string name(const TapGate::Decision& decision) {
    using Kind = TapGate::Decision::Kind;
    const std::string edge = decision.down ? " down" : " up";
    switch (decision.kind) {
    case Kind::straight:
        return "straight" + edge;
    case Kind::dit:
        return "dit" + edge;
    case Kind::dah:
        return "dah" + edge;
    case Kind::chord:
        return "chord";
    case Kind::breakRun:
        return "break";
    case Kind::commandChord:
        return "command chord";
    case Kind::ignore:
        return "ignore";
    }
    return {};
}

// Somebody else's keys: XTest from a connection of the test's own, as xdotool sends them, into
// a window that names another process and has the focus.
class OtherClient {
public:
    explicit OtherClient(const QByteArray& display)
        : m_x(xcb_connect(display.constData(), nullptr)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const xcb_window_t window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, root, 0, 0, 20, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_PID";
        const XcbPointer<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, sizeof name - 1, name), nullptr));
        const std::uint32_t otherProcess = 1;
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, atom ? atom->atom : XCB_NONE,
                            XCB_ATOM_CARDINAL, 32, 1, &otherProcess);
        xcb_map_window(m_x, window);
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    }
    ~OtherClient() { xcb_disconnect(m_x); }
    void key(std::uint8_t key, bool down) {
        xcb_test_fake_input(m_x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    }

private:
    xcb_connection_t* m_x;
};

struct X11EventTapTest : testing::Test {
    void SetUp() override {
        if (server.display().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
        }
    }
    void TearDown() override {
        tap.reset();
        EXPECT_EQ(server.heldKeys(), "") << "a key is left held";
    }

    TapStatus install(std::optional<QByteArray> display = std::nullopt) {
        tap = std::make_unique<X11EventTap>(display.value_or(server.display()), ledger,
                                            [] { return true; });
        tap->onThreadStarted([this](pid_t thread) { threads.add(thread); });
        return reinstall();
    }
    TapStatus reinstall() {
        TapGate::Config config;
        config.enabled = true;
        return tap->install(
            config, [this](const TapGate::Decision& d, double) { decisions.add(name(d)); },
            [this] { reenabled.add(1); });
    }

    test::OwnXServer server;
    std::shared_ptr<PostLedger> ledger = std::make_shared<PostLedger>();
    std::unique_ptr<X11EventTap> tap;
    test::Inbox<std::string> decisions;
    test::Inbox<int> reenabled;
    test::Inbox<pid_t> threads;
};

// The thread that sounds the straight key tells its id as it starts, each time, so that its
// owner can raise it.
TEST_F(X11EventTapTest, EachThreadItStartsTellsItsIdToBeRaised) {
    // Another client keeps the server from resetting while the tap is away.
    OtherClient other(server.display());
    ASSERT_EQ(install(), TapStatus::started) << tap->failure().toStdString();
    ASSERT_TRUE(threads.waitFor(1));
    const auto nameOf = [](pid_t thread) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    };
    EXPECT_EQ(nameOf(threads.values().front()), "kestrune.tap");
    tap->uninstall();
    ASSERT_EQ(reinstall(), TapStatus::started);
    ASSERT_TRUE(threads.waitFor(2));
    EXPECT_EQ(nameOf(threads.values().back()), "kestrune.tap");
}

TEST_F(X11EventTapTest, KeysTheModifierAndTellsOurOwnTypingFromOtherXTestKeys) {
    ASSERT_EQ(install(), TapStatus::started) << tap->failure().toStdString();
    OtherClient other(server.display());
    KeyEventPoster poster(std::make_shared<XTestKeyPosting>(server.display(), ledger), ledger, {},
                          monotonicClock());
    ASSERT_EQ(poster.post({TypedPost::makeText(QStringLiteral("aB"))}), 1);
    // Our keys came first; had the tap taken them for the user's, a break would stand first.
    other.key(letterA, true);
    other.key(letterA, false);
    other.key(rightAlt, true);
    other.key(rightAlt, false);
    ASSERT_TRUE(decisions.waitFor(3));
    EXPECT_EQ(decisions.values(),
              (std::vector<std::string>{"break", "straight down", "straight up"}));
    EXPECT_EQ(ledger->size(), 0u) << "every own key was claimed";
}

TEST_F(X11EventTapTest, ALostConnectionReleasesTheHeldKeyAndBreaksTheRun) {
    ASSERT_EQ(install(), TapStatus::started) << tap->failure().toStdString();
    {
        // Its window takes the key until the tap has asked whose it is.
        OtherClient other(server.display());
        other.key(rightAlt, true);
        ASSERT_TRUE(decisions.waitFor(1));
    }
    server.stop();
    ASSERT_TRUE(decisions.waitFor(3));
    // The tap may connect again to a new server under the same number; the first three count.
    const std::vector<std::string> values = decisions.values();
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 3),
              (std::vector<std::string>{"straight down", "straight up", "break"}));
    ASSERT_TRUE(reenabled.waitFor(1));
    EXPECT_GE(tap->handler().reenables(), 1);
    EXPECT_TRUE(tap->isInstalled()) << "the tap keeps trying to connect again";
    tap->uninstall();
    EXPECT_FALSE(tap->isInstalled());
}

TEST_F(X11EventTapTest, NoServerGivesNoTap) {
    // A stopped server's number may go to another test's server at once: a name that parses
    // to no server is sure.
    EXPECT_EQ(install("no server:x"), TapStatus::notCreated);
    EXPECT_FALSE(tap->isInstalled());
    EXPECT_FALSE(tap->failure().isEmpty());
}

} // namespace
} // namespace kestrune
