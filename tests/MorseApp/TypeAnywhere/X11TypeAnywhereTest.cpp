/*
 * Runs Type Anywhere end to end: xdotool presses Right Alt on a private X server, the tap and
 * controller turn the presses into letters, and a separate receiving process prints the text that
 * reaches its field. The fixture points DISPLAY and the session bus address at the test's own
 * servers, so these must be set before the platform is built. The receiver starts first, so that
 * it has the focus when keying begins. Sound, engine, panel and activity are test doubles, while
 * tap, poster, trust, focus and secure input come from the session's platform. Results are read
 * from the receiver's accumulated output while the event loop is served.
 */
#include "AnywhereFakes.h"
#include "MorseApp/Support/OwnXServer.h"
#include "MorseApp/Support/SessionBus.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/AnywherePlatform.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "Support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <unistd.h>

namespace kestrune {
namespace {

// Reports success without touching the disk, so the settings live in memory for the length of a
// test.
std::expected<void, FileError> noWrite(const QByteArray&, const QString&) {
    return {};
}

// Type Anywhere as the application wires it, on an X server of the test's own: the session's
// platform, the controller with its own instrument, and a receiving application in front. The
// user's keys come from xdotool.
struct X11TypeAnywhereTest : testing::Test {
    // Slow enough that xdotool's timing on a busy machine stays Morse.
    static constexpr double wpm = 6;

    void SetUp() override {
        if (server.display().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
        }
        // The hand's timing is the test's input: a dit the busy machine stretched into a dah
        // would key another letter.
        server.runAhead();
        test::SessionBus& bus = test::SessionBus::shared();
        ASSERT_FALSE(bus.accessibilityAddress().empty()) << "no accessibility bus";
        // The old values are kept for TearDown, because the environment belongs to the whole test
        // process and later tests read it too.
        saved = qgetenv("DISPLAY");
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DISPLAY", server.display());
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address()));
    }
    void TearDown() override {
        // The controller was built from the platform's parts, so it goes first, then the platform,
        // then the application they typed into. The held keys are asked for last, when all of
        // these have had their chance to let go.
        controller.reset();
        platform.reset();
        receiver.reset();
        qputenv("DISPLAY", saved);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        // TearDown runs after a skipped SetUp too, and then there is no server to ask.
        if (!server.display().isEmpty()) {
            EXPECT_EQ(server.heldKeys(), "") << "a key is left held";
        }
    }

