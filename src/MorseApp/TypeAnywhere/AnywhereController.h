#pragma once

#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/TypeAnywhere/AnywhereInstrument.h"
#include "MorseApp/TypeAnywhere/ActivityHolding.h"
#include "MorseApp/TypeAnywhere/FocusReading.h"
#include "MorseApp/TypeAnywhere/GatedSound.h"
#include "MorseApp/TypeAnywhere/PermissionMonitor.h"
#include "MorseApp/TypeAnywhere/PillMachine.h"
#include "MorseApp/TypeAnywhere/RunEnd.h"
#include "MorseApp/TypeAnywhere/TapInstalling.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"
#include "MorseAudio/EngineControl.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"
#include "MorseCore/TypingPlan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrune {

// Run breaks seen on the tap's thread and not yet carried out on the main thread: a letter
// decoded meanwhile belongs to a run that has ended. Any thread.
class RunBreakQueue {
public:
    void queue() {
        std::lock_guard lock(m_mutex);
        ++m_queued;
    }
    void handled() {
        std::lock_guard lock(m_mutex);
        ++m_handled;
    }
    bool pending() const {
        std::lock_guard lock(m_mutex);
        return m_handled < m_queued;
    }

private:
    mutable std::mutex m_mutex;
    long m_queued = 0;
    long m_handled = 0;
};

// Where Type Anywhere stands, as the settings, the menu and the permission window show it.
struct AnywhereModel {
    AnywhereState state = AnywhereState::off;
    bool trusted = false;   // the session lets us listen and type
    bool tapFailed = false; // trusted, but the key tap could not be made
    friend bool operator==(const AnywhereModel&, const AnywhereModel&) = default;
};

// Type Anywhere's coordinator: decides whether it is off, waiting for access, on, paused or
// standing aside for the other edition; installs the key tap; keys an instrument of its own (its
// own model, the gated sound, the pill as machine) from the tap's decisions; types each decoded
// letter into the application in front through the typing sink, ending the run when the user
// does something else, the focus moves or a post fails; pauses while secure input is on; and
// refuses an erase of text it did not type. Main thread, but for the tap's decision action.
class AnywhereController final : public QObject {
    Q_OBJECT

public:
    struct Services {
        SettingsStore* settings = nullptr;
        std::optional<double> handUnit;        // the learner's dit length, if measured
        std::shared_ptr<SoundDriving> sound;   // the sound core, wrapped in the gated sound
        std::shared_ptr<EngineControl> engine; // started while keying with sound on
        std::shared_ptr<TypingSink> poster;    // into the application in front
        std::shared_ptr<TapInstalling> tap;
        std::function<bool()> trust; // the session lets us listen and type
        std::shared_ptr<PillMachine> pill;
        std::shared_ptr<ActivityHolding> activity;
        Clock clock;
        Scheduler schedule;
        std::function<bool()> secureInput;        // a password field has focus
        bool appActive = false;                   // the application itself is in front now
        std::shared_ptr<FocusReading> focus;      // none: focus and caret are not checked
        std::function<QStringList()> runningApps; // identifiers of the running applications
        std::int32_t ownPID = 0;
        // The process whose window takes the keys now, asked at the moment of typing; none
        // when it cannot be told, and then nothing is typed. Without this service (a platform
        // that cannot ask) the desktop's notices (`appActive`, `applicationActivated`) stand.
        std::function<std::optional<std::int32_t>()> focusedProcess;
        // Makes the instrument Type Anywhere keys, on the gated sound and the pill.
        AnywhereInstrument::Maker makeInstrument;
    };

    explicit AnywhereController(Services services, QObject* parent = nullptr);
    ~AnywhereController() override;

