#pragma once

#include "MorseApp/Instrument/EventTimeMap.h"
#include "MorseApp/Instrument/Views/KeyEvent.h"
#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseApp/Instrument/KeyboardState.h"
#include "MorseApp/Instrument/Views/KeyThread.h"
#include "MorseCore/KeyBinding.h"
#include "MorseCore/KeyRouter.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <sys/types.h>

class QKeyEvent;
class QWidget;

namespace kestrune {

class InstrumentController;

// Where the key binding lives: read it, write a new one, and hear of every change (the current
// binding at once, then each one set later).
struct BindingStore {
    std::function<KeyBinding()> binding;
    std::function<void(const KeyBinding&)> setBinding;
    std::function<Subscription(std::function<void(const KeyBinding&)>)> subscribe;
};

// The monitor of key events in the application's own windows: it asks the router what each
// one means, hands the instrument its key edges with the events' times, lets everything else
// through, and makes sure that a held key never stays stuck when its release is missed.
//
// The main window's instrument keys are keyed on a key thread of their own, which sees them
// whatever the main thread is busy with (keyOnThread): the monitor then swallows those events
// here without keying, and keeps the thread's copy of what a key means (KeyingSnapshot) up to
// date. A key pressed before the thread ran is released here, and the other way round.
// Main thread only; the hooks it installs hold it weakly.
class KeyInput final : public QObject {
    Q_OBJECT

public:
    // What the monitor asks of the rest of the application.
    struct Services {
        BindingStore bindings;
        // Key state; none asks the display server.
        std::shared_ptr<KeyboardState> keyboard;
        // Makes the key thread; none makes the X server's (XInput 2) where the application runs
        // on X11.
        KeyThreadFactory threads;
        // Has the display server send a held key's repeats as presses alone, and says whether
        // it will; none asks the X server (X11KeyEvents::detectRepeats).
        std::function<bool()> repeatsAsPresses;
        // Type a key into the answer field, the compose field; tell Write that typing started.
        // Their results are not used. Without the answer or compose one, such a key goes on to
        // the window.
        std::function<bool(const KeyEvent&)> answerKey;
        std::function<bool(const KeyEvent&)> composeKey;
        std::function<bool(const KeyEvent&)> composeTyping;
    };

    KeyInput(InstrumentController& controller, KeyRecorder& recorder, Services services,
             QObject* parent = nullptr);
    ~KeyInput() override;

    // Keys `window`'s instrument keys on a key thread; a second call moves it to that window.
    // Without a key thread the keys are keyed here, as before. False when none could be made.
    // The thread follows the window's native window: closing the window destroys it and showing
    // it again makes a new one (so may a move to another screen); the thread stops with the old
    // one and a new thread starts on the new one.
    bool keyOnThread(QWidget* window);
    // The key thread runs and keys the window's keys.
    bool keysOnThread() const;
    // The key thread's id, for its priority; none without a thread.
    std::optional<pid_t> keyThreadId() const;
    // What the key thread routes with now.
    KeyingSnapshot snapshot() const { return KeyingSnapshot::unpack(m_snapshot->load()); }

    // Installs the application-wide event filter, and has the X server send a held key's
    // repeats as presses alone, which the filter marks as repeats for every widget: a held key
    // acts once. A second call does nothing.
    void start();
    // Removes it and stops the key thread, which lets go of the keys it pressed.
    void stop();
    bool monitoring() const { return m_monitoring; }

    // Releases the instrument when the application goes inactive, a menu opens or `window`
    // closes; reconciles when the application becomes active again or a menu closes.
    void observe(QWidget* window);

    // The event back when it goes on; none when it was swallowed.
    std::optional<KeyEvent> handle(const KeyEvent& event);

    // Delivers the release of every held key the keyboard reports up.
    void reconcile();
    // Run on each instrument tick with the lever down: a held key seen down once and now up
    // is released.
    void reconcileSeenDown();

