#include "MorseApp/Instrument/Views/KeyInput.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Linux/X11KeyCodes.h"
#include "MorseApp/Instrument/Views/Linux/XInputKeyThread.h"
#include "MorseApp/Support/OnXcb.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/FakeTime.h"
#include "Support/KeyRouterPrinters.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Call = SoundCall::Kind;

// X11 keycodes of the keys the tests press.
constexpr quint32 x11Space = 65;
constexpr quint32 x11LeftAlt = 64;
constexpr quint32 x11RightAlt = 108;
constexpr quint32 x11LeftControl = 37;
constexpr quint32 x11RightControl = 105;
constexpr quint32 x11Backspace = 22;
constexpr quint32 x11A = 38;
constexpr quint32 x11Left = 113;

// A binding kept in memory that tells its subscribers of every value set.
struct MemoryBindingStore {
    KeyBinding value;
    std::vector<std::function<void(const KeyBinding&)>> receivers;
    int writes = 0;

    void set(const KeyBinding& binding) {
        value = binding;
        ++writes;
        for (const auto& receiver : receivers) {
            receiver(binding);
        }
    }

    BindingStore store() {
        BindingStore store;
        store.binding = [this] { return value; };
        store.setBinding = [this](const KeyBinding& binding) { set(binding); };
        store.subscribe = [this](std::function<void(const KeyBinding&)> receiver) {
            receiver(value);
            receivers.push_back(std::move(receiver));
            return Subscription([] {});
        };
        return store;
    }
};

struct FakeKeyboard final : KeyboardState {
    std::set<std::uint16_t> down;
    bool isDown(std::uint16_t keyCode) override { return down.contains(keyCode); }
};

// A plain focusable widget that records the keys that reach it.
class KeySpy final : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<std::string> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back("press " + std::to_string(event->nativeScanCode()) +
                       (event->isAutoRepeat() ? " repeat" : ""));
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        keys.push_back("release " + std::to_string(event->nativeScanCode()));
    }
};

// A key thread that runs until told it ended; the test keys with what it was given, as the
// thread would.
struct FakeKeyThreads {
    struct Thread final : KeyThread {
        explicit Thread(int& alive)
            : alive(alive) {
            ++alive;
        }
        ~Thread() override { --alive; }
        bool running() const override { return true; }
        pid_t threadId() const override { return 4242; }
        QString failure() const override { return {}; }
        int& alive;
    };
    std::optional<ThreadKeying> keying;
    std::function<void(const QString&)> ended;
    QWidget* window = nullptr;
    // The native window of each thread made, in order.
    std::vector<WId> natives;
    int alive = 0;

    KeyThreadFactory factory() {
        return [this](QWidget* w, ThreadKeying k, std::function<void(const QString&)> e) {
            window = w;
            natives.push_back(w->winId());
            keying.emplace(std::move(k));
            ended = std::move(e);
            return std::make_unique<Thread>(alive);
        };
    }
};

struct KeyInputTest : testing::Test {
    test::FakeClock time{1};
    test::FakeScheduler scheduler{time};
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())), sound,
        machine, time.clock(), scheduler.scheduler()};
    test::Heard heard;
    ListenerToken token = controller.subscribe(Surface::harness, heard.listener());
    MemoryBindingStore bindings;
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
    KeyRecorder recorder;
    FakeKeyThreads threads;
    KeyInput input;
    QWidget window;
    KeySpy* spy = new KeySpy(&window);
    QLineEdit* field = new QLineEdit(&window);

    // The answer and compose hooks come from `hooks`; none by default.
    explicit KeyInputTest(KeyInput::Services hooks = {})
        : input{controller, recorder, [&] {
                    hooks.bindings = bindings.store();
                    hooks.keyboard = keyboard;
                    if (!hooks.threads) {
                        hooks.threads = threads.factory();
                    }
                    if (!hooks.repeatsAsPresses) {
                        hooks.repeatsAsPresses = [] { return false; };
                    }
                    return std::move(hooks);
                }()} {}

    void SetUp() override {
        spy->setFocusPolicy(Qt::StrongFocus);
        window.show();
        spy->setFocus();
        input.start();
    }

    // Sends a key event to the window at `t` seconds (on the clock and in the event's time);
    // whether it was swallowed before any widget saw it.
    bool send(QEvent::Type type, quint32 scanCode, double t, const QString& text = {},
              bool repeat = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        scheduler.advanceTo(t);
        QKeyEvent event(type, Qt::Key_unknown, modifiers, scanCode, 0, 0, text, repeat);
        event.setTimestamp(static_cast<quint64>(t * 1000));
        const std::size_t seen = spy->keys.size();
        const QString fieldText = field->text();
        QCoreApplication::sendEvent(window.windowHandle(), &event);
        return spy->keys.size() == seen && field->text() == fieldText;
    }
    bool press(quint32 scanCode, double t, const QString& text = {}, bool repeat = false,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return send(QEvent::KeyPress, scanCode, t, text, repeat, modifiers);
    }
    bool release(quint32 scanCode, double t, bool repeat = false) {
        return send(QEvent::KeyRelease, scanCode, t, {}, repeat);
    }
    std::vector<Call> keyCalls() const {
        std::vector<Call> calls;
        for (const SoundCall& call : sound->calls()) {
            if (call.kind == Call::keyDown || call.kind == Call::keyUp) {
                calls.push_back(call.kind);
            }
        }
        return calls;
    }
    std::vector<std::string> handKeys() const {
        std::vector<std::string> keys;
        for (const std::string& line : heard.log) {
            if (line.starts_with("down") || line.starts_with("up")) {
                keys.push_back(line);
            }
        }
        return keys;
    }
};

