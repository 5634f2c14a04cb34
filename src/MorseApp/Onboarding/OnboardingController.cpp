/*
 * Runs the welcome as a series of steps, driven by the navigator's place and by what is keyed on
 * the instrument. Arriving at the onboarding place calls begin; a long enough press then leads
 * from the reveal to two single letters, SOS and the finale, from where the make-it-yours card can
 * be opened. Any other place calls end, which marks the onboarding as done. Every step goes out
 * through publish, and the handlers read the published model to decide what a key press means. The
 * subscriptions outlast a run, so the instrument's handlers check m_active first.
 */
#include "MorseApp/Onboarding/OnboardingController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/KeyNames.h"
#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Onboarding/OnboardingInstrument.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/LibraryItem.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseCore/ShareTape.h"
#include "MorseMachine/Finish.h"
#include "MorseMachine/MachineCommand.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// Used as the start of the letters while none are wanted: every finite press time is below it, so
// letter() turns them all away.
constexpr double infinity = std::numeric_limits<double>::infinity();

std::optional<MorseCode> codeOf(QChar letter) {
    return MorseTable::code(QString(letter));
}

} // namespace

// SOS and its finale share a dot, so reaching the finale does not move the indicator.
int OnboardingModel::dot() const {
    switch (kind) {
    case Kind::reveal:
        return 0;
    case Kind::firstLetter:
        return 1;
    case Kind::sos:
    case Kind::finale:
        return 2;
    case Kind::makeItYours:
        return 3;
    }
    return 0;
}