    // The receiving application, in front with its field focused.
    void startReceiver(bool password) {
        receiver = std::make_unique<test::ChildProcess>();
        std::vector<std::string> arguments{"-platform", "xcb"};
        if (password) {
            arguments.emplace_back("--password");
        }
        // The child gets the server and the bus by name, the same ones that SetUp put into this
        // process's environment.
        ASSERT_TRUE(
            receiver->start(KESTRUNE_ANYWHERE_RECEIVER, arguments,
                            {{"DISPLAY", server.display().toStdString()},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"DBUS_SESSION_BUS_ADDRESS", test::SessionBus::shared().address()}}));
        // What is read is appended to output, since one read may end in the middle of a line. The
        // text after "ready" is then searched in the same string.
        ASSERT_TRUE(test::waitUntil([this] {
            output += receiver->read(0.01);
            return output.find("ready\n") != std::string::npos;
        })) << output;
    }

    void startTypeAnywhere() {
        platform = std::make_unique<AnywherePlatform>(sessionAnywherePlatform());
        ASSERT_FALSE(platform->unavailable) << platform->unavailable->toStdString();
        // The settings are in the store before the controller exists, so it has to come up
        // switched on by itself, as the last check here demands. The instrument's speed is the one
        // key() computes its timing from; if the two differed, dits and dahs could be misread.
        store.modify([](AppSettings& settings) {
            settings.anywhere.enabled = true;
            settings.instrument.timing = MorseTiming(wpm, wpm);
        });
        // The platform's parts are shared with the controller, while the store is passed as a
        // plain pointer and must outlive it.
        AnywhereController::Services services;
        services.settings = &store;
        services.sound = std::make_shared<RecordingSound>();
        services.engine = std::make_shared<InertEngine>();
        services.poster = platform->poster;
        services.tap = platform->tap;
        services.trust = platform->trust;
        services.pill = std::make_shared<PillMachine>(std::make_shared<test::RecordingPanel>(),
                                                      monotonicClock(), liveScheduler(&context));
        services.activity = std::make_shared<test::CountingActivity>();
        services.clock = monotonicClock();
        services.schedule = liveScheduler(&context);
        services.secureInput = platform->secureInput;
        services.focus = platform->focus;
        // Other tests on the machine may run the other edition, which would rightly hold Type
        // Anywhere back: what runs beside is not this test's subject.
        services.runningApps = [] { return QStringList(); };
        // The receiver is a child process with another id, so its window does not count as this
        // process's own.
        services.ownPID = getpid();
        services.makeInstrument = &ControllerAnywhereInstrument::make;
        controller = std::make_unique<AnywhereController>(std::move(services));
        ASSERT_EQ(controller->state(), AnywhereState::on);
    }

    // Keys Morse on Right Alt with xdotool: each letter's elements in dit units, a dit's gap
    // between elements and three between letters.
    void key(const std::vector<std::vector<int>>& letters) {
        // At 6 words per minute a dit lasts 1.2 / 6 = 0.2 seconds, and a dah of length 3 lasts
        // 0.6.
        const double unit = 1.2 / wpm;
        // Whatever the locale: xdotool reads a decimal point.
        const auto seconds = [](double value) {
            // QString::number writes the C locale's form whatever the user's locale is, so 0.2
            // becomes "0.2000".
            return QString::number(value, 'f', 4).toStdString();
        };
        const std::string dit = seconds(unit);
        std::vector<std::string> words;
        // All the letters go into a single xdotool command, so that starting a process never falls
        // between two elements and stretches a gap.
        for (const auto& letter : letters) {
            for (const int length : letter) {
                words.insert(words.end(), {"keydown", "Alt_R", "sleep", seconds(length * unit),
                                           "keyup", "Alt_R", "sleep", dit});
            }
            // The last element already left a gap of one dit, so two more make the three between
            // letters: 0.2 + 0.4 = 0.6 seconds.
            words.insert(words.end(), {"sleep", seconds(2 * unit)});
        }
        // Returns while xdotool is still keying, so the test must go on serving the event loop. A
        // second call replaces the process object, hence the wait for xdotoolDone() before keying
        // again.
        xdotool = std::make_unique<test::ChildProcess>();
        ASSERT_TRUE(
            xdotool->start("xdotool", words, {{"DISPLAY", server.display().toStdString()}}));
        xdotool->runAhead();
    }

    // Serves the event loop until the receiver shows `text`.
    bool shows(const std::string& text) {
        // The line end belongs to the match: without it "text:H" would also be found in "text:Hi".
        // The search covers all output so far, so a text shown earlier counts as well.
        return test::waitUntil([&] {
            output += receiver->read(0.005);
            return output.find("text:" + text + "\n") != std::string::npos;
        });
    }
    bool xdotoolDone() {
        // Each try waits just 5 milliseconds for the process, so the event loop gets its turn
        // between tries and the keys are handled as they arrive.
        return test::waitUntil([&] { return xdotool->finish(0.005).has_value(); });
    }

    // Members are destroyed from the last to the first, so the server outlasts everything that
    // connects to it, and context outlasts the store and the controller whose schedulers point to
    // it.
    test::OwnXServer server;
    QByteArray saved;
    QByteArray savedBus;
    QObject context;
    QTemporaryDir folder;
    SettingsStore store{folder.path(), liveScheduler(&context), &noWrite};
    std::unique_ptr<test::ChildProcess> receiver;
    std::unique_ptr<test::ChildProcess> xdotool;
    std::string output;
    std::unique_ptr<AnywherePlatform> platform;
    std::unique_ptr<AnywhereController> controller;
};

TEST_F(X11TypeAnywhereTest, KeyingHITypesItIntoTheApplicationInFrontAndTheErrorErasesALetter) {
    startReceiver(false);
    startTypeAnywhere();
    const std::optional<FocusTarget> focus = platform->focus->focused();
    ASSERT_TRUE(focus) << "the receiver's field is the focus";
    // H, I, then the error prosign (eight dits) in the same run. Letters are sentence-cased.
    key({{1, 1, 1, 1}, {1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}});
    ASSERT_TRUE(shows("Hi")) << output;
    // The field may already have shown "H" on the way to "Hi". Searching from this point on
    // accepts only an "H" that came after, which is the one the erasing leaves.
    const std::size_t typed = output.size();
    ASSERT_TRUE(xdotoolDone());
    ASSERT_TRUE(test::waitUntil([&] {
        output += receiver->read(0.005);
        return output.find("text:H\n", typed) != std::string::npos;
    })) << output;
    // First and last match at the same place mean that the line occurs once, as shows() has
    // already found one.
    EXPECT_EQ(output.find("text:Hi\n"), output.rfind("text:Hi\n")) << "nothing typed twice";
}