TEST_F(KeyInputTest, SpaceKeysTheInstrumentAtTheEventsTimesAndIsSwallowed) {
    EXPECT_TRUE(press(x11Space, 1.5, " "));
    EXPECT_TRUE(release(x11Space, 1.75));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+0.2500"}));
    EXPECT_TRUE(input.held().empty());
    EXPECT_TRUE(spy->keys.empty());
}

TEST_F(KeyInputTest, AutoRepeatGivesOnePressEdge) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    // X11 repeats a held key as a release and a press at the same time, both marked.
    for (const double t : {2.0, 2.125, 2.25}) {
        EXPECT_TRUE(release(x11Space, t, true));
        EXPECT_TRUE(press(x11Space, t, " ", true));
    }
    EXPECT_TRUE(release(x11Space, 2.5));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+1.0000"}));
    EXPECT_TRUE(spy->keys.empty());
}

// Where the X server sends a held key's repeats as presses alone, Qt marks none of them: key
// input marks them, so the instrument takes one press edge, and a widget sees one press, then
// repeats, so that a button or a drawn control acts once. After its release a key is new.
struct KeyInputRepeatTest : KeyInputTest {
    KeyInputRepeatTest()
        : KeyInputTest([] {
            KeyInput::Services hooks;
            hooks.repeatsAsPresses = [] { return true; };
            return hooks;
        }()) {}

    // A press at `from` and the server's three unmarked repeats, then the release.
    void hold(quint32 scanCode, const QString& text, double from) {
        press(scanCode, from, text);
        for (const double t : {0.5, 0.625, 0.75}) {
            press(scanCode, from + t, text);
        }
        release(scanCode, from + 1.0);
    }
};

TEST_F(KeyInputRepeatTest, AHeldKeyIsOnePressAndItsRepeatsComeMarked) {
    hold(x11Space, QStringLiteral(" "), 1.5);
    hold(x11Space, QStringLiteral(" "), 3.0);
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp, Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+1.0000",
                                                    "down 3.0000", "up 3.0000+1.0000"}));
    EXPECT_TRUE(spy->keys.empty());

    hold(x11Left, {}, 5.0);
    hold(x11Left, {}, 6.5);
    const std::vector<std::string> once{"press 113", "press 113 repeat", "press 113 repeat",
                                        "press 113 repeat", "release 113"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(spy->keys, twice);
}

TEST_F(KeyInputTest, BareAltIsSwallowedOnlyWhenItKeys) {
    // Unbound, Alt goes on to the window (and so to its menus).
    EXPECT_FALSE(press(x11LeftAlt, 1.5));
    EXPECT_FALSE(release(x11LeftAlt, 1.75));
    EXPECT_TRUE(keyCalls().empty());

    bindings.set(KeyBinding{58, 58, 61});
    EXPECT_TRUE(press(x11LeftAlt, 2.0));
    EXPECT_TRUE(release(x11LeftAlt, 2.25));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 2.0000", "up 2.0000+0.2500"}));
    // The other Alt is not bound.
    EXPECT_FALSE(press(x11RightAlt, 3.0));
}

