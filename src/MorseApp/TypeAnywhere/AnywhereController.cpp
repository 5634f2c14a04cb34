/*
 * Turns Morse keyed anywhere on the desktop into letters typed into the window that has the focus.
 * Key decisions arrive on the tap's thread, where TapSide drives the instrument's keyers directly
 * and posts everything else to the main queue. The instrument decodes the keying and hands text to
 * typed(), which checks session, window, secure input, focus and caret before the plan's posts go
 * to the current sink. refresh() settles the state from the settings, the other edition and the
 * access right, and installs or removes the tap to match. A run, the stretch of text that may
 * still be erased, ends whenever its place can no longer be relied on.
 */
#include "MorseApp/TypeAnywhere/AnywhereController.h"

#include "MorseCore/MainQueue.h"
#include "MorseApp/TypeAnywhere/AnywhereLog.h"
#include "MorseCore/AppIdentity.h"

#include <utility>

namespace kestrune {

namespace {

InstrumentRouting anywhereRouting() {
    InstrumentRouting routing;
    routing.keyContext = KeyContext::instrument;
    routing.transcribing = false;
    routing.surface = Surface::anywhere;
    return routing;
}

} // namespace

AnywhereController::AnywhereController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_self(std::make_shared<AnywhereController*>(this)) {
    if (!m_services.engine) {
        m_services.engine = std::make_shared<InertEngine>();
    }
    if (!m_services.poster) {
        m_services.poster = std::make_shared<DroppingSink>();
    }
    if (!m_services.tap) {
        m_services.tap = std::make_shared<InertTap>();
    }
    // Without a reader the access right counts as missing, so an enabled controller comes to rest
    // in needsAccess.
    if (!m_services.trust) {
        m_services.trust = [] { return false; };
    }
    if (!m_services.activity) {
        m_services.activity = std::make_shared<InertActivity>();
    }
    if (!m_services.clock) {
        m_services.clock = monotonicClock();
    }
    if (!m_services.secureInput) {
        m_services.secureInput = [] { return false; };
    }
    if (!m_services.runningApps) {
        m_services.runningApps = [] { return QStringList(); };
    }
    if (!m_services.pill) {
        m_services.pill =
            std::make_shared<PillMachine>(nullptr, m_services.clock, m_services.schedule);
    }
    m_current = m_services.settings ? m_services.settings->settings() : AppSettings();

    // The instrument gets the gate in place of the real sound, so updateGate() can silence it
    // without the instrument taking part.
    m_gated = std::make_shared<GatedSound>(m_services.sound);
    m_instrument = m_services.makeInstrument(
        InstrumentModel(m_current.instrument, std::nullopt, m_services.handUnit), m_gated,
        m_services.pill, m_services.clock, m_services.schedule);
    m_instrument->route(anywhereRouting());
    m_monitor = std::make_unique<PermissionMonitor>(
        m_services.trust, m_services.schedule
                              ? std::make_unique<ScheduledOneShot>(m_services.schedule)
                              : std::unique_ptr<OneShotScheduler>());

    m_token = m_instrument->listen([this](const TextEvent& event) { typed(event); });
    m_instrumentFollows.push_back(m_instrument->followPresses([this] { notePress(); }));
    m_instrumentFollows.push_back(m_instrument->followCurrent(
        [this](const QString& current) { m_services.pill->setCurrent(current); }));

    connect(m_services.pill.get(), &PillMachine::faded, this, &AnywhereController::faded);
    // The run ends as the pill fades; no copied notice here.
    connect(m_services.pill.get(), &PillMachine::fading, this,
            [this] { currentSink().endRun(RunEnd::idle); });
    // The new value is stored before refresh(), which reads the right afresh only while the
    // monitor is not armed and otherwise goes by the stored one.
    connect(m_monitor.get(), &PermissionMonitor::polledChange, this, [this](bool trusted) {
        setTrusted(trusted);
        refresh();
    });
    connect(m_monitor.get(), &PermissionMonitor::polledStillTrusted, this,
            &AnywhereController::stillTrusted);

    if (m_services.settings) {
        m_settingsSubscription =
            m_services.settings->subscribe([this](const AppSettings& settings) {
                // The first value is the one read above; repeats change nothing.
                const bool first = !m_lastStored;
                const bool repeated = m_lastStored && *m_lastStored == settings;
                m_lastStored = settings;
                if (!first && !repeated) {
                    apply(settings);
                }
            });
    }

    m_ownAppActive = m_services.appActive;
    m_services.tap->setOwnAppActive(m_ownAppActive);
    logFront();
    refresh();
}

AnywhereController::~AnywhereController() {
    // Dropped first, so that blocks still waiting in the main queue find the handle expired and do
    // nothing. The tap goes next, before the members do, because TapSide holds a bare pointer into
    // the instrument.
    m_self.reset();
    m_services.tap->uninstall();
    // The pill may outlive this controller, and fade while the members go.
    disconnect(m_services.pill.get(), nullptr, this, nullptr);
}

std::optional<QString> AnywhereController::otherEditionLine() const {
    if (state() != AnywhereState::otherEdition) {
        return std::nullopt;
    }
    return QStringLiteral(
        "Another copy of Kestrune is running. Quit it to use Type Anywhere here.");
}

// Chosen anew at each call, so a change of the try field or of the front application redirects the
// very next post or endRun.
TypingSink& AnywhereController::currentSink() const {
    return tryTarget() ? *m_tryPoster : *m_services.poster;
}

bool AnywhereController::tryTarget() const {
    return m_tryPoster && m_tryKey && m_ownAppActive;
}

// With our own application in front, presses count only while the try field exists and has the
// keys; elsewhere, being on or paused is enough. Paused passes because a press is also a moment at
// which the pause can be lifted.
bool AnywhereController::takesPresses() const {
    if (state() != AnywhereState::on && state() != AnywhereState::paused) {
        return false;
    }
    return !m_ownAppActive || (m_tryPoster && m_tryKey);
}

// Copies the whole model and changes one field, so the access right and the tap's failure outlive
// a change of state.
void AnywhereController::setState(AnywhereState state) {
    AnywhereModel model = m_model.value();
    model.state = state;
    m_model.update(model);
}

void AnywhereController::setTrusted(bool trusted) {
    AnywhereModel model = m_model.value();
    model.trusted = trusted;
    m_model.update(model);
}

void AnywhereController::setTapFailed(bool failed) {
    AnywhereModel model = m_model.value();
    model.tapFailed = failed;
    m_model.update(model);
}

// Once its end has been reported, the other edition counts as gone whatever the list of running
// applications says, until the next launch of any application clears the flag.
bool AnywhereController::otherEditionRunning() const {
    return !m_quitOtherEdition &&
           m_services.runningApps().contains(Identity::text(Identity::otherEditionBundleID));
}

void AnywhereController::setEnabled(bool on) {
    if (on) {
        if (otherEditionRunning()) {
            // Refused before the settings are touched: the stored switch stays as it was, and only
            // the state tells why.
            setState(AnywhereState::otherEdition);
            return;
        }
        setTrusted(m_services.trust());
    }
    if (m_services.settings) {
        m_services.settings->modify(
            [on](AppSettings& settings) { settings.anywhere.enabled = on; });
        // Read back at once, so refresh() works with the new value whether or not the subscription
        // has delivered it.
        m_current = m_services.settings->settings();
    } else {
        m_current.anywhere.enabled = on;
    }
    refresh();
    // Only a user's switching on, or askForAccess(), emits the signal. Access lost later changes
    // the state without it.
    if (on && state() == AnywhereState::needsAccess) {
        emit needsAccess();
    }
}

void AnywhereController::askForAccess() {
    emit needsAccess();
}

void AnywhereController::refreshTrust() {
    const bool now = m_services.trust();
    if (now != trusted()) {
        setTrusted(now);
        refresh();
    }
}

// Must run after any change to what it reads: refresh() covers the settings, tellTapOwnApp() the
// front application and the try field, and setSessionAway() the session.
void AnywhereController::updateGate() {
    // The tap takes no press in our own windows but the try field's, which stays silent: the
    // desktop's word on who is in front comes too late for the first tone.
    m_gated->setEnabled(m_current.anywhere.enabled && m_current.anywhere.sound && !tryTarget() &&
                        !m_sessionAway);
}

// None means either that the platform cannot be asked or that the owner is unknown.
// ownWindowFocused() must tell these apart, so it asks the service itself.
std::optional<std::int32_t> AnywhereController::focusedProcess() const {
    return m_services.focusedProcess ? m_services.focusedProcess() : std::nullopt;
}

bool AnywhereController::ownWindowFocused() const {
    if (!m_services.focusedProcess) {
        return m_ownAppActive;
    }
    // Where the platform asks and no owner can be told, the letter could land anywhere, our own
    // windows included: it is taken as ours.
    const std::optional<std::int32_t> process = m_services.focusedProcess();
    // With ownPID 500, an answer of 500 is ours, 612 is not, and no answer counts as ours.
    return !process || *process == m_services.ownPID;
}

// Can be called at any time and settles the state in a fixed order: switched off, then the other
// edition, then the access right. Each branch that ends without a tap removes it and releases the
// keys, so no tone or half letter stays behind.
void AnywhereController::refresh() {
    updateGate();
    if (!m_current.anywhere.enabled) {
        m_monitor->scheduler().cancel();
        m_services.tap->uninstall();
        setTapFailed(false);
        stopKeying();
        // A refused setEnabled(true) leaves this state with the switch off. It is kept while the
        // other copy runs, so that its explanation does not vanish at the next refresh.
        if (state() == AnywhereState::otherEdition && otherEditionRunning()) {
            return;
        }
        setState(AnywhereState::off);
        return;
    }
    if (otherEditionRunning()) {
        m_monitor->scheduler().cancel();
        m_services.tap->uninstall();
        setTapFailed(false);
        // Only on entering the state: refresh() comes back here with each application launched or
        // ended, and the sink should hear of the interruption once.
        if (state() != AnywhereState::otherEdition) {
            breakRun(RunEnd::interrupted);
        }
        stopKeying();
        setState(AnywhereState::otherEdition);
        return;
    }
    // Not armed means a first enabling or a return from a branch that cancelled the poll, so the
    // stored right may be out of date and is read again. While armed, the monitor's signals keep
    // it current.
    if (!m_monitor->scheduler().isArmed()) {
        m_monitor->setTrusted(m_monitor->readTrust());
        m_monitor->arm();
        setTrusted(m_monitor->isTrusted());
    }
    if (trusted()) {
        installTap();
        return;
    }
    // The poll stays armed, so access granted later comes in through polledChange and leads back
    // here to install the tap.
    m_services.tap->uninstall();
    setTapFailed(false);
    stopKeying();
    setState(AnywhereState::needsAccess);
}

// The keying mode comes from the instrument's settings, the keys from Type Anywhere's own.
TapGate::Config AnywhereController::tapConfig() const {
    TapGate::Config config;
    config.enabled = m_current.anywhere.enabled;
    config.mode = m_current.instrument.keying;
    config.straightKey = m_current.anywhere.straightKey;
    config.ditKey = m_current.anywhere.ditKey;
    config.dahKey = m_current.anywhere.dahKey;
    return config;
}

// What the tap's thread may touch: the instrument's keyers, the break counts, and the main
// queue for everything else.
struct AnywhereController::TapSide {
    // Owned by the instrument, which must therefore outlive the installed tap.
    TapKeyer* tapKeyer = nullptr;
    PaddleLevers levers;
    // Shared with the controller and with each posted block, so the count stays valid for a block
    // that runs after the controller is gone.
    std::shared_ptr<RunBreakQueue> breaks;
    // Locked only inside blocks on the main queue, never on the tap's thread.
    std::weak_ptr<AnywhereController*> controller;