// The callbacks hold only a weak pointer to m_self and do nothing once it is gone. The library and
// the clipboard may be null; without a clock for dates, the current UTC time is used.
OnboardingController::OnboardingController(Parts parts)
    : m_instrument(parts.instrument)
    , m_progress(parts.progress)
    , m_settings(parts.settings)
    , m_navigator(parts.navigator)
    , m_recorder(parts.recorder)
    , m_library(parts.library)
    , m_clock(std::move(parts.clock))
    , m_schedule(std::move(parts.schedule))
    , m_now(parts.now ? std::move(parts.now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_clipboard(parts.clipboard)
    , m_model(OnboardingModel::makeReveal(
          KeyNames::name(parts.settings.settings().binding.straightKey)))
    , m_self(std::make_shared<OnboardingController*>(this)) {
    const std::weak_ptr<OnboardingController*> weak = m_self;
    m_place = m_navigator.subscribe([weak](const Place& place) {
        if (const auto self = weak.lock()) {
            // Arriving again while a run is active keeps the step already reached.
            if (place.kind == Place::Kind::onboarding) {
                if (!(*self)->m_active) {
                    (*self)->begin();
                }
            } else {
                (*self)->end();
            }
        }
    });
    InstrumentListener listener;
    listener.letter = [weak](const TimedLetter& letter) {
        if (const auto self = weak.lock()) {
            (*self)->letter(letter);
        }
    };
    listener.calibrated = [weak](double unit) {
        if (const auto self = weak.lock(); self && (*self)->m_active) {
            (*self)->storeHandUnit(unit);
        }
    };
    listener.handKey = [weak](const HandKey& key) {
        if (const auto self = weak.lock()) {
            (*self)->handKey(key);
        }
    };
    m_listening = m_instrument.listen(std::move(listener));
}

OnboardingController::~OnboardingController() {
    // Done before the members are destroyed, so a callback that still fires during their teardown
    // finds nothing to lock.
    m_self.reset();
}

void OnboardingController::begin() {
    const AppSettings& settings = m_settings.settings();
    // Remembers the user's iambic mode, so that choosing paddles on the card brings it back.
    if (settings.instrument.keying.isPaddles()) {
        m_iambic = settings.instrument.keying.mode;
    }
    // Must be set before keyed() is called below, since keyed() forces the straight key only
    // during a run.
    m_active = true;
    m_taken = 0;
    m_ghost.reset();
    m_lettersStarted = infinity;

    m_instrument.cancelCalibration();
    m_instrument.clearGhost();
    m_instrument.expect(std::nullopt);
    if (m_instrument.framing() != Framing::hero) {
        m_instrument.setFraming(Framing::hero);
    }
    m_instrument.apply(keyed(settings.instrument));
    publish(OnboardingModel::makeReveal(KeyNames::name(settings.binding.straightKey)));
}

void OnboardingController::end() {
    // close() ends the run and then navigates, which leads here again through the subscription;
    // the flag makes the second call do nothing.
    if (!m_active) {
        return;
    }
    m_active = false;
    m_recorder.setRecording(std::nullopt);
    m_ghost.reset();
    m_lettersStarted = infinity;

    m_instrument.cancelCalibration();
    m_instrument.expect(std::nullopt);

    // The progress is copied, changed and put back, so its other fields survive. Leaving at any
    // step counts as done.
    LearnProgress progress = m_progress.progress();
    progress.onboardingDone = true;
    m_progress.setProgress(std::move(progress));

    // Passed on without keyed(), so the straight key forced by begin() gives way to the stored
    // choice.
    m_instrument.apply(m_settings.settings().instrument);
}

void OnboardingController::handKey(const HandKey& key) {
    if (!m_active || m_model.value().kind != OnboardingModel::Kind::reveal) {
        return;
    }
    // Judged on release, when the length of the press is known. A shorter press changes nothing,
    // and the next one can still open the welcome.
    if (key.kind == HandKey::Kind::up && key.mark.duration >= revealPress) {
        startLetters();
    }
}

// The press that ended the reveal must not count as an answer: the pending letter is dropped, and
// the time noted here lets letter() refuse anything begun earlier. clock() returns the clock
// function, hence the second call.
void OnboardingController::startLetters() {
    m_instrument.forgetPendingLetter();
    m_instrument.setFraming(Framing::tape);
    m_lettersStarted = m_instrument.clock()();
    askFirst(0, false);
}

double OnboardingController::ghostUnitNow() const {
    return MachineCommand::ghostUnit(m_instrument.handUnit());
}

// Asks for one of the two first letters. The model is published before the code is looked up, so a
// letter without a code is still shown, but with no ghost or expectation.
void OnboardingController::askFirst(int index, bool retry) {
    const QChar letter = firstLetters[static_cast<std::size_t>(index)];
    publish(OnboardingModel::makeFirstLetter(letter, retry));
    const std::optional<MorseCode> code = codeOf(letter);
    if (!code) {
        return;
    }
    if (retry) {
        // A miss this early is as likely keys mashed as a try: the next try is read afresh.
        m_instrument.restartHand();
    }
    if (retry && m_ghost) {
        // Copied because show() takes references and then assigns m_ghost itself. The repeat keeps
        // the unit of the first showing, whatever ghostUnitNow() would give by now.
        const Ghost ghost = *m_ghost;
        show(ghost.code, ghost.label, ghost.unit);
        return;
    }
    show(*code, QString(letter), ghostUnitNow());
    expect(*code);
}

// Asks for room for the ghost's whole length plus ghostLead before showing it, then remembers it
// in m_ghost so that a miss can repeat it.
void OnboardingController::show(const MorseCode& code, const QString& label, double unit) {
    m_instrument.feedClear(MachineCommand::ghostLength(code, unit) + ghostLead);
    m_instrument.showGhost(code, label, MachineCommand::ghostUnit(unit));
    m_ghost = Ghost{code, label, unit};
}

void OnboardingController::expect(const MorseCode& code) {
    m_instrument.expect(Expectation{code, patience});
}

// Starts the SOS step, also when the user starts over. Forgetting m_savedID means a new run is
// saved as a new item and does not take the place of the last one.
void OnboardingController::startSOS() {
    m_taken = 0;
    m_sosLetters.clear();
    m_savedID.reset();
    m_instrument.forgetPendingLetter();
    m_instrument.restartSession();
    m_lettersStarted = m_instrument.clock()();
    publish(OnboardingModel::makeSos(0, std::nullopt));
    showGhost(0);
}

void OnboardingController::showGhost(int index) {
    const QChar letter = letters[static_cast<std::size_t>(index)];
    const std::optional<MorseCode> code = codeOf(letter);
    if (!code) {
        return;
    }
    // The first letter is shown at a fixed unit and also used to calibrate; the later ones follow
    // the hand's current unit.
    if (index == 0) {
        show(*code, QString(letter), calibrationUnit);
        m_instrument.calibrate(*code, QString(letter));
    } else {
        show(*code, QString(letter), ghostUnitNow());
    }
    expect(*code);
}

void OnboardingController::letter(const TimedLetter& letter) {
    if (!m_active || letter.presses.empty()) {
        return;
    }
    // Compared by the first press: with a step begun at 12.0, a letter whose first press was at
    // 11.8 is dropped even if it was finished later.
    if (letter.presses.front().start < m_lettersStarted) {
        qCDebug(keyingLog, "welcome: a letter begun at %.3f, before the step at %.3f, not taken",
                letter.presses.front().start, m_lettersStarted);
        return;
    }
    // A copy, because publish() replaces the stored model while this one is still in use.
    const OnboardingModel model = m_model.value();
    // A letter that could not be read has no glyph and is never right; the first test keeps it
    // from matching an empty result of fromKey().
    auto right = [&letter](QChar asked) {
        return letter.glyph && letter.glyph == MorseGlyph::fromKey(QString(asked));
    };
    switch (model.kind) {
    case OnboardingModel::Kind::firstLetter:
        if (model.letter == firstLetters[0]) {
            right(firstLetters[0]) ? askFirst(1, false) : askFirst(0, true);
        } else if (right(firstLetters[1])) {
            startSOS();
        } else {
            askFirst(1, true);
        }
        return;
    case OnboardingModel::Kind::sos: {
        // Keeps m_taken a valid index into letters below.
        if (m_taken >= static_cast<int>(letters.size())) {
            return;
        }
        const QChar asked = letters[static_cast<std::size_t>(m_taken)];
        // A miss leaves m_taken alone, so letters already right still count: with two taken, the
        // model again says 2 and asks for the third once more.
        if (!right(asked)) {
            publish(OnboardingModel::makeSos(m_taken, QString(asked)));
            if (m_ghost) {
                const Ghost ghost = *m_ghost;
                show(ghost.code, ghost.label, ghost.unit);
            }
            return;
        }
        ++m_taken;
        // The presses are kept beside the code that was asked for, so the hand's unit can be
        // measured over the whole SOS once the last letter is in.
        m_sosLetters.push_back({letter.presses, codeOf(asked).value_or(MorseCode{})});
        if (m_taken < static_cast<int>(letters.size())) {
            publish(OnboardingModel::makeSos(m_taken, std::nullopt));
            showGhost(m_taken);
            return;
        }
        // If no unit can be worked out, the one stored earlier stays.
        if (const std::optional<double> unit = Calibration::unit(m_sosLetters)) {
            storeHandUnit(*unit);
        }
        m_instrument.clearGhost();
        m_instrument.expect(std::nullopt);
        m_ghost.reset();
        publish(OnboardingModel::makeFinale());
        return;
    }
    case OnboardingModel::Kind::reveal:
    case OnboardingModel::Kind::finale:
    case OnboardingModel::Kind::makeItYours:
        return;
    }
}

void OnboardingController::publish(OnboardingModel model) {
    // Logged before the model is moved away below. The outer test spares building the strings when
    // the category is off.
    if (keyingLog().isDebugEnabled()) {
        switch (model.kind) {
        case OnboardingModel::Kind::reveal:
            qCDebug(keyingLog, "welcome: the reveal");
            break;
        case OnboardingModel::Kind::firstLetter:
            qCDebug(keyingLog, "welcome: asks %s%s", qUtf8Printable(QString(model.letter)),
                    model.retry ? " again" : "");
            break;
        case OnboardingModel::Kind::sos:
            qCDebug(keyingLog, "welcome: SOS with %d right%s", model.done,
                    model.again ? qPrintable(QStringLiteral(", %1 again").arg(*model.again)) : "");
            break;
        case OnboardingModel::Kind::finale:
            qCDebug(keyingLog, "welcome: the finale");
            break;
        case OnboardingModel::Kind::makeItYours:
            qCDebug(keyingLog, "welcome: make it yours");
            break;
        }
    }
    m_model.publish(std::move(model));
}

std::optional<double> OnboardingController::storedHandUnit(double unit) {
    return LearnProgress::clampedHandUnit(unit);
}

void OnboardingController::storeHandUnit(double unit) {
    LearnProgress progress = m_progress.progress();
    progress.setHandUnit(storedHandUnit(unit));
    m_progress.setProgress(std::move(progress));
}

void OnboardingController::showMakeItYours() {
    if (!m_active || m_model.value().kind != OnboardingModel::Kind::finale) {
        return;
    }
    // Only the finale leads here, so a repeated call finds the card already shown and returns
    // above.
    publish(OnboardingModel::makeMakeItYours());
    m_instrument.setFraming(Framing::hero);
}

void OnboardingController::close() {
    end();
    m_navigator.go(Place::makeHome());
}

void OnboardingController::startOver() {
    if (m_active && m_model.value().kind == OnboardingModel::Kind::sos) {
        startSOS();
    }
}

void OnboardingController::copyText() {
    // Without a clipboard of its own, the controller uses the application's.
    QClipboard* clipboard = m_clipboard ? m_clipboard : QGuiApplication::clipboard();
    ClipboardText::copy(QStringLiteral("SOS"), clipboard);
}

// Gives the tape as keyed, with no timing, if it reads exactly SOS; otherwise an encoded SOS
// together with the timing from the settings that made it.
OnboardingController::FinaleTape OnboardingController::finaleTape() const {
    SessionTape tape = m_instrument.sessionTape();
    if (const std::optional<double> unit = tape.handUnit()) {
        // With a unit of 0.1 the two values are 1.05 and 0.7. With 0.08 the first would be 0.84
        // and is raised to 1.0, while the second is 0.56.
        tape = tape.shorteningSilences(std::max(10.5 * *unit, 1.0), 7 * *unit);
    }
    if (ShareTape::text(tape) == u"SOS") {
        return {std::move(tape), std::nullopt};
    }
    const MorseTiming timing = m_settings.settings().instrument.timing;
    const MorseTimeline timeline = Encoder::timeline(u"SOS", timing);
    return {SessionTape(timeline, PlaybackScript::tapeLabels(timeline)), timing};
}

std::optional<QUuid> OnboardingController::save() {
    if (!m_active || m_model.value().kind != OnboardingModel::Kind::finale || !m_library) {
        return std::nullopt;
    }
    FinaleTape finale = finaleTape();
    // Saving again in the same run uses the same id, so the library is handed the same item and
    // not a second one.
    const QUuid id = m_savedID.value_or(QUuid::createUuid());
    const QDateTime now = m_now();
    QDateTime created = now;
    // A repeated save keeps the first creation time. If the item is no longer in the library, it
    // counts as created now.
    for (const LibraryItem& item : m_library->items()) {
        if (item.id == id) {
            created = item.created;
        }
    }
    m_library->save(LibraryItem(id, LibraryKind::message, LibrarySource::welcome,
                                QStringLiteral("SOS"), QStringLiteral("SOS"), created, now,
                                std::move(finale.tape), finale.timing));
    m_savedID = id;
    return id;
}

std::optional<OnboardingController::ShareSubject> OnboardingController::shareSubject() const {
    if (!m_active || m_model.value().kind != OnboardingModel::Kind::finale) {
        return std::nullopt;
    }
    return ShareSubject{QStringLiteral("SOS"), QStringLiteral("SOS"), finaleTape().tape};
}

void OnboardingController::setFinish(const QString& id) {
    const std::optional<Finish> finish = Finish::named(id);
    // A name that matches no finish falls back to silver, so an unknown id is not stored.
    const QString chosen = finish ? finish->id : QStringLiteral("silver");
    m_settings.modify([&chosen](AppSettings& settings) { settings.finish = chosen; });
}

void OnboardingController::setPaddles(bool on) {
    const KeyingMode keying = on ? KeyingMode::makePaddles(m_iambic) : KeyingMode::makeStraight();
    // The card hides the keycap while paddles are chosen, so a recording left running would have
    // no button to stop it.
    if (on) {
        m_recorder.setRecording(std::nullopt);
    }
    m_settings.modify([&keying](AppSettings& settings) { settings.instrument.keying = keying; });
}

void OnboardingController::setPitch(double hz) {
    // NaN is tested first because clamp() would hand it back unchanged. Otherwise 250 becomes 400
    // and 1200 becomes 1000.
    const double pitch = std::isnan(hz) ? 600.0 : std::clamp(hz, 400.0, 1000.0);
    m_settings.modify([pitch](AppSettings& settings) { settings.sound.setPitch(pitch); });
}

void OnboardingController::recordKey() {
    // A second click on the key while it is recording cancels the recording.
    if (m_recorder.recording() == KeyRecorder::Role::straight) {
        m_recorder.setRecording(std::nullopt);
        return;
    }
    m_recorder.start(KeyRecorder::Role::straight);
}

// Changes a copy, so forcing the straight key during the welcome leaves the stored settings
// untouched.
InstrumentSettings OnboardingController::keyed(const InstrumentSettings& chosen) const {
    InstrumentSettings settings = chosen;
    if (m_active) {
        settings.keying = KeyingMode::makeStraight();
    }
    return settings;
}

} // namespace kestrune