TEST_F(KeyInputTest, FocusMovingToAFieldMidPressStillReleasesTheInstrument) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    field->setFocus();
    EXPECT_TRUE(release(x11Space, 1.75));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    // Now the field has focus: Space types into it and keys nothing.
    EXPECT_FALSE(press(x11Space, 2.0, " "));
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(keyCalls().size(), 2u);
}

TEST_F(KeyInputTest, AMissedReleaseIsDeliveredOnTheFirstTickThatSeesTheKeyUp) {
    keyboard->down = {49};
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    scheduler.advanceTo(1.61); // ticks see the key held
    keyboard->down.clear();    // its release never arrives
    scheduler.advanceTo(1.7);
    EXPECT_TRUE(input.held().empty());
    ASSERT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    const std::vector<std::string> keys = handKeys();
    ASSERT_EQ(keys.size(), 2u);
    // Released at the first tick after the key went up.
    const std::string held = keys[1].substr(keys[1].find('+') + 1);
    double heldFor = 0;
    std::from_chars(held.data(), held.data() + held.size(), heldFor); // not through the locale
    const double upAt = 1.5 + heldFor;
    EXPECT_GT(upAt, 1.61);
    EXPECT_LE(upAt, 1.61 + InstrumentController::tickInterval);
}

TEST_F(KeyInputTest, AKeyUpBeforeAnyTickWaitsForReconciliation) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    scheduler.advanceTo(1.6); // the fake keyboard reports the key up from the start
    EXPECT_EQ(input.held().size(), 1u);
    time.set(1.8);
    input.reconcile();
    EXPECT_TRUE(input.held().empty());
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+0.3000"}));
}

TEST_F(KeyInputTest, AMenuReleasesTheInstrumentAndItsClosingDeliversTheRelease) {
    input.observe(&window);
    keyboard->down = {49};
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_EQ(input.held().size(), 1u); // the release verdict is still due
    keyboard->down.clear();
    menu.hide();
    EXPECT_TRUE(input.held().empty());
    EXPECT_EQ(keyCalls().size(), 2u);
}

TEST_F(KeyInputTest, ASecondPressDeliversTheLostReleaseFirst) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    ASSERT_TRUE(press(x11Space, 2.0, " "));
    ASSERT_TRUE(release(x11Space, 2.25));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp, Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+0.5000",
                                                    "down 2.0000", "up 2.0000+0.2500"}));
}

TEST_F(KeyInputTest, CommandOrControlSendsThePressOnButTheReleaseStillKeys) {
    EXPECT_FALSE(press(x11Space, 1.5, " ", false, Qt::ControlModifier));
    EXPECT_FALSE(press(x11Space, 1.6, " ", false, Qt::MetaModifier));
    EXPECT_TRUE(keyCalls().empty());
    // A release of a bound key reaches the instrument even without a press, and goes on to the
    // widget that took the press.
    EXPECT_FALSE(release(x11Space, 1.75));
    EXPECT_EQ(spy->keys, (std::vector<std::string>{"press 65", "press 65", "release 65"}));
    EXPECT_TRUE(keyCalls().empty());
}

// Every key the recorder takes keys once bound, on the main thread and on the key thread, the
// modifiers included: their presses carry their own modifier, which must not make them a chord.
TEST_F(KeyInputTest, EveryKeyTheRecorderTakesKeysWhenBoundOnEitherRoad) {
    struct Case {
        const char* name;
        quint32 x11;
        std::uint16_t code;
        Qt::KeyboardModifiers held; // the modifier the key itself holds
    };
    const std::vector<Case> cases = {
        {"Right Control", x11RightControl, 62, Qt::ControlModifier},
        {"Left Control", x11LeftControl, 59, Qt::ControlModifier},
        {"Right Super", 134, 54, Qt::MetaModifier},
        {"Left Super", 133, 55, Qt::MetaModifier},
        {"Left Shift", 50, 56, Qt::ShiftModifier},
        {"Right Alt", x11RightAlt, 61, Qt::AltModifier},
        {"Tab", 23, 48, Qt::NoModifier},
        {"F10", 76, 109, Qt::NoModifier},
        {"A", x11A, 0, Qt::NoModifier},
    };
    double t = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool menuModifier = (c.held & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
        recorder.start(KeyRecorder::Role::straight);
        EXPECT_TRUE(press(c.x11, t += 1));
        send(QEvent::KeyRelease, c.x11, t += 0.1, {}, false, c.held);
        ASSERT_EQ(bindings.value.straightKey, c.code);
        sound->clear();

        // X gives a modifier's press the state before it, its release the state with it.
        EXPECT_TRUE(press(c.x11, t += 1));
        EXPECT_TRUE(send(QEvent::KeyRelease, c.x11, t += 0.1, {}, false, c.held));
        EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp})) << "on the main thread";

        ASSERT_TRUE(input.keyOnThread(&window));
        EXPECT_TRUE(threads.keying->key(c.code, true, false, menuModifier, t += 1));
        EXPECT_TRUE(press(c.x11, t));
        EXPECT_TRUE(send(QEvent::KeyRelease, c.x11, t += 0.1, {}, false, c.held));
        EXPECT_TRUE(threads.keying->key(c.code, false, false, menuModifier, t));
        QCoreApplication::processEvents();
        EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp, Call::keyDown, Call::keyUp}))
            << "on the key thread";
        input.keyOnThread(nullptr);
        EXPECT_TRUE(input.held().empty());
        EXPECT_TRUE(spy->keys.empty());
    }
}

