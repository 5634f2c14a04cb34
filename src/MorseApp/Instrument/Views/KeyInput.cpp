#include "MorseApp/Instrument/Views/KeyInput.h"

#include "MorseWidgets/ControlFocus.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseApp/Instrument/Views/Linux/X11KeyEvents.h"
#include "MorseApp/Instrument/Linux/X11KeyboardState.h"
#include "MorseApp/Instrument/Views/Linux/XInputKeyThread.h"
#include "MorseCore/MainQueue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>
#include <QWindow>

#include <utility>

namespace kestrune {

namespace {

QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return widget;
        }
    }
    return nullptr;
}

bool isFunctionKeyCharacter(char32_t scalar) {
    return scalar >= 0xF700 && scalar <= 0xF8FF;
}

} // namespace

// Follows the application's activity, its menus and the observed window's closing.
class KeyInput::Observer final : public QObject {
public:
    Observer(KeyInput& input, QWidget* window)
        : m_input(&input)
        , m_window(window) {
        m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { stateChanged(state); });
        // On the application: a menu, a widget's own context menu too, tells only itself it shows.
        qApp->installEventFilter(this);
    }
    ~Observer() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close) {
            return false;
        }
        if (!m_input) {
            return false;
        }
        if (type == QEvent::Close) {
            if (m_window && watched == m_window) {
                m_input->m_controller->releaseAll();
            }
        } else if (qobject_cast<QMenu*>(watched)) {
            if (type == QEvent::Show) {
                m_input->m_controller->releaseAll();
            } else {
                m_input->reconcile();
            }
        }
        return false;
    }

private:
    void stateChanged(Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == m_active || !m_input || !m_input->m_controller) {
            m_active = active;
            return;
        }
        m_active = active;
        if (active) {
            m_input->reconcile();
        } else {
            m_input->m_controller->releaseAll();
        }
    }

    QPointer<KeyInput> m_input;
    QPointer<QWidget> m_window;
    bool m_active = false;
};

// Hears the key thread's window lose its native window or get a new one.
class KeyInput::NativeWindowWatch final : public QObject {
public:
    NativeWindowWatch(KeyInput& input, QWidget& window)
        : m_input(&input)
        , m_window(&window) {
        window.installEventFilter(this);
    }
    ~NativeWindowWatch() override {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && watched == m_window && m_input) {
            m_input->nativeWindowChanged();
        }
        return false;
    }

private:
    QPointer<KeyInput> m_input;
    QPointer<QWidget> m_window;
};