TEST_F(X11TypeAnywhereTest, APasswordFieldRefusesTheTyping) {
    startReceiver(true);
    startTypeAnywhere();
    key({{1, 1, 1, 1}, {1, 1}});
    // All six dits have been sent before anything is judged, so the absence of text is not merely
    // a matter of looking too early.
    ASSERT_TRUE(xdotoolDone());
    ASSERT_TRUE(test::waitUntil([this] { return controller->state() == AnywhereState::paused; }));
    // One more short read picks up lines still on their way. Not even a single letter may have
    // been printed.
    output += receiver->read(0.05);
    EXPECT_EQ(output.find("text:"), std::string::npos) << output;
}

TEST_F(X11TypeAnywhereTest, AStoppedApplicationHoldsNothingUpAndTakesLettersOnceItResumes) {
    startReceiver(false);
    startTypeAnywhere();
    // A stopped process keeps its window and its connection, but reads no events and answers no
    // questions until SIGCONT.
    receiver->kill(SIGSTOP);
    // That xdotool finishes and the ledger fills while the receiver is still stopped shows that
    // neither the tap nor the controller waits for it.
    key({{1}}); // E
    ASSERT_TRUE(xdotoolDone());
    // Typed while the application is stopped: its focus could not be read, its keys wait.
    ASSERT_TRUE(test::waitUntil([this] { return !controller->plan().ledger().isEmpty(); }));
    receiver->kill(SIGCONT);
    ASSERT_TRUE(shows("E")) << output;
    key({{3}}); // T
    // Either case of the second letter will do, as this test is about the letters arriving in
    // order and once, not about sentence case.
    ASSERT_TRUE(test::waitUntil([this] {
        output += receiver->read(0.005);
        return output.find("text:ET\n") != std::string::npos ||
               output.find("text:Et\n") != std::string::npos;
    })) << output;
    ASSERT_TRUE(xdotoolDone());
    EXPECT_EQ(output.find("text:E\n"), output.rfind("text:E\n")) << "nothing typed twice";
}

TEST_F(X11TypeAnywhereTest, OpeningTheSettingsTurnsTheAccessibilityBusOnForTheSession) {
    // Asks the bus itself and not the opener, so the effect is seen as another application would
    // see it. The property arrives wrapped in a variant, and an error reply without arguments
    // counts as off.
    const auto enabled = [] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        return !reply.arguments().isEmpty() &&
               reply.arguments().first().value<QDBusVariant>().variant().toBool();
    };
    // An empty environment names no desktop, and the request must work all the same.
    const SettingsOpener opener = X11Session::opener(QProcessEnvironment());
    opener.requestTrust();
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(opener.inputMonitoringAddress.isEmpty()) << "no such pane on Linux";
    struct Case {
        const char* desktop;
        const char* program;
    };
    // XDG_CURRENT_DESKTOP may be a list split by colons, as in "ubuntu:GNOME". Only the start of
    // the address is compared, which leaves the arguments after the program's name open.
    for (const Case& c :
         {Case{"GNOME", "gnome-control-center"}, Case{"ubuntu:GNOME", "gnome-control-center"},
          Case{"KDE", "systemsettings"}}) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktop));
        EXPECT_TRUE(X11Session::opener(environment)
                        .settingsAddress.startsWith(QString::fromLatin1(c.program)))
            << c.desktop;
    }
}

// Stands outside the fixture because it needs no X server: the two variables alone decide the
// outcome.
TEST(X11Session, AWaylandSessionNeedsX11) {
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("XDG_SESSION_TYPE", "wayland");
    const AnywherePlatform platform = sessionAnywherePlatform();
    // The variables go back before the first check, since a failing ASSERT leaves the function at
    // once and would pass the Wayland values on to later tests.
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("XDG_SESSION_TYPE", type);
    ASSERT_TRUE(platform.unavailable);
    EXPECT_EQ(*platform.unavailable, X11Session::waylandWording());
    EXPECT_TRUE(platform.unavailable->contains(QStringLiteral("X11 session")));
    // An unavailable platform still has its parts in place, so callers can use them without null
    // checks: trust says no, the tap declines to install, and the poster accepts one text and
    // reports 1.
    EXPECT_FALSE(platform.trust());
    EXPECT_EQ(platform.tap->install({}, {}, {}), TapStatus::notTrusted);
    EXPECT_EQ(platform.poster->post({TypedPost::makeText(QStringLiteral("A"))}), 1)
        << "the inert sink drops the text";
}

} // namespace
} // namespace kestrune