// A bound Control keys, and a key pressed while it is held is still a chord for the menus; the
// Control's release, after the chord, still ends its press. Left and Right Control as paddles
// key together (a squeeze).
TEST_F(KeyInputTest, ABoundControlKeysWhileChordsWithItStillGoToTheMenus) {
    constexpr quint32 x11K = 45;
    bindings.set(KeyBinding{62, 59, 62});
    for (const bool onThread : {false, true}) {
        SCOPED_TRACE(onThread ? "on the key thread" : "on the main thread");
        const double t = onThread ? 3 : 1;
        sound->clear();
        spy->keys.clear();
        if (onThread) {
            ASSERT_TRUE(input.keyOnThread(&window));
            EXPECT_TRUE(threads.keying->key(62, true, false, true, t));
            EXPECT_FALSE(threads.keying->key(40, true, false, true, t + 0.1));
            EXPECT_FALSE(threads.keying->key(40, false, false, true, t + 0.2));
        }
        EXPECT_TRUE(press(x11RightControl, t));
        EXPECT_FALSE(press(x11K, t + 0.1, QStringLiteral("\x0b"), false, Qt::ControlModifier));
        EXPECT_FALSE(send(QEvent::KeyRelease, x11K, t + 0.2, {}, false, Qt::ControlModifier));
        EXPECT_EQ(spy->keys, (std::vector<std::string>{"press 45", "release 45"}));
        EXPECT_TRUE(
            send(QEvent::KeyRelease, x11RightControl, t + 0.3, {}, false, Qt::ControlModifier));
        if (onThread) {
            EXPECT_TRUE(threads.keying->key(62, false, false, true, t + 0.3));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    }

    input.keyOnThread(nullptr);
    spy->keys.clear();
    controller.apply(
        InstrumentSettings(MorseTiming(18, 8), KeyingMode::makePaddles(IambicMode::a)));
    EXPECT_TRUE(press(x11LeftControl, 5.0));
    EXPECT_TRUE(press(x11RightControl, 5.05, {}, false, Qt::ControlModifier));
    const std::map<std::uint16_t, RoutedKey> squeezed{{59, RoutedKey::makeDit(false)},
                                                      {62, RoutedKey::makeDah(false)}};
    EXPECT_EQ(input.held(), squeezed);
    EXPECT_TRUE(send(QEvent::KeyRelease, x11LeftControl, 5.3, {}, false, Qt::ControlModifier));
    EXPECT_TRUE(send(QEvent::KeyRelease, x11RightControl, 5.35, {}, false, Qt::ControlModifier));
    EXPECT_TRUE(input.held().empty());
    EXPECT_TRUE(spy->keys.empty());
}

// Qt asks the focused widget whether it takes a key before a shortcut of the window may: a key
// the instrument takes is claimed, so that a bound F10 keys rather than opening the first menu.
TEST_F(KeyInputTest, AKeyTheInstrumentTakesIsClaimedFromTheWindowsShortcuts) {
    constexpr quint32 x11F10 = 76;
    const auto claimed = [&](quint32 x11, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                             bool repeat = false) {
        QKeyEvent event(QEvent::ShortcutOverride, Qt::Key_unknown, modifiers, x11, 0, 0, {},
                        repeat);
        event.ignore();
        QCoreApplication::sendEvent(spy, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(claimed(x11F10)) << "unbound, it stays the menu's";
    bindings.set(KeyBinding{109, 58, 61});
    EXPECT_TRUE(claimed(x11F10));
    EXPECT_FALSE(claimed(x11F10, Qt::ControlModifier)) << "a chord";
    EXPECT_FALSE(claimed(x11A));
    ASSERT_TRUE(press(x11F10, 1.5));
    EXPECT_TRUE(claimed(x11F10, Qt::NoModifier, true)) << "a repeat of the held key";
    ASSERT_TRUE(release(x11F10, 1.6));
    field->setFocus();
    EXPECT_FALSE(claimed(x11F10)) << "a text field has the focus";
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
}

// Space on a focused button: the press goes on to the button and so does its release, which
// clicks it; the instrument keys nothing. The same on the key thread's road, where the thread
// leaves a key alone that a control has the focus for.
TEST_F(KeyInputTest, SpaceOnAFocusedButtonClicksItAndKeysNothing) {
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    button->show();
    button->setFocus();
    const auto space = [&](QEvent::Type type, double t) {
        scheduler.advanceTo(t);
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, x11Space, 0, 0, QStringLiteral(" "));
        event.setTimestamp(static_cast<quint64>(t * 1000));
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    };

    space(QEvent::KeyPress, 1.5);
    EXPECT_TRUE(button->isDown());
    space(QEvent::KeyRelease, 1.6);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(clicks, 1);

    ASSERT_TRUE(input.keyOnThread(&window));
    EXPECT_FALSE(threads.keying->key(49, true, false, false, 2.0));
    space(QEvent::KeyPress, 2.0);
    EXPECT_FALSE(threads.keying->key(49, false, false, false, 2.1));
    space(QEvent::KeyRelease, 2.1);
    EXPECT_EQ(clicks, 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(keyCalls().empty());
    EXPECT_TRUE(handKeys().empty());
    EXPECT_TRUE(input.held().empty());

    // With the focus off the button Space keys again, and its release stays the instrument's.
    spy->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(threads.keying->key(49, true, false, false, 3.0));
    space(QEvent::KeyPress, 3.0);
    EXPECT_TRUE(threads.keying->key(49, false, false, false, 3.1));
    space(QEvent::KeyRelease, 3.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_TRUE(spy->keys.empty());
    EXPECT_EQ(clicks, 2);
}

TEST_F(KeyInputTest, FreePlayDeletesOnBackspaceSwallowsLettersAndPassesArrows) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    ASSERT_TRUE(release(x11Space, 1.6));
    scheduler.advanceTo(4);
    ASSERT_TRUE(controller.text().startsWith(QLatin1Char('E')));

    EXPECT_TRUE(press(x11Backspace, 4.5, QStringLiteral("\b")));
    EXPECT_FALSE(controller.text().contains(QLatin1Char('E')));
    EXPECT_TRUE(press(x11A, 5.0, QStringLiteral("a")));
    EXPECT_FALSE(press(x11Left, 5.5));
}

TEST_F(KeyInputTest, AnUnknownKeycodeGoesToTheWindowUntouched) {
    EXPECT_FALSE(press(0, 1.5, QStringLiteral("x")));
    EXPECT_FALSE(press(255, 1.6, QStringLiteral(" ")));
    EXPECT_TRUE(keyCalls().empty());
}

// With an answer hook and a compose typing hook, and no compose hook.
struct KeyInputTypingTest : KeyInputTest {
    std::vector<QString> typed;
    std::vector<QString> typing;

    KeyInputTypingTest()
        : KeyInputTest(hooks(this)) {}

    static KeyInput::Services hooks(KeyInputTypingTest* test) {
        KeyInput::Services hooks;
        hooks.answerKey = [test](const KeyEvent& event) {
            test->typed.push_back(event.characters);
            return true;
        };
        hooks.composeTyping = [test](const KeyEvent& event) {
            test->typing.push_back(event.characters);
            return true;
        };
        return hooks;
    }
};

TEST_F(KeyInputTypingTest, TheAnswerContextHandsTypingToItsHookAndTheReleaseToTheInstrument) {
    controller.route(InstrumentRouting{.keyContext = KeyContext::answer});
    EXPECT_TRUE(press(x11Space, 1.5, " "));
    EXPECT_TRUE(press(x11A, 1.6, "a"));
    EXPECT_FALSE(press(x11Left, 1.7));
    EXPECT_EQ(typed, (std::vector<QString>{" ", "a"}));
    EXPECT_TRUE(keyCalls().empty());
    // The bound key's release is routed to the instrument, which ignores a release it never
    // saw pressed.
    EXPECT_TRUE(release(x11Space, 1.8));
}

TEST_F(KeyInputTypingTest, ComposeTypingIsAnnouncedForKeysThatAreNotTheInstruments) {
    controller.route(InstrumentRouting{.keyContext = KeyContext::compose});
    EXPECT_TRUE(press(x11Space, 1.5, " ")); // keys the instrument
    EXPECT_TRUE(release(x11Space, 1.6));
    EXPECT_FALSE(press(x11A, 1.7, "a")); // no compose hook: it goes on
    EXPECT_EQ(typing, (std::vector<QString>{"a"}));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
}

TEST_F(KeyInputTest, StopLetsEverythingThrough) {
    input.stop();
    EXPECT_FALSE(press(x11Space, 1.5, " "));
    EXPECT_TRUE(keyCalls().empty());
    input.start();
    input.start();
    EXPECT_TRUE(press(x11Space, 2.0, " "));
}

TEST_F(KeyInputTest, OnlyADifferentBindingReleasesTheInstrument) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    bindings.set(KeyBinding{});
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown}));
    bindings.set(KeyBinding{50, 58, 61});
    bindings.set(KeyBinding{50, 58, 61});
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
}

