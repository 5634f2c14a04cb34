/*
 * Passes each change of application activity to activityChanged, which schedules an engine stop
 * when the application goes inactive and cancels it, or starts the engine again, when it becomes
 * active. The pending stop's cancel function and m_stopped carry the state between those reports.
 * Calls made through the engine interface go straight to the engine, except that a stop first asks
 * the activity test.
 */
#include "MorseApp/Shell/SoundLifecycle.h"

#include "MorseAudio/MorseEngine.h"

#include <QGuiApplication>
#include <QObject>

#include <utility>

namespace kestrune {

SoundLifecycle::SoundLifecycle(EngineControl& engine, Scheduler schedule, ActivitySource source,
                               std::function<bool()> isActive)
    : m_engine(engine)
    , m_schedule(std::move(schedule))
    , m_isActive(isActive ? std::move(isActive) : &applicationIsActive) {
    // Subscribed last, once the members activityChanged uses are set.
    const ActivitySource activity = source ? std::move(source) : applicationActivity();
    m_activity = activity([this](bool active) { activityChanged(active); });
}

SoundLifecycle::~SoundLifecycle() {
    // Reports end first, so none can schedule another stop; the pending one is then cancelled
    // because its callback holds `this`.
    m_activity.reset();
    if (m_cancelStop) {
        std::exchange(m_cancelStop, nullptr)();
    }
}

SoundLifecycle::ActivitySource SoundLifecycle::applicationActivity() {
    return [](std::function<void(bool)> receiver) {
        // Without an application object there is nothing to watch, and the empty subscription
        // never reports.
        if (!qGuiApp) {
            return Subscription();
        }
        // The connection has no context object, so the lifecycle's end would not break it: the
        // subscription has to.
        const QMetaObject::Connection connection =
            QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                             [receiver = std::move(receiver)](Qt::ApplicationState state) {
                                 receiver(state == Qt::ApplicationActive);
                             });
        return Subscription([connection] { QObject::disconnect(connection); });
    };
}

bool SoundLifecycle::applicationIsActive() {
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void SoundLifecycle::activityChanged(bool active) {
    if (!active) {
        // Repeated inactive reports keep the first timer. Active again after 0.1 s cancels it and
        // the engine runs on; after 0.5 s the stop has run at 0.3 s and the engine is started.
        if (!m_cancelStop && m_schedule) {
            m_cancelStop = m_schedule(stopDelay, [this] {
                // Cleared before stopping: a cancel left here would keep the next inactive report
                // from scheduling a stop.
                m_cancelStop = nullptr;
                stopNow();
            });
        }
        return;
    }
    // A pending stop means focus only moved between this application's own windows.
    const bool moved = static_cast<bool>(m_cancelStop);
    if (moved) {
        std::exchange(m_cancelStop, nullptr)();
    }
    if (!m_stopped) {
        if (!moved) {
            // Nothing stopped it here, but its start at launch may have failed: try again,
            // without restarting an output that runs.
            m_engine.startIfStopped();
        }
        return;
    }
    // m_stopped is cleared only on success, which is what makes a later activation try again.
    if (const auto started = m_engine.start(); started) {
        m_stopped = false;
    } else {
        // Left stopped: the next activation tries again, and so does the next key press.
        qCCritical(engineLog, "sound engine did not start: %s", started.error().message.c_str());
    }
}

void SoundLifecycle::stopNow() {
    m_engine.stop();
    m_stopped = true;
}

std::expected<void, EngineError> SoundLifecycle::start() {
    return m_engine.start();
}

void SoundLifecycle::stop() {
    if (!m_isActive()) {
        m_engine.stop();
    }
}

void SoundLifecycle::startIfStopped() {
    m_engine.startIfStopped();
}

} // namespace kestrune