KeyInput::KeyInput(InstrumentController& controller, KeyRecorder& recorder, Services services,
                   QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_store(std::move(services.bindings))
    , m_answerKey(std::move(services.answerKey))
    , m_composeKey(std::move(services.composeKey))
    , m_composeTyping(std::move(services.composeTyping))
    , m_recorder(&recorder)
    , m_keyboard(services.keyboard ? std::move(services.keyboard)
                                   : std::make_shared<X11KeyboardState>())
    , m_threads(services.threads ? std::move(services.threads) : XInputKeyThread::factory())
    , m_repeatsAsPresses(services.repeatsAsPresses ? std::move(services.repeatsAsPresses)
                                                   : &X11KeyEvents::detectRepeats) {
    const QPointer<KeyInput> self(this);
    connect(&recorder, &KeyRecorder::starting, this, [this] {
        if (m_controller) {
            m_controller->releaseAll();
        }
    });
    connect(&controller, &InstrumentController::leverHeld, this, &KeyInput::reconcileSeenDown);
    connect(&recorder, &KeyRecorder::recorded, this,
            [this](KeyRecorder::Role role, std::uint16_t keyCode) {
                if (m_store.binding && m_store.setBinding) {
                    m_store.setBinding(rebound(m_store.binding(), role, keyCode));
                }
            });
    if (m_store.subscribe) {
        m_subscriptions.push_back(m_store.subscribe([self](const KeyBinding& binding) {
            if (self) {
                self->bindingChanged(binding);
            }
        }));
    }
    // What a key means, for the key thread, whenever any part of it changes.
    m_subscriptions.push_back(controller.keying().subscribe([self](const InstrumentKeying&) {
        if (self) {
            self->publishSnapshot();
        }
    }));
    connect(&recorder, &KeyRecorder::recordingChanged, this, &KeyInput::publishSnapshot);
    if (qApp) {
        connect(qApp, &QApplication::focusChanged, this, &KeyInput::publishSnapshot);
    }
    publishSnapshot();
}

KeyInput::~KeyInput() {
    stop();
}

bool KeyInput::keyOnThread(QWidget* window) {
    stopThread();
    m_followsWindow = false;
    if (!window || !m_controller || !m_threads) {
        return false;
    }
    m_threadWindow = window;
    m_nativeWindowWatch = std::make_unique<NativeWindowWatch>(*this, *window);
    publishSnapshot();
    ThreadKeying::Targets targets;
    targets.straight = [tap = m_controller->tapKeys()](bool down, double at) {
        if (const auto keyer = tap.lock()) {
            keyer->key(down, at);
        }
    };
    targets.levers = m_controller->paddleLevers();
    targets.pressed = [controller = m_controller] {
        MainQueue::post([controller] {
            if (controller) {
                controller->leverPressed();
            }
        });
    };
    const QPointer<KeyInput> self(this);
    const std::uint64_t generation = ++m_threadGeneration;
    m_thread = m_threads(window, ThreadKeying(m_snapshot, std::move(targets)),
                         [self, generation](const QString& why) {
                             // The thread let go of its keys as it ended.
                             if (self && self->m_threadGeneration == generation) {
                                 self->stopThread();
                                 self->m_followsWindow = false;
                                 emit self->keyThreadStopped(why);
                             }
                         });
    // A platform with key threads tries again on the window's next native window.
    m_followsWindow = m_thread != nullptr;
    if (m_thread && !m_thread->running()) {
        const QString why = m_thread->failure();
        m_thread.reset();
        emit keyThreadStopped(why);
    }
    // Qt delivers the keys to the window's focus widget whether or not it counts the window
    // active (with no window manager the X focus may be the root's, the keys following the
    // pointer), and the application's focus follows only an active window's: the thread
    // follows the window's own.
    disconnect(m_windowFocus);
    if (const QWindow* handle = window->windowHandle()) {
        m_windowFocus =
            connect(handle, &QWindow::focusObjectChanged, this, &KeyInput::publishSnapshot);
    }
    if (m_thread) {
        emit keyThreadStarted();
    }
    return m_thread != nullptr;
}

void KeyInput::nativeWindowChanged() {
    if (!m_followsWindow || !m_threadWindow) {
        return;
    }
    // The thread reads the keys of a native window that is going or gone: it stops, letting go
    // of what it pressed, and a word of the old thread's is dropped from now on.
    stopThread();
    const std::uint64_t generation = ++m_threadGeneration;
    if (m_threadWindow->internalWinId() == 0) {
        qCDebug(keyingLog, "key thread: stops with the window's native window");
        return;
    }
    // The new native window is being made: the thread starts on it once that is done.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (m_threadGeneration != generation || !m_followsWindow || !m_threadWindow ||
                m_threadWindow->internalWinId() == 0) {
                return;
            }
            qCDebug(keyingLog, "key thread: follows the window to its new native window");
            keyOnThread(m_threadWindow);
        },
        Qt::QueuedConnection);
}

bool KeyInput::keysOnThread() const {
    return m_thread && m_thread->running() && m_threadWindow;
}

std::optional<pid_t> KeyInput::keyThreadId() const {
    if (!m_thread) {
        return std::nullopt;
    }
    return m_thread->threadId();
}

bool KeyInput::threadKeys(const QWidget* window) const {
    return window && window == m_threadWindow.data() && keysOnThread();
}

void KeyInput::stopThread() {
    // The thread lets go of what it pressed as it stops.
    m_thread.reset();
    m_heldOnThread.clear();
}

void KeyInput::publishSnapshot() {
    KeyingSnapshot snapshot;
    snapshot.binding = m_store.binding ? m_store.binding() : KeyBinding{};
    if (m_controller) {
        snapshot.paddles = m_controller->settings().keying.isPaddles();
        snapshot.context = m_controller->routing().keyContext;
    }
    const QWidget* focus = m_threadWindow ? m_threadWindow->focusWidget() : nullptr;
    snapshot.textHasFocus = ControlFocus::isControl(focus);
    snapshot.composeTextHasFocus = ControlFocus::isKeyedText(focus);
    snapshot.recording = m_recorder && m_recorder->recording().has_value();
    const bool wasControl = KeyingSnapshot::unpack(m_snapshot->load()).textHasFocus;
    m_snapshot->store(snapshot.pack());
    if (m_threadWindow && snapshot.textHasFocus != wasControl) {
        qCDebug(keyingLog, "bound keys: to %s",
                snapshot.textHasFocus ? "a control" : "the instrument");
    }
}