TEST_F(KeyInputTest, RecordingRebindsThroughTheStore) {
    recorder.start(KeyRecorder::Role::dit);
    // Right Alt is the dah paddle: the paddles swap.
    EXPECT_TRUE(press(x11RightAlt, 1.5));
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(bindings.value, (KeyBinding{49, 61, 58}));
    EXPECT_FALSE(release(x11RightAlt, 1.6));
}

TEST_F(KeyInputTest, RecordingIgnoresCapsLockAndStopsOnEscapeOrReturn) {
    constexpr quint32 x11CapsLock = 66;
    constexpr quint32 x11Escape = 9;
    constexpr quint32 x11Return = 36;
    recorder.setRecording(KeyRecorder::Role::straight);
    EXPECT_TRUE(press(x11CapsLock, 1.5));
    EXPECT_TRUE(press(x11A, 1.6, "a", true)); // a repeat records nothing
    EXPECT_EQ(recorder.recording(), KeyRecorder::Role::straight);
    EXPECT_TRUE(press(x11Escape, 1.7));
    EXPECT_EQ(recorder.recording(), std::nullopt);

    recorder.setRecording(KeyRecorder::Role::straight);
    EXPECT_FALSE(press(x11Return, 1.8, "\r"));
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(bindings.writes, 0);
}

