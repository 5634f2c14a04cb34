#pragma once

#include "MorseApp/Instrument/EventTimeMap.h"
#include "MorseApp/Instrument/KeyEvent.h"
#include "MorseApp/Instrument/KeyRecorder.h"
#include "MorseApp/Instrument/KeyboardState.h"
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
// Main thread only; the hooks it installs hold it weakly.
class KeyInput final : public QObject {
    Q_OBJECT

public:
    // Without a keyboard state, the display server's own is asked.
    KeyInput(InstrumentController& controller, BindingStore store, KeyRecorder& recorder,
             std::shared_ptr<KeyboardState> keyboard = nullptr, QObject* parent = nullptr);
    ~KeyInput() override;

    // Type a key into the answer field, the compose field; tell Write that typing started.
    // Their results are not used.
    std::function<bool(const KeyEvent&)> onAnswerKey;
    std::function<bool(const KeyEvent&)> onComposeKey;
    std::function<bool(const KeyEvent&)> onComposeTyping;

    // Installs the application-wide event filter; a second call does nothing.
    void start();
    // Removes it. Releases nothing.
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
    // Whether the widget is a text view or a control, which takes the keys it has focus for.
    static bool isTextOrControl(const QWidget* widget);

    // The keys whose release is still due, by key code.
    const std::map<std::uint16_t, RoutedKey>& held() const { return m_held; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Observer;

    // Releases held keys the keyboard no longer holds; with `onlySeenDown`, only those it was
    // seen holding since they went down.
    void releaseMissed(bool onlySeenDown);
    void deliver(const RoutedKey& key, double at);
    bool isInstrumentKey(std::uint16_t keyCode) const;
    void bindingChanged(const KeyBinding& binding);

    KeyRouter m_router;
    QPointer<InstrumentController> m_controller;
    BindingStore m_store;
    QPointer<KeyRecorder> m_recorder;
    std::shared_ptr<KeyboardState> m_keyboard;
    bool m_monitoring = false;
    std::vector<Subscription> m_subscriptions;
    std::optional<KeyBinding> m_lastBinding;
    std::map<std::uint16_t, RoutedKey> m_held;
    std::set<std::uint16_t> m_seenDown;
    EventTimeMap m_times;
    std::unique_ptr<Observer> m_observer;
};

} // namespace kestrune