void KeyInput::bindingChanged(const KeyBinding& binding) {
    // The first value is the binding in force; only later, different ones release.
    const bool changed = m_lastBinding && *m_lastBinding != binding;
    m_lastBinding = binding;
    publishSnapshot();
    if (changed && m_controller) {
        m_controller->releaseAll();
    }
}

void KeyInput::start() {
    if (m_monitoring) {
        return;
    }
    m_followsDown = m_repeatsAsPresses();
    if (!m_followsDown) {
        qCDebug(keyingLog, "a held key's repeats come as releases and presses");
    }
    // A key held as the focus goes elsewhere has its release sent there.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { m_down.clear(); });
    // On the application: the keys of every window, one made later included, before any widget.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void KeyInput::stop() {
    stopThread();
    m_followsWindow = false;
    if (!m_monitoring) {
        return;
    }
    qApp->removeEventFilter(this);
    disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this, nullptr);
    m_down.clear();
    m_monitoring = false;
}

void KeyInput::observe(QWidget* window) {
    m_observer = std::make_unique<Observer>(*this, window);
}

bool KeyInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        return takesFromShortcuts(watched, static_cast<QKeyEvent&>(*event));
    }
    // Where the keys follow the pointer (no window has the focus), a pointer gone elsewhere
    // takes the releases of the keys held here with it.
    if (type == QEvent::Leave && watched->isWindowType() && !QGuiApplication::focusWindow()) {
        m_down.clear();
        return false;
    }
    // Key events reach the window first and then its focus widget and that widget's parents:
    // taking them at the window sees each once, before any widget.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()) {
        return false;
    }
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    if (unmarkedRepeat(keyEvent)) {
        // The widgets get the repeat marked, so that no button, drawn control or Return acts on
        // it again.
        QKeyEvent repeat(type, keyEvent.key(), keyEvent.modifiers(), keyEvent.nativeScanCode(),
                         keyEvent.nativeVirtualKey(), keyEvent.nativeModifiers(), keyEvent.text(),
                         true, static_cast<quint16>(keyEvent.count()), keyEvent.device());
        repeat.setTimestamp(keyEvent.timestamp());
        QCoreApplication::sendEvent(watched, &repeat);
        event->setAccepted(repeat.isAccepted());
        return true;
    }
    if (!m_controller) {
        return false;
    }
    QWidget* window = widgetOf(static_cast<QWindow*>(watched));
    // A menu tracks its own keys; the instrument was released when it opened.
    if (window && window->windowType() == Qt::Popup) {
        return false;
    }
    const double at = m_times.map(keyEvent.timestamp(), m_controller->clock()());
    const std::optional<KeyEvent> translated = X11KeyEvents::translate(keyEvent, at, window);
    if (!translated) {
        return false;
    }
    // X11 repeats a held key as a release and a press; the release is no edge.
    if (translated->isRepeat && translated->kind != KeyEvent::Kind::keyDown) {
        return m_held.contains(translated->keyCode) || m_heldOnThread.contains(translated->keyCode);
    }
    return !handle(*translated);
}

bool KeyInput::takesFromShortcuts(QObject* watched, QKeyEvent& event) {
    if (!m_controller || (m_recorder && m_recorder->recording())) {
        return false;
    }
    // Asked of the focus widget, or of the window where none has the focus.
    QWidget* window = nullptr;
    if (watched->isWidgetType()) {
        window = static_cast<QWidget*>(watched)->window();
    } else if (watched->isWindowType()) {
        window = widgetOf(static_cast<QWindow*>(watched));
    }
    if (window && window->windowType() == Qt::Popup) {
        return false;
    }
    const QKeyEvent press(QEvent::KeyPress, event.key(), event.modifiers(), event.nativeScanCode(),
                          event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                          event.isAutoRepeat());
    const std::optional<KeyEvent> key = X11KeyEvents::translate(press, 0, window);
    if (!key || key->kind != KeyEvent::Kind::keyDown) {
        return false;
    }
    // A held key's repeats are swallowed here; a chord stays the menus'.
    bool taken = m_held.contains(key->keyCode) || m_heldOnThread.contains(key->keyCode);
    if (!taken && (key->flags & (KeyEvent::commandFlag | KeyEvent::controlFlag)) == 0) {
        const RoutedKey verdict = routePress(*key, window);
        taken = verdict.isEdge() || verdict.kind == RoutedKey::Kind::consume;
    }
    if (taken) {
        event.accept();
    }
    return taken;
}