// The key thread keys the window's instrument keys; here they are only swallowed, so that no
// press is keyed twice and no widget sees one.
TEST_F(KeyInputTest, KeysOfTheThreadsWindowAreKeyedThereAndSwallowedHere) {
    ASSERT_TRUE(input.keyOnThread(&window));
    EXPECT_TRUE(input.keysOnThread());
    EXPECT_EQ(input.keyThreadId(), 4242);
    ASSERT_TRUE(threads.keying);

    // The thread sees the press first and keys it; the main thread swallows its copy.
    EXPECT_TRUE(threads.keying->key(49, true, false, false, 1.5));
    EXPECT_EQ(keyCalls(), std::vector{Call::keyDown}) << "sounded on the key thread, at once";
    EXPECT_TRUE(press(x11Space, 1.5, " "));
    EXPECT_TRUE(release(x11Space, 1.75));
    EXPECT_TRUE(threads.keying->key(49, false, false, false, 1.75));
    QCoreApplication::processEvents(); // the transitions' hop to the main thread
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_EQ(handKeys(), (std::vector<std::string>{"down 1.5000", "up 1.5000+0.2500"}));
    EXPECT_TRUE(input.held().empty());
    EXPECT_TRUE(spy->keys.empty());
}

TEST_F(KeyInputTest, AKeyPressedBeforeTheThreadRanIsReleasedHere) {
    ASSERT_TRUE(press(x11Space, 1.5, " "));
    ASSERT_TRUE(input.keyOnThread(&window));
    // The thread never saw the press, so it ignores the release; this side delivers it.
    EXPECT_FALSE(threads.keying->key(49, false, false, false, 1.75));
    EXPECT_TRUE(release(x11Space, 1.75));
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_TRUE(input.held().empty());
}