    void decide(const TapGate::Decision& decision, double at) const {
        using Kind = TapGate::Decision::Kind;
        switch (decision.kind) {
        case Kind::straight:
            // Sounds at once through the gated sound; the transition reaches the instrument on
            // the main thread, whose press then notes the keying.
            tapKeyer->key(decision.down, at);
            return;
        case Kind::dit:
        case Kind::dah:
            decision.kind == Kind::dit ? levers.leverDit(decision.down, at)
                                       : levers.leverDah(decision.down, at);
            // The levers already have the press; the main thread only notes that keying goes on. A
            // release starts nothing, so it is not posted.
            if (decision.down) {
                MainQueue::post([controller = controller] {
                    if (const auto self = controller.lock()) {
                        (*self)->notePress();
                    }
                });
            }
            return;
        case Kind::chord:
        case Kind::breakRun:
        case Kind::commandChord:
            // Counted before the post, so the break is known before its block runs. If a letter
            // reaches typed() in between, pending() is true and the letter is dropped instead of
            // landing after the key that ended its run.
            breaks->queue();
            MainQueue::post([breaks = breaks, controller = controller, decision, at] {
                // Counted off before the controller is looked up, so the count comes down even if
                // there is none left.
                breaks->handled();
                if (const auto self = controller.lock()) {
                    (*self)->handle(decision, at);
                }
            });
            return;
        case Kind::ignore:
            return;
        }
    }
};

void AnywhereController::installTap() {
    // The tap's callback captures this shared object and not the controller, so nothing on the
    // tap's thread reaches into the controller's members through it.
    const auto side = std::make_shared<const TapSide>(
        TapSide{&m_instrument->tapKeyer(), m_instrument->paddleLevers(), m_breaks, m_self});
    const std::weak_ptr<AnywhereController*> weak = m_self;
    const TapStatus status = m_services.tap->install(
        tapConfig(),
        [side](const TapGate::Decision& decision, double at) { side->decide(decision, at); },
        [weak] {
            MainQueue::post([weak] {
                if (const auto self = weak.lock()) {
                    (*self)->reenabled();
                }
            });
        });
    tellTapOwnApp();
    switch (status) {
    case TapStatus::started:
        setTapFailed(false);
        // A pause outlasts a refresh, since installing the tap says nothing about secure input.
        // Only a fresh look at secure input lifts it.
        if (state() != AnywhereState::paused) {
            setState(AnywhereState::on);
        }
        break;
    case TapStatus::notTrusted:
        // The system refused although the stored right said yes, so the stored right is corrected.
        setTrusted(false);
        setTapFailed(false);
        setState(AnywhereState::needsAccess);
        break;
    case TapStatus::notCreated:
        // The right stays as stored. The failure flag is what sets this apart from missing access,
        // as both rest in needsAccess.
        setTapFailed(true);
        setState(AnywhereState::needsAccess);
        break;
    }
}

void AnywhereController::handle(const TapGate::Decision& decision, double at) {
    using Kind = TapGate::Decision::Kind;
    switch (decision.kind) {
    case Kind::straight:
        // Only a press can be refused. A release passes in every state, so a key pressed before a
        // change does not stay down in the keyer.
        if (decision.down && !takesPresses()) {
            return;
        }
        m_instrument->tapKeyer().key(decision.down, at);
        return;
    case Kind::dit:
    case Kind::dah: {
        if (decision.down && !takesPresses()) {
            return;
        }
        const PaddleLevers levers = m_instrument->paddleLevers();
        decision.kind == Kind::dit ? levers.leverDit(decision.down, at)
                                   : levers.leverDah(decision.down, at);
        if (decision.down) {
            notePress();
        }
        return;
    }
    case Kind::chord:
    case Kind::breakRun:
        breakRun(RunEnd::interrupted);
        return;
    case Kind::commandChord:
        breakRun(RunEnd::commandChord);
        return;
    case Kind::ignore:
        return;
    }
}

// Ends the run and also cancels the press under way in the instrument. abandonRun() leaves the
// instrument alone, which suits typed(), where the text is already decoded and the next letter may
// have begun.
void AnywhereController::breakRun(RunEnd end) {
    m_keyedFront.reset();
    m_instrument->cancelPress();
    m_plan.breakRun();
    currentSink().endRun(end);
}

void AnywhereController::abandonRun() {
    m_keyedFront.reset();
    m_plan.breakRun();
    currentSink().endRun(RunEnd::interrupted);
}

void AnywhereController::notePress() {
    // Comes first because a change in secure input abandons the run and clears m_keyedFront; the
    // lines below then record the front for the new run.
    checkSecureInput();
    // Set by the first press of a run and left alone by later ones, so activated() can compare
    // against where the run began. If no owner can be told, the next press asks again.
    if (!m_keyedFront) {
        m_keyedFront = focusedProcess();
    }
    if (m_current.anywhere.sound && !tryTarget()) {
        m_services.engine->startIfStopped();
    }
    // One begin for the whole spell of keying, matched by one end in faded() or shutdown().
    if (!m_holding) {
        m_holding = true;
        m_services.activity->begin();
    }
}

// The checks run from the broadest to the narrowest, and a failed one drops the event. Paused is
// let in because the secure input check below may find the pause over. The try field skips the
// window, secure input and focus checks.
void AnywhereController::typed(const TextEvent& event) {
    if (state() != AnywhereState::on && state() != AnywhereState::paused) {
        return;
    }
    if (m_breaks->pending() || m_sessionAway) {
        abandonRun();
        return;
    }
    const bool toTry = tryTarget();
    if (!toTry) {
        // Where the letter would go now, not where the desktop last said: never into our own
        // windows.
        if (ownWindowFocused()) {
            qCDebug(anywhereLog, "a letter not typed: our own window, or one whose owner cannot "
                                 "be told, takes the keys");
            abandonRun();
            return;
        }
        // Asked for each event, since a password field may have taken the focus after the press
        // was noted.
        const bool secure = m_services.secureInput();
        noteSecure(secure);
        if (secure) {
            m_services.pill->setPaused(true);
            setState(AnywhereState::paused);
            return;
        }
        if (state() == AnywhereState::paused) {
            m_services.pill->setPaused(false);
            setState(AnywhereState::on);
        }
    }
    if (!toTry && m_services.focus) {
        const std::optional<FocusTarget> target = m_services.focus->focused();
        if (!focusAllows(event, target)) {
            return;
        }
        // The target is present here, as focusAllows() lets an erase through only with a known
        // one.
        if (event.kind == TextEvent::Kind::erase && !caretAllowsErase(*target)) {
            return;
        }
    }
    const std::vector<TypedPost> posts = m_plan.posts(event);
    if (posts.empty()) {
        return;
    }
    const int done = currentSink().post(posts);
    m_typedCount += done;
    // Counted, never told: the letters belong to the application they went to.
    qCDebug(anywhereLog, "Type Anywhere typed %d of %d posts (%ld so far)", done,
            static_cast<int>(posts.size()), m_typedCount);
    // If 2 of 3 posts went out, the ledger no longer matches what the application holds, and a
    // later erase could remove the wrong text. The run ends instead.
    if (done < static_cast<int>(posts.size())) {
        abandonRun();
    }
}

// Letters are always let through, and a changed focus merely starts a new run for them. An erase
// is refused unless the focus is known and is the one the run was typed into. After SO in one
// field, a T in another begins a new run there, while an erase there does nothing.
bool AnywhereController::focusAllows(const TextEvent& event,
                                     const std::optional<FocusTarget>& target) {
    if (event.kind == TextEvent::Kind::erase) {
        if (target && m_runFocus.has_value() && m_runFocus->has_value() &&
            **m_runFocus == *target) {
            return true;
        }
        abandonRun();
        return false;
    }
    // m_runFocus has two layers: the outer is empty until a focus is recorded, the inner when the
    // focus could not be told. Two untold focuses compare as equal here, so letters still form one
    // run where the platform tells nothing.
    const bool sameFocus = m_runFocus.has_value() && *m_runFocus == target;
    if (!m_plan.ledger().isEmpty() && !sameFocus) {
        abandonRun();
    }
    if (m_plan.ledger().isEmpty()) {
        m_runFocus = target;
    }
    return true;
}

// Compares the run's ledger with the text before the caret. With the ledger CQ, text ending in CQ
// allows the erase, while CX, or a lone Q, ends the run and refuses it.
bool AnywhereController::caretAllowsErase(const FocusTarget& target) {
    const QString& ledger = m_plan.ledger();
    if (ledger.isEmpty()) {
        return true;
    }
    const std::unique_ptr<CaretSource> caret = m_services.focus->caret(target);
    if (!caret) {
        // What cannot be read does not stand in the way: without a caret source or its text, the
        // focus check alone decides.
        return true;
    }
    const std::optional<QString> before =
        CaretText::before(*caret, static_cast<int>(ledger.size()));
    if (!before || (before->size() >= ledger.size() && before->endsWith(ledger))) {
        return true;
    }
    abandonRun();
    return false;
}

void AnywhereController::apply(const AppSettings& settings) {
    // Replaced first, because tapConfig() and refresh() both read it.
    m_current = settings;
    m_instrument->apply(settings.instrument);
    if (m_services.tap->isInstalled()) {
        m_services.tap->update(tapConfig());
    }
    refresh();
}

void AnywhereController::applicationActivated(std::optional<std::int32_t> pid) {
    activated(pid);
}

// Say a run began in process 612 and the notice for 612 arrives after the first dit: the focus is
// still 612 and neither side is ours, so the run goes on. Had the focus moved to 700, the run
// would be broken. The tap and the gate learn of the new front in both cases.
void AnywhereController::activated(std::optional<std::int32_t> pid) {
    m_ownAppActive = pid && *pid == m_services.ownPID;
    logFront();
    tellTapOwnApp();
    // The desktop's notice comes late: a run keyed into the application that truly had the
    // focus since before it began, and still has it, goes on.
    if (m_keyedFront && focusedProcess() == m_keyedFront &&
        (*m_keyedFront == m_services.ownPID) == m_ownAppActive) {
        return;
    }
    breakRun(RunEnd::interrupted);
}

void AnywhereController::applicationLaunched() {
    // Any launch will do, since the other edition may be the one starting; the list of running
    // applications decides again.
    m_quitOtherEdition = false;
    otherEditionMayHaveChanged();
}

void AnywhereController::applicationTerminated(std::optional<QString> identifier) {
    if (identifier == Identity::text(Identity::otherEditionBundleID)) {
        m_quitOtherEdition = true;
    }
    otherEditionMayHaveChanged();
}

void AnywhereController::sessionInterrupted() {
    breakRun(RunEnd::interrupted);
}

void AnywhereController::setSessionAway(bool away) {
    if (away == m_sessionAway) {
        return;
    }
    qCInfo(anywhereLog, "the session is %s", away ? "away: nothing is typed" : "back");
    // A letter half keyed before is not typed after, into whatever is in front then.
    m_sessionAway = true;
    // A letter that comes out of the instrument on release finds the session marked away, on the
    // way back too, and typed() drops it. The real value is set only after the run is broken.
    m_instrument->releaseAll();
    breakRun(RunEnd::interrupted);
    m_sessionAway = away;
    updateGate();
}

void AnywhereController::otherEditionMayHaveChanged() {
    // Here the state came from a refused switching on. When the other copy quits, it falls back to
    // off and does not turn on by itself, as the setting was never stored.
    if (state() == AnywhereState::otherEdition && !m_current.anywhere.enabled) {
        if (otherEditionRunning()) {
            refresh();
        } else {
            setState(AnywhereState::off);
        }
        return;
    }
    refresh();
}

void AnywhereController::stillTrusted() {
    // The right is there but the tap is not, so each such poll tries the install again.
    if (state() == AnywhereState::needsAccess) {
        refresh();
    }
    if (state() == AnywhereState::on || state() == AnywhereState::paused) {
        const bool secure = m_services.secureInput();
        noteSecure(secure);
        // A poll only lifts a pause. Entering one is left to a press, a letter or the tap's
        // return, though noteSecure() ends the run here already.
        if (state() == AnywhereState::paused && !secure) {
            setState(AnywhereState::on);
        }
    }
}

void AnywhereController::faded() {
    m_keyedFront.reset();
    if (m_holding) {
        m_holding = false;
        m_services.activity->end();
    }
    // With our own application in front, the engine is left running.
    if (m_current.anywhere.sound && !m_ownAppActive) {
        m_services.engine->stop();
    }
    currentSink().endRun(RunEnd::idle);
}

// Does not tell the sink; a caller that needs the run closed there, such as shutdown(), does so
// itself.
void AnywhereController::stopKeying() {
    m_instrument->releaseAll();
    m_plan.breakRun();
}

void AnywhereController::checkSecureInput() {
    if ((state() != AnywhereState::on && state() != AnywhereState::paused) || tryTarget()) {
        return;
    }
    const bool secure = m_services.secureInput();
    noteSecure(secure);
    m_services.pill->setPaused(secure);
    setState(secure ? AnywhereState::paused : AnywhereState::on);
}

// Acts only on a change, in either direction, so text from before a password field is never in one
// run with text from after it. The callers share the flag, and whichever sees the change first
// ends the run.
void AnywhereController::noteSecure(bool on) {
    if (on != m_secureWasOn) {
        m_secureWasOn = on;
        abandonRun();
    }
}

void AnywhereController::reenabled() {
    if (state() != AnywhereState::on && state() != AnywhereState::paused) {
        return;
    }
    const bool secure = m_services.secureInput();
    noteSecure(secure);
    if (secure) {
        setState(AnywhereState::paused);
    }
}

void AnywhereController::logFront() const {
    // The desktop's word, which comes late; the tap and the typing ask the X server itself.
    qCDebug(anywhereLog, "in front: %s",
            m_ownAppActive ? "this application" : "another application");
}

// While the try field has the keys, the tap is told that our application is not in front but that
// our own window takes keys, so presses there are still keyed. Without it, our application in
// front is reported as it is.
void AnywhereController::tellTapOwnApp() {
    const bool trying = m_tryPoster && m_tryKey;
    m_services.tap->setOwnAppActive(m_ownAppActive && !trying);
    m_services.tap->setOwnWindowTakesKeys(trying);
    updateGate();
}

void AnywhereController::beginTrying(std::shared_ptr<TypingSink> sink, bool isKey) {
    // Before the sink changes, so the end of the run reaches the sink it was typed into.
    // setTryKey() and endTrying() keep the same order.
    breakRun(RunEnd::interrupted);
    m_tryPoster = std::move(sink);
    m_tryKey = isKey;
    tellTapOwnApp();
}

void AnywhereController::setTryKey(bool isKey) {
    if (!m_tryPoster || isKey == m_tryKey) {
        return;
    }
    breakRun(RunEnd::interrupted);
    m_tryKey = isKey;
    tellTapOwnApp();
}

void AnywhereController::endTrying() {
    breakRun(RunEnd::interrupted);
    m_tryPoster.reset();
    m_tryKey = false;
    tellTapOwnApp();
}

// The tap goes first so that no new press arrives while the rest is taken down. The stored setting
// is left alone, so Type Anywhere stays enabled for the next start.
void AnywhereController::shutdown() {
    m_services.tap->uninstall();
    m_monitor->scheduler().cancel();
    stopKeying();
    currentSink().endRun(RunEnd::interrupted);
    if (m_holding) {
        m_holding = false;
        m_services.activity->end();
    }
}

} // namespace kestrune