RoutedKey KeyInput::routePress(const KeyEvent& event, const QWidget* window) const {
    const QWidget* focus = window ? window->focusWidget() : nullptr;
    const KeyBinding binding = m_store.binding ? m_store.binding() : KeyBinding{};
    return m_router.route(event.keyCode, true, event.isRepeat, std::nullopt,
                          ControlFocus::isControl(focus), ControlFocus::isKeyedText(focus),
                          m_controller->settings().keying, binding,
                          m_controller->routing().keyContext);
}

bool KeyInput::unmarkedRepeat(const QKeyEvent& event) {
    const quint32 scanCode = event.nativeScanCode();
    // A key event made by a program has no keycode to follow.
    if (!m_followsDown || scanCode == 0) {
        return false;
    }
    if (event.type() == QEvent::KeyRelease) {
        if (!event.isAutoRepeat()) {
            m_down.erase(scanCode);
        }
        return false;
    }
    // A press of a key already down is the server's repeat, which Qt marks only when it came
    // after a release.
    return !m_down.insert(scanCode).second && !event.isAutoRepeat();
}

std::optional<KeyEvent> KeyInput::handle(const KeyEvent& event) {
    if (m_recorder && m_recorder->handle(event)) {
        return std::nullopt;
    }
    if (!m_controller) {
        return event;
    }
    const std::uint16_t code = event.keyCode;
    std::optional<bool> modifierEdge;
    bool release = event.kind == KeyEvent::Kind::keyUp;
    if (event.kind == KeyEvent::Kind::flagsChanged) {
        modifierEdge = KeyRouter::modifierDown(code, event.flags);
        if (!modifierEdge) {
            return event;
        }
        release = !*modifierEdge;
    }

    // The key thread keyed this key's press, and keys its release too.
    if (m_heldOnThread.contains(code)) {
        if (release) {
            m_heldOnThread.erase(code);
        }
        return std::nullopt;
    }
    if (release) {
        if (const auto found = m_held.find(code); found != m_held.end()) {
            const RoutedKey verdict = found->second;
            m_held.erase(found);
            m_seenDown.erase(code);
            deliver(verdict, event.timestamp);
            return std::nullopt;
        }
    } else if (const auto found = m_held.find(code); found != m_held.end()) {
        // A modifier press for a key already held is a repeat too: one press edge per hold.
        if (event.isRepeat || event.kind == KeyEvent::Kind::flagsChanged) {
            return std::nullopt;
        }
        // The release was missed: deliver it before this press.
        const RoutedKey verdict = found->second;
        m_held.erase(found);
        m_seenDown.erase(code);
        deliver(verdict, event.timestamp);
    }

    const bool isPress = event.kind == KeyEvent::Kind::keyDown;
    if (isPress && (event.flags & (KeyEvent::commandFlag | KeyEvent::controlFlag)) != 0) {
        if (isInstrumentKey(code)) {
            m_passedOn.insert(code);
        }
        return event;
    }

    QWidget* window = event.window ? event.window.data() : QApplication::activeWindow();
    const QWidget* focus = window ? window->focusWidget() : nullptr;
    const bool textHasFocus = ControlFocus::isControl(focus);
    const bool composeTextHasFocus = ControlFocus::isKeyedText(focus);
    const KeyContext context = m_controller->routing().keyContext;
    const KeyBinding binding = m_store.binding ? m_store.binding() : KeyBinding{};
    const RoutedKey verdict =
        m_router.route(code, isPress, isPress && event.isRepeat, modifierEdge, textHasFocus,
                       composeTextHasFocus, m_controller->settings().keying, binding, context);

    if (verdict.isEdge()) {
        if (verdict.down && threadKeys(window)) {
            qCDebug(keyingLog, "key %d down: keyed on the key thread", code);
            m_heldOnThread.insert(code);
            return std::nullopt;
        }
        if (verdict.down) {
            RoutedKey due = verdict;
            due.down = false;
            m_held[code] = due;
            m_passedOn.erase(code);
            deliver(verdict, event.timestamp);
            return std::nullopt;
        }
        // The instrument hears every release of a bound key and ignores one it never saw
        // pressed; one whose press went on to a widget goes there too (a button clicks on it).
        deliver(verdict, event.timestamp);
        if (m_passedOn.erase(code) > 0) {
            return event;
        }
        return std::nullopt;
    }
    if (verdict.kind == RoutedKey::Kind::consume) {
        return std::nullopt;
    }
    std::optional<KeyEvent> onward = goOn(event, textHasFocus, context);
    if (onward && !release && isInstrumentKey(code)) {
        m_passedOn.insert(code);
    }
    return onward;
}