TEST_F(KeyInputTest, WhenTheThreadEndsByItselfKeysAreKeyedHereAgain) {
    ASSERT_TRUE(input.keyOnThread(&window));
    QString why;
    QObject::connect(&input, &KeyInput::keyThreadStopped,
                     [&why](const QString& text) { why = text; });
    threads.ended(QStringLiteral("the X connection closed"));
    EXPECT_EQ(why, QStringLiteral("the X connection closed"));
    EXPECT_FALSE(input.keysOnThread());
    EXPECT_TRUE(press(x11Space, 2.0, " "));
    EXPECT_EQ(keyCalls(), std::vector{Call::keyDown});
}

// Closing the window destroys its native window and showing it makes a new one, as a move to
// another screen may: the thread stops with the old one and a new one keys the new one.
TEST_F(KeyInputTest, TheThreadFollowsTheWindowToEachNewNativeWindow) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    const struct {
        const char* road;
        std::function<void()> away;
        std::function<void()> back;
    } roads[] = {
        {"closed and shown again", [&] { window.close(); }, [&] { window.show(); }},
        // As a move to a screen of another X screen does.
        {"its native window made again", [&] { window.windowHandle()->destroy(); },
         [&] { window.windowHandle()->setVisible(true); }},
    };
    ASSERT_TRUE(input.keyOnThread(&window));
    int started = 0;
    QObject::connect(&input, &KeyInput::keyThreadStarted, [&started] { ++started; });
    double t = 1.5;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const WId before = window.internalWinId();
        road.away();
        EXPECT_EQ(threads.alive, 0) << "a thread still reads the native window that went";
        EXPECT_FALSE(input.keysOnThread());
        road.back();
        ASSERT_TRUE(test::waitUntil([&] { return input.keysOnThread(); }));
        EXPECT_NE(window.internalWinId(), before);
        EXPECT_EQ(threads.natives.back(), window.internalWinId());
        EXPECT_EQ(threads.alive, 1);

        // The new thread keys; the main thread swallows its copy.
        EXPECT_TRUE(threads.keying->key(49, true, false, false, t));
        EXPECT_TRUE(press(x11Space, t, " "));
        EXPECT_TRUE(release(x11Space, t + 0.25));
        EXPECT_TRUE(threads.keying->key(49, false, false, false, t + 0.25));
        t += 1;
    }
    EXPECT_EQ(started, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp, Call::keyDown, Call::keyUp}));
    EXPECT_TRUE(spy->keys.empty());
}

// The same with the X server's own key thread: Space pressed on the window shown again keys.
struct KeyInputOnXTest : KeyInputTest {
    KeyInputOnXTest()
        : KeyInputTest([] {
            KeyInput::Services services;
            services.threads = XInputKeyThread::factory();
            return services;
        }()) {}

    // Gives `window` the X focus and presses and releases Space on the X server.
    static void spaceOn(xcb_window_t window) {
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x));
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        for (const std::uint8_t type :
             {std::uint8_t{XCB_KEY_PRESS}, std::uint8_t{XCB_KEY_RELEASE}}) {
            xcb_test_fake_input(x, type, x11Space, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        xcb_disconnect(x);
    }
};

TEST_F(KeyInputOnXTest, SpaceKeysInTheWindowClosedAndShownAgain) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    ASSERT_TRUE(input.keyOnThread(&window));
    window.close();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return input.keysOnThread(); })) << "no key thread";
    spaceOn(static_cast<xcb_window_t>(window.winId()));
    ASSERT_TRUE(test::waitUntil([&] { return keyCalls().size() >= 2; }))
        << "the keys of the window shown again went by";
    EXPECT_EQ(keyCalls(), (std::vector{Call::keyDown, Call::keyUp}));
    EXPECT_TRUE(spy->keys.empty()) << "keyed on the thread, swallowed here";
}

// The thread routes with the main thread's state, copied whenever any part of it changes.
TEST_F(KeyInputTest, TheThreadsSnapshotFollowsBindingModeContextFocusAndRecording) {
    ASSERT_TRUE(input.keyOnThread(&window));
    EXPECT_EQ(input.snapshot(), KeyingSnapshot{});
    bindings.set(KeyBinding{36, 58, 61});
    EXPECT_EQ(input.snapshot().binding, (KeyBinding{36, 58, 61}));
    controller.apply(
        InstrumentSettings(MorseTiming(18, 8), KeyingMode::makePaddles(IambicMode::b)));
    EXPECT_TRUE(input.snapshot().paddles);
    InstrumentRouting routing;
    routing.keyContext = KeyContext::answer;
    controller.route(routing);
    EXPECT_EQ(input.snapshot().context, KeyContext::answer);
    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(input.snapshot().textHasFocus);
    recorder.setRecording(KeyRecorder::Role::dit);
    EXPECT_TRUE(input.snapshot().recording);
}