    // The binding after recording `keyCode` for `role`; a paddle taking the other's key swaps.
    static KeyBinding rebound(const KeyBinding& binding, KeyRecorder::Role role,
                              std::uint16_t keyCode);
    // Printable text, not the platform's function-key characters.
    static bool isTyping(const KeyEvent& event);
    // Typing that is not a single space.
    static bool switchesToTyping(const KeyEvent& event);

    // The keys whose release is still due, by key code.
    const std::map<std::uint16_t, RoutedKey>& held() const { return m_held; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A key thread runs now, a new one each time the window's native window is made again
    // (see keyThreadId()).
    void keyThreadStarted();
    // The key thread could not start or ended by itself (the X connection closed); keys are
    // keyed here again.
    void keyThreadStopped(const QString& why);

private:
    class Observer;
    class NativeWindowWatch;

    // Claims the press of a key the instrument takes before a shortcut of the window does (a
    // bound F10 would also open the first menu, whose opening lets go of the hand): Qt then
    // delivers it as a key press.
    bool takesFromShortcuts(QObject* watched, QKeyEvent& event);
    // What a key press of `window` means now.
    RoutedKey routePress(const KeyEvent& event, const QWidget* window) const;
    // Releases held keys the keyboard no longer holds; with `onlySeenDown`, only those it was
    // seen holding since they went down.
    void releaseMissed(bool onlySeenDown);
    void deliver(const RoutedKey& key, double at);
    // Where a key that keys nothing goes: typed through a hook, dropped, or on to the window.
    std::optional<KeyEvent> goOn(const KeyEvent& event, bool textHasFocus, KeyContext context);
    bool isInstrumentKey(std::uint16_t keyCode) const;
    void bindingChanged(const KeyBinding& binding);
    // Follows which keys are down; true for a press of a key already down that Qt left
    // unmarked.
    bool unmarkedRepeat(const QKeyEvent& event);
    // Writes what a key means now for the key thread.
    void publishSnapshot();
    void stopThread();
    // The thread's window lost its native window or has a new one.
    void nativeWindowChanged();
    // The key thread keys the keys of this window.
    bool threadKeys(const QWidget* window) const;

    KeyRouter m_router;
    QPointer<InstrumentController> m_controller;
    BindingStore m_store;
    std::function<bool(const KeyEvent&)> m_answerKey;
    std::function<bool(const KeyEvent&)> m_composeKey;
    std::function<bool(const KeyEvent&)> m_composeTyping;
    QPointer<KeyRecorder> m_recorder;
    std::shared_ptr<KeyboardState> m_keyboard;
    bool m_monitoring = false;
    std::vector<Subscription> m_subscriptions;
    std::optional<KeyBinding> m_lastBinding;
    std::map<std::uint16_t, RoutedKey> m_held;
    std::set<std::uint16_t> m_seenDown;
    // Held keys the key thread keyed: their releases are swallowed here, never delivered.
    std::set<std::uint16_t> m_heldOnThread;
    // Instrument keys whose press went on to a widget: their release goes there too.
    std::set<std::uint16_t> m_passedOn;
    KeyThreadFactory m_threads;
    std::function<bool()> m_repeatsAsPresses;
    // Where the server sends repeats as presses alone (which Qt leaves unmarked), the X
    // keycodes held down in our windows, to tell a repeated press from a new one.
    bool m_followsDown = false;
    std::set<quint32> m_down;
    std::unique_ptr<KeyThread> m_thread;
    std::uint64_t m_threadGeneration = 0; // tells an ended thread's word from a newer one's
    QPointer<QWidget> m_threadWindow;
    // The platform keys the window on a thread: one starts again on each native window the
    // window is given.
    bool m_followsWindow = false;
    std::unique_ptr<NativeWindowWatch> m_nativeWindowWatch;
    // The window's focus widget moving, active or not: Qt delivers the keys to it either way.
    QMetaObject::Connection m_windowFocus;
    SharedKeyingSnapshot m_snapshot = std::make_shared<std::atomic<std::uint64_t>>();
    EventTimeMap m_times;
    std::unique_ptr<Observer> m_observer;
};

} // namespace kestrune