std::optional<KeyEvent> KeyInput::goOn(const KeyEvent& event, bool textHasFocus,
                                       KeyContext context) {
    const std::uint16_t code = event.keyCode;
    const bool isPress = event.kind == KeyEvent::Kind::keyDown;

    if (context == KeyContext::compose && isPress && !isInstrumentKey(code) &&
        switchesToTyping(event) && m_composeTyping) {
        m_composeTyping(event);
    }
    if (!isPress || textHasFocus) {
        return event;
    }
    const bool deleteKey = code == KeyEvent::deleteKey;
    switch (context) {
    case KeyContext::answer:
    case KeyContext::compose: {
        const auto& hook = context == KeyContext::compose ? m_composeKey : m_answerKey;
        if ((deleteKey || isTyping(event)) && hook) {
            hook(event);
            return std::nullopt;
        }
        return event;
    }
    case KeyContext::instrument:
        if (deleteKey) {
            m_controller->deleteLastLetter();
            return std::nullopt;
        }
        // Printable keys do nothing in free play.
        if (isTyping(event)) {
            return std::nullopt;
        }
        return event;
    }
    return event;
}

void KeyInput::reconcile() {
    releaseMissed(false);
}

void KeyInput::reconcileSeenDown() {
    releaseMissed(true);
}

void KeyInput::releaseMissed(bool onlySeenDown) {
    if (!m_controller) {
        return;
    }
    std::vector<std::uint16_t> codes;
    for (const auto& entry : m_held) {
        codes.push_back(entry.first);
    }
    for (const std::uint16_t code : codes) {
        const auto found = m_held.find(code);
        if (found == m_held.end()) {
            continue;
        }
        if (m_keyboard->isDown(code)) {
            if (onlySeenDown) {
                m_seenDown.insert(code);
            }
            continue;
        }
        if (onlySeenDown && !m_seenDown.contains(code)) {
            continue;
        }
        const RoutedKey verdict = found->second;
        m_held.erase(found);
        m_seenDown.erase(code);
        deliver(verdict, m_controller->clock()());
    }
}

void KeyInput::deliver(const RoutedKey& key, double at) {
    if (m_controller) {
        m_controller->key(key, at);
    }
}

bool KeyInput::isInstrumentKey(std::uint16_t keyCode) const {
    const KeyBinding binding = m_store.binding ? m_store.binding() : KeyBinding{};
    if (m_controller && m_controller->settings().keying.isPaddles()) {
        return keyCode == binding.ditKey || keyCode == binding.dahKey;
    }
    return keyCode == binding.straightKey;
}

KeyBinding KeyInput::rebound(const KeyBinding& binding, KeyRecorder::Role role,
                             std::uint16_t keyCode) {
    KeyBinding result = binding;
    switch (role) {
    case KeyRecorder::Role::straight:
        result.straightKey = keyCode;
        break;
    case KeyRecorder::Role::dit:
        result.ditKey = keyCode;
        if (binding.dahKey == keyCode) {
            result.dahKey = binding.ditKey;
        }
        break;
    case KeyRecorder::Role::dah:
        result.dahKey = keyCode;
        if (binding.ditKey == keyCode) {
            result.ditKey = binding.dahKey;
        }
        break;
    }
    return result;
}

bool KeyInput::isTyping(const KeyEvent& event) {
    const QString& text = event.charactersIgnoringModifiers;
    if (text.isEmpty()) {
        return false;
    }
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar < 0x20 || scalar == 0x7F || isFunctionKeyCharacter(scalar)) {
            return false;
        }
    }
    return true;
}

bool KeyInput::switchesToTyping(const KeyEvent& event) {
    return isTyping(event) && event.charactersIgnoringModifiers != QStringLiteral(" ");
}

} // namespace kestrune