TEST(KeyRebinding, FollowsTheRoleAndSwapsPaddles) {
    using Role = KeyRecorder::Role;
    struct Case {
        Role role;
        std::uint16_t code;
        KeyBinding expected;
    };
    const KeyBinding start{49, 58, 61};
    const std::vector<Case> cases{
        {Role::straight, 58, {58, 58, 61}}, // may equal a paddle
        {Role::dit, 61, {49, 61, 58}},      // took the dah key: dah gets the old dit
        {Role::dit, 0, {49, 0, 61}},        {Role::dah, 58, {49, 61, 58}},
        {Role::dah, 12, {49, 58, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyInput::rebound(start, c.role, c.code), c.expected) << c.code;
    }
}

TEST(KeyTyping, TellsPrintableTextFromFunctionKeys) {
    struct Case {
        QString text;
        bool typing;
        bool switches;
    };
    const std::vector<Case> cases{
        {"a", true, true},
        {" ", true, false},
        {"  ", true, true},
        {"", false, false},
        {"\b", false, false},
        {QString(QChar(0x7F)), false, false},
        {QString(QChar(0xF702)), false, false},
        {QStringLiteral("é"), true, true},
        {QString::fromUcs4(U"\U0001F600"), true, true},
    };
    for (const Case& c : cases) {
        KeyEvent event;
        event.charactersIgnoringModifiers = c.text;
        EXPECT_EQ(KeyInput::isTyping(event), c.typing) << c.text.toStdString();
        EXPECT_EQ(KeyInput::switchesToTyping(event), c.switches) << c.text.toStdString();
    }
}

TEST(X11KeyCodeTable, RoundTripsEveryEntryAndKnowsTheBoundKeys) {
    std::set<std::uint16_t> systems;
    std::set<std::uint8_t> keycodes;
    for (const auto& [system, x11] : X11KeyCodes::table) {
        EXPECT_TRUE(systems.insert(system).second) << "system code twice: " << system;
        EXPECT_TRUE(keycodes.insert(x11).second) << "keycode twice: " << int(x11);
        EXPECT_EQ(X11KeyCodes::x11KeyCode(system), x11);
        EXPECT_EQ(X11KeyCodes::systemKeyCode(x11), system);
    }
    const std::vector<std::pair<std::uint16_t, int>> known{
        {49, 65}, {58, 64}, {61, 108}, {55, 133}, {54, 134}, {57, 66},  {36, 36},
        {51, 22}, {53, 9},  {0, 38},   {122, 67}, {76, 104}, {123, 113}};
    for (const auto& [system, x11] : known) {
        EXPECT_EQ(X11KeyCodes::x11KeyCode(system), x11) << system;
    }
    EXPECT_EQ(X11KeyCodes::x11KeyCode(63), std::nullopt); // Fn has no X11 keycode
    EXPECT_EQ(X11KeyCodes::systemKeyCode(0), std::nullopt);
    EXPECT_EQ(X11KeyCodes::systemKeyCode(255), std::nullopt);
}

TEST(EventTimeMapping, FollowsTheSmallestLagAndRestartsOnAJump) {
    EventTimeMap map;
    // Server milliseconds 5000 seen at uptime 100.010: offset 95.010.
    EXPECT_DOUBLE_EQ(map.map(5000, 100.010), 100.010);
    // Later events that arrive with more lag keep the first offset.
    EXPECT_NEAR(map.map(5100, 100.130), 100.110, 1e-9);
    // One with less lag sharpens it.
    EXPECT_NEAR(map.map(5200, 100.205), 100.205, 1e-9);
    EXPECT_NEAR(map.map(5300, 100.400), 100.305, 1e-9);
    // The server's clock wrapped: the map starts over from this event.
    EXPECT_NEAR(map.map(10, 101.0), 101.0, 1e-9);
    EXPECT_NEAR(map.map(60, 101.07), 101.05, 1e-9);
}

} // namespace
} // namespace kestrune