    const Published<AnywhereModel>& model() const { return m_model; }
    AnywhereState state() const { return m_model.value().state; }
    bool trusted() const { return m_model.value().trusted; }
    bool tapFailed() const { return m_model.value().tapFailed; }
    const AppSettings& current() const { return m_current; }
    // "Another copy of Kestrune is running. ..." while the other edition stands in the way.
    std::optional<QString> otherEditionLine() const;
    PermissionMonitor& monitor() { return *m_monitor; }
    AnywhereInstrument& instrument() { return *m_instrument; }
    GatedSound& gated() { return *m_gated; }
    const TypingPlan& plan() const { return m_plan; }

    void setEnabled(bool on);
    // The user asked to see what Type Anywhere needs: announces needsAccess().
    void askForAccess();
    void refreshTrust();
    void shutdown();
    void breakRun(RunEnd end);
    // The permission window's try field takes the typing while its window is key.
    void beginTrying(std::shared_ptr<TypingSink> sink, bool isKey);
    void setTryKey(bool isKey);
    void endTrying();
    // A decision of the gate, applied on the main thread.
    void handle(const TapGate::Decision& decision, double at);

    // The desktop's news: another application came to the front (its process, if known), an
    // application started or ended (its identifier, if known), the machine slept or woke or the
    // session switched.
    void applicationActivated(std::optional<std::int32_t> pid);
    void applicationLaunched();
    void applicationTerminated(std::optional<QString> identifier);
    void sessionInterrupted();
    // The user's session is away (the machine sleeps, the screen is locked, another session is
    // in front) or back: each ends the run, and nothing is typed while it is away.
    void setSessionAway(bool away);
    bool sessionAway() const { return m_sessionAway; }

signals:
    // The permission window should show: switched on without access, or asked for.
    void needsAccess();

private:
    struct TapSide;

    TypingSink& currentSink() const;
    bool tryTarget() const;
    bool takesPresses() const;
    void setState(AnywhereState state);
    void setTrusted(bool trusted);
    void setTapFailed(bool failed);
    bool otherEditionRunning() const;

    void typed(const TextEvent& event);
    void refresh();
    void installTap();
    TapGate::Config tapConfig() const;
    void apply(const AppSettings& settings);
    void activated(std::optional<std::int32_t> pid);
    void otherEditionMayHaveChanged();
    void stillTrusted();
    void faded();
    void stopKeying();
    void checkSecureInput();
    void noteSecure(bool on);
    void reenabled();
    bool focusAllows(const TextEvent& event, const std::optional<FocusTarget>& target);
    bool caretAllowsErase(const FocusTarget& target);
    void notePress();
    void abandonRun();
    void tellTapOwnApp();
    void logFront() const;
    void updateGate();
    std::optional<std::int32_t> focusedProcess() const;
    bool ownWindowFocused() const;

    Services m_services;
    Published<AnywhereModel> m_model{AnywhereModel{}};
    AppSettings m_current;
    std::shared_ptr<GatedSound> m_gated;
    std::unique_ptr<AnywhereInstrument> m_instrument;
    std::unique_ptr<PermissionMonitor> m_monitor;
    TypingPlan m_plan;
    std::shared_ptr<TypingSink> m_tryPoster;
    bool m_tryKey = false;
    // The focus of the run: unset before its first letter; a known target, or unknown (none).
    std::optional<std::optional<FocusTarget>> m_runFocus;
    bool m_holding = false;
    std::shared_ptr<RunBreakQueue> m_breaks = std::make_shared<RunBreakQueue>();
    bool m_secureWasOn = false;
    bool m_ownAppActive = false;
    // The process in front when the keying of this run began, where it could be told.
    std::optional<std::int32_t> m_keyedFront;
    bool m_sessionAway = false;
    long m_typedCount = 0;
    bool m_quitOtherEdition = false;
    ListenerToken m_token;
    std::vector<Subscription> m_instrumentFollows; // its presses and code being keyed
    Subscription m_settingsSubscription;
    std::optional<AppSettings> m_lastStored;
    // Hops from the tap's thread hold the controller through this.
    std::shared_ptr<AnywhereController*> m_self;
};

} // namespace kestrune
