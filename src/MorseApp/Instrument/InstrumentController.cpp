/*
 * Feeds key, knob and paddle input and the passing of time to the instrument model, and carries
 * out the model's answers as sound, pictures on the page, transcript, published state and calls to
 * listeners. Straight keys reach the model directly; paddles go through a keyer whose edges, like
 * the tap keyer's, come back over the main queue. The outputs are carried out in perform(), which
 * also arms the next tick, and ticks let the model act on time that passes without input.
 * Generation numbers tell edges made before a release from current ones.
 */
#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseCore/MainQueue.h"
#include "MorseCore/IambicMode.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/TextEvent.h"
#include "MorseMachine/MachineBridge.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <utility>

namespace kestrune {

namespace {

// The paddle keyer is built and configured under straight keying too and needs some iambic mode,
// so it gets mode A until paddles are chosen.
IambicMode iambicMode(const KeyingMode& keying) {
    return keying.isPaddles() ? keying.mode : IambicMode::a;
}

// The model always decodes straight-key edges: the paddle keyer turns paddles into edges first.
InstrumentSettings modelSettings(const InstrumentSettings& settings) {
    return InstrumentSettings(settings.timing, KeyingMode::makeStraight());
}

// Without a GUI application, as under a plain QCoreApplication, there is no mouse state to ask
// for, so the button counts as up.
bool primaryMouseDown() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

} // namespace

InstrumentController::InstrumentController(InstrumentModel model,
                                           std::shared_ptr<SoundDriving> sound,
                                           std::shared_ptr<MachineDriving> machine, Clock clock,
                                           Scheduler schedule, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_settings(m_model.settings())
    , m_mode(m_settings.keying)
    , m_sound(std::move(sound))
    , m_clock(std::move(clock))
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(this))
    , m_isPrimaryMouseDown(primaryMouseDown)
    , m_keying(InstrumentKeying{m_mode, m_routing.keyContext})
    , m_page(*this, std::move(machine), m_clock, m_schedule,
             [this](std::optional<int> glyph) { m_sender.showGlyph(glyph); })
    , m_sender(*this, m_page, m_sound, m_clock, m_schedule)
    , m_self(std::make_shared<InstrumentController*>(this)) {
    // m_settings keeps the keying that was asked for, read from the model before this call; from
    // here on the model's own settings say straight key, whatever the mode.
    m_model.apply(modelSettings(m_settings), senderOf(m_mode));

    m_keyer =
        std::make_shared<PaddleKeyer>(m_sound, m_clock, iambicMode(m_mode), m_settings.timing);
    m_tapKeyer = std::make_shared<TapKeyer>(m_sound);
    m_keyer->setDeliver(deliverTo(&InstrumentController::paddleTransition));
    m_tapKeyer->setDeliver(deliverTo(&InstrumentController::tapTransition));
}

// Wraps a handler for a keyer to call from its own thread: the edge is copied and posted, and the
// handler runs on the main queue. The wrapper shares ownership of the counter but holds the
// controller weakly, so an edge that arrives after the controller has gone still finds a counter
// to lower and then does nothing.
template <typename Transition>
std::function<void(const Transition&)>
InstrumentController::deliverTo(void (InstrumentController::*handle)(const Transition&)) {
    std::weak_ptr<InstrumentController*> weak = m_self;
    std::shared_ptr<std::atomic<int>> inFlight = m_edgesInFlight;
    return [weak, inFlight, handle](const Transition& transition) {
        // Raised before posting, so tick() cannot overlook an edge that is already queued. It is
        // lowered on arrival even if the handler then drops the edge as outdated.
        inFlight->fetch_add(1);
        MainQueue::post([weak, inFlight, handle, transition] {
            inFlight->fetch_sub(1);
            if (const auto self = weak.lock()) {
                ((*self)->*handle)(transition);
            }
        });
    };
}

InstrumentController::~InstrumentController() {
    // Must come first: from here on a queued edge or a scheduled tick can no longer lock its weak
    // pointer and reach members that are being taken down.
    m_self.reset();
    cancelTick();
    // Joins the keyer's thread; a key it sounded is lifted. Deliveries still on their way find
    // the controller gone. The sender and the page cancel their own steps as they go.
    m_keyer.reset();
}

// MARK: keys

void InstrumentController::key(const RoutedKey& key, double at) {
    // With a straight key the edge goes into the model at once; with paddles it only moves a lever
    // of the keyer, and the marks come back later through paddleTransition(). Keys of the other
    // kind are ignored in both modes.
    if (!m_mode.isPaddles()) {
        if (key.kind != RoutedKey::Kind::straight) {
            return;
        }
        logEdge(key.down, at, "here");
        if (key.down) {
            // A press cuts a running send, a release does not. The completion that cut() returns
            // is called last, so whatever it runs finds the press already handled and announced.
            const Completion completion = m_sender.cut();
            handle(InstrumentInput::makeKeyDown(at), false, false);
            emit pressed();
            call(completion);
        } else {
            handle(InstrumentInput::makeKeyUp(at), false, false);
        }
        return;
    }
    if (key.kind != RoutedKey::Kind::dit && key.kind != RoutedKey::Kind::dah) {
        return;
    }
    const bool dit = key.kind == RoutedKey::Kind::dit;
    if (!key.down) {
        dit ? m_keyer->leverDit(false, at) : m_keyer->leverDah(false, at);
        return;
    }
    const Completion completion = m_sender.cut();
    dit ? m_keyer->leverDit(true, at) : m_keyer->leverDah(true, at);
    emit pressed();
    call(completion);
}

void InstrumentController::tapTransition(const TapKeyer::Transition& transition) {
    // releaseHand() stores a new generation, so an edge queued before the release no longer
    // matches. Without this check a late key-down would press the key again after the hand was
    // taken off.
    if (transition.generation != m_tapGeneration) {
        logEdge(transition.isDown, transition.at, "from a released hand, dropped");
        return;
    }
    logEdge(transition.isDown, transition.at, "from the key thread");
    if (transition.isDown) {
        const Completion completion = m_sender.cut();
        m_tapHeld = true;
        // The tone is marked as done because the tap keyer has already sounded it on its own
        // thread.
        handle(InstrumentInput::makeKeyDown(transition.at), true, false);
        emit pressed();
        call(completion);
    } else {
        m_tapHeld = false;
        handle(InstrumentInput::makeKeyUp(transition.at), true, false);
    }
}

// Takes the keyer's finished edges to the model. It neither cuts a send nor emits pressed(), since
// the lever press that set the keyer going has done both; one press may lead to many edges.
void InstrumentController::paddleTransition(const PaddleKeyer::Transition& transition) {
    if (transition.generation != m_keyerGeneration || !m_mode.isPaddles()) {
        return;
    }
    handle(transition.isDown ? InstrumentInput::makeKeyDown(transition.at)
                             : InstrumentInput::makeKeyUp(transition.at),
           true, false);
}

void InstrumentController::logEdge(bool down, double at, const char* from) const {
    // Type Anywhere's edges are keys typed into other applications: their times would spell
    // out what was typed.
    if (keyingLog().isDebugEnabled() && m_routing.surface != Surface::anywhere) {
        qCDebug(keyingLog, "key %s at %.3f %s, %.1f ms later", down ? "down" : "up", at, from,
                (m_clock() - at) * 1000);
    }
}

// Does for a lever press what key() does around the keyer, cutting the send and announcing the
// press, but leaves the keyer and the model alone.
void InstrumentController::leverPressed() {
    const Completion completion = m_sender.cut();
    emit pressed();
    call(completion);
}

void InstrumentController::knob(bool down) {
    // Where the knob does not key, a press still cuts a send but is not kept as held. Releases are
    // let through whatever the routing says, so a knob pressed before a change of place can still
    // come up after it.
    if (down && !m_routing.knobKeys) {
        call(m_sender.cut());
        return;
    }
    const double t = m_clock();
    m_knobHeld = down;
    if (!m_mode.isPaddles()) {
        key(RoutedKey::makeStraight(down), t);
        return;
    }
    if (!down) {
        m_keyer->knob(false, t);
        return;
    }
    const Completion completion = m_sender.cut();
    m_keyer->knob(true, t);
    emit pressed();
    call(completion);
}

// Lifts whatever the hand holds and makes queued edges outdated. The model gets a key-up only if
// it still believes the lever is down, so calling this with nothing held adds no mark.
void InstrumentController::releaseHand() {
    m_knobHeld = false;
    // Read before the reset, because it decides below whether the release still has to be sounded
    // here.
    const bool tapWasHeld = std::exchange(m_tapHeld, false);
    m_tapGeneration = m_tapKeyer->reset();
    if (!m_mode.isPaddles()) {
        if (m_leverDown) {
            // The tap keyer's reset already sounded the release of a press it made.
            handle(InstrumentInput::makeKeyUp(m_clock()), tapWasHeld, false);
        }
        return;
    }
    m_keyerGeneration = m_keyer->reset();
    if (m_leverDown) {
        handle(InstrumentInput::makeKeyUp(m_clock()), true, false);
    }
}

void InstrumentController::releaseAll() {
    const Completion completion = m_sender.cut();
    releaseHand();
    call(completion);
}

void InstrumentController::cancelPress() {
    // The release comes first: it may close a mark in the model, and forgetting the letter
    // afterwards takes that mark away as well.
    releaseHand();
    perform(m_model.forgetLetter(), false, false);
}

void InstrumentController::clear() {
    const Completion completion = m_sender.cut();
    releaseHand();
    // Called before the clearing, so that anything the completion adds to the tape or the
    // transcript is cleared with the rest.
    call(completion);
    perform(m_model.clearTape(), false, false);
    m_transcript.clear();
    m_page.send({MachineCommand::makeClearTape()});
    // perform() has already published, but with the transcript still full; this second call brings
    // out the empty text.
    publish();
}

void InstrumentController::deleteLastLetter() {
    // Read before perform(), which may empty m_currentCode. With a letter half keyed, only that
    // letter goes; a second call then takes the last one off the transcript.
    const bool keying = !m_currentCode.empty();
    perform(m_model.forgetLetter(), false, false);
    if (!keying && m_routing.transcribing) {
        m_transcript.deleteLastLetter();
    }
    publish();
}

void InstrumentController::forgetPendingLetter() {
    perform(m_model.forgetLetter(), false, false);
    publish();
}

void InstrumentController::apply(const InstrumentSettings& settings) {
    if (settings == m_settings) {
        return;
    }
    // Done while m_mode is still the old one, since releaseHand() chooses what to lift by it. A
    // change between two straight settings, such as a new speed, leaves a held key down.
    if (m_mode.isPaddles() || settings.keying.isPaddles()) {
        releaseHand();
    }
    m_settings = settings;
    m_mode = settings.keying;
    // The new generation makes edges that were queued under the old settings drop out in
    // paddleTransition().
    m_keyerGeneration = m_keyer->configure(iambicMode(m_mode), m_settings.timing);
    perform(m_model.apply(modelSettings(m_settings), senderOf(m_mode)), false, false);
    m_keying.update(InstrumentKeying{m_mode, m_routing.keyContext});
}

void InstrumentController::route(const InstrumentRouting& routing) {
    m_routing = routing;
    m_stream.setActive(routing.surface);
    // An expectation belongs to the place being left. The next place has to set its own after this
    // call, because expect() accepts it only from the surface made active here.
    m_model.expect(std::nullopt);
    m_keying.update(InstrumentKeying{m_mode, m_routing.keyContext});
}

void InstrumentController::setPrimaryMouseDown(std::function<bool()> isDown) {
    m_isPrimaryMouseDown = std::move(isDown);
}

void InstrumentController::machineEvent(const MachineEvent& event) {
    switch (event.kind) {
    case MachineEvent::Kind::knob:
        knob(event.down);
        return;
    case MachineEvent::Kind::ready:
        m_page.reloaded();
        return;
    case MachineEvent::Kind::webglError:
    case MachineEvent::Kind::probe:
    case MachineEvent::Kind::keyArea:
    case MachineEvent::Kind::contextLost:
    case MachineEvent::Kind::contextRestored:
        return;
    }
}

ListenerToken InstrumentController::subscribe(Surface surface, InstrumentListener listener) {
    return m_stream.subscribe(surface, std::move(listener));
}

// MARK: performing outputs

void InstrumentController::handle(const InstrumentInput& input, bool soundDone, bool machine) {
    perform(m_model.handle(input), soundDone, machine);
}

// Carries out the outputs in order, then publishes and delivers what they add up to. `soundDone`
// holds back only the tone, for edges that were sounded elsewhere; the printer's tick and the
// motor are heard regardless. `machine` marks outputs that are not the hand's: they stay out of
// the transcript, the hand keys and the text events, while letters and calibrations are delivered
// either way.
void InstrumentController::perform(const Outputs& outputs, bool soundDone, bool machine) {
    using Kind = InstrumentOutput::Kind;
    const bool record = m_routing.transcribing && !machine;
    std::vector<HandKey> handKeys;
    std::vector<TimedLetter> letters;
    std::vector<double> calibrations;
    std::vector<MachineCommand> batch;

    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const InstrumentOutput& output = outputs[k];
        switch (output.kind) {
        case Kind::tone:
            if (!soundDone) {
                output.on ? m_sound->keyDown() : m_sound->keyUp();
            }
            if (output.on) {
                // The run-on is counted from the end of the latest tone, so a new tone cancels it.
                // updateTicking() uses the time to place a tick at its end.
                m_runOnEnd.reset();
            } else {
                m_runOnEnd = output.at + runOn;
            }
            if (!machine) {
                // Pairs each release with its press: down at 2.00 and up at 2.06 give a mark that
                // starts at 2.00 and lasts 0.06 s. A release without a known press is left out.
                if (output.on) {
                    m_handDownAt = output.at;
                    handKeys.push_back(HandKey::makeDown(output.at));
                } else if (m_handDownAt) {
                    handKeys.push_back(
                        HandKey::makeUp(TimedMark{*m_handDownAt, output.at - *m_handDownAt}));
                    m_handDownAt.reset();
                }
            }
            break;
        case Kind::lever:
            m_leverDown = output.down;
            break;
        case Kind::markStart:
            m_sound->printerTick();
            break;
        case Kind::markEnd:
        case Kind::feed:
            break;
        case Kind::glyph:
            if (record) {
                // The letter's own code follows it in the same list; the last `current` can be
                // one element short (a calibration run closes on its last release).
                MorseCode code = m_currentCode;
                // The search ends at the next glyph, so a glyph with no timed letter of its own
                // falls back on the current code instead of borrowing the code of the letter after
                // it.
                for (std::size_t j = k + 1; j < outputs.size(); ++j) {
                    if (outputs[j].kind == Kind::glyph) {
                        break;
                    }
                    if (outputs[j].kind == Kind::timedLetter) {
                        code = outputs[j].letter.code;
                        break;
                    }
                }
                m_transcript.appendLetter(
                    output.text == QStringLiteral("SK") ? QStringLiteral("<SK>") : output.text,
                    std::move(code));
            }
            break;
        case Kind::motor:
            m_motorOn = output.on;
            m_sound->setMotor(output.on);
            break;
        case Kind::current:
            m_currentCode = output.code;
            break;
        case Kind::timedLetter:
            // What Type Anywhere reads is typed into other applications: counted, never told.
            if (m_routing.surface == Surface::anywhere) {
                qCDebug(keyingLog, "Type Anywhere read a letter (%ld so far)", ++m_anywhereLetters);
            } else {
                qCDebug(keyingLog, "letter %s", qUtf8Printable(KeyingLog::describe(output.letter)));
            }
            letters.push_back(output.letter);
            break;
        case Kind::calibrated:
            calibrations.push_back(output.unit);
            break;
        case Kind::wordGap:
            if (record) {
                m_transcript.appendSpace();
            }
            break;
        case Kind::erase:
            if (record) {
                m_transcript.eraseLastWord();
            }
            break;
        }
        for (MachineCommand& command : MachineBridge::commands(output)) {
            batch.push_back(std::move(command));
        }
    }

    // The commands of the whole list go to the page as one batch with a single latency.
    if (!batch.empty()) {
        m_page.enqueue(std::move(batch), m_sender.pictureLatency());
    }
    publish();
    updateTicking();
    const std::vector<TextEvent> texts =
        machine ? std::vector<TextEvent>{} : TextEvent::from(outputs);
    // Listeners are called last, when the state is published and the next tick is armed, so one
    // that calls back into the controller does not meet a half-finished step.
    m_stream.deliver(handKeys, letters, texts, calibrations);
}

void InstrumentController::publish() {
    InstrumentState state = m_state.value();
    // The text is fetched again only when the transcript's version has moved; otherwise the copy
    // taken from the last state still holds.
    if (m_transcript.version() != m_publishedVersion) {
        m_publishedVersion = m_transcript.version();
        state.text = m_transcript.text();
    }
    state.current = MorseString::of(m_currentCode);
    state.canClear =
        !state.text.isEmpty() || !m_currentCode.empty() || !m_model.tape().marks().empty();
    state.stageHasMarks = !m_model.session().isEmpty();
    m_state.update(std::move(state));
}

void InstrumentController::call(const Completion& completion) {
    if (completion) {
        completion();
    }
}

// MARK: ticking

void InstrumentController::updateTicking() {
    // Chooses when the next tick comes. While something moves, ticks follow one another at the
    // tick interval; at rest there is at most one, set for the word gap, and none if no gap is
    // due. A gap due at 10.4 s, seen at 10.0 s, gets a tick 0.4 s later; one already overdue gets
    // it after a normal interval.
    const double now = m_clock();
    const bool moving =
        m_motorOn || m_leverDown || !m_currentCode.empty() || m_model.letterPending();
    if (!moving) {
        cancelTick();
        // The word gap may be due after the run-on has ended: one tick waits for it.
        if (const std::optional<double> due = m_model.wordGapDue()) {
            const double delay = *due - now;
            scheduleTick(delay > 0 ? delay : tickInterval);
        }
        return;
    }
    // A tick armed while at rest waits for the word gap, seconds ahead: motion keeps its own
    // ticks, or the letter a press opens would wait for that one.
    if (m_cancelTick && m_tickDue <= now + tickInterval) {
        return;
    }
    cancelTick();
    double delay = tickInterval;
    // Shortens the wait so that a tick falls on the end of the run-on. If that end is already past
    // or at least one interval away, the normal interval stays.
    if (m_runOnEnd) {
        const double untilEnd = *m_runOnEnd - now;
        if (untilEnd > 0 && untilEnd < tickInterval) {
            delay = untilEnd;
        }
    }
    scheduleTick(delay);
}

void InstrumentController::scheduleTick(double delay) {
    std::weak_ptr<InstrumentController*> weak = m_self;
    m_tickDue = m_clock() + delay;
    // The handle is emptied before tick() runs, because the step it would cancel is the one now
    // running, and updateTicking() must not take it for a tick still to come.
    m_cancelTick = m_schedule(delay, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->m_cancelTick = nullptr;
            (*self)->tick();
        }
    });
}

void InstrumentController::cancelTick() {
    // The member is emptied before the call, so a nested cancelTick() finds nothing left to
    // cancel.
    if (Cancel cancel = std::exchange(m_cancelTick, nullptr)) {
        cancel();
    }
}

void InstrumentController::tick() {
    cancelTick();
    // The sender moves on before the model is told the time, so what it plays now is in the model
    // ahead of this tick.
    m_sender.advance();
    if (m_leverDown) {
        emit leverHeld();
        // Lifts a knob whose release never arrived: it is still marked as held although the mouse
        // button is up. With no function to ask, the button counts as up, so the knob is let go at
        // the next tick.
        if (m_knobHeld && !(m_isPrimaryMouseDown && m_isPrimaryMouseDown())) {
            knob(false);
        }
    }
    if (m_edgesInFlight->load() > 0) {
        // A keying thread took an edge before now that this thread has not handled yet: a tick
        // at now could close the letter that edge continues. The edge ticks the model at its own
        // time when it arrives; until then the next tick waits.
        qCDebug(keyingLog, "tick at %.3f waits for an edge on its way", m_clock());
        updateTicking();
        return;
    }
    // Fills a list kept between ticks instead of returning a new one each time.
    m_model.handle(InstrumentInput::makeTick(m_clock()), m_tickOutputs);
    perform(m_tickOutputs, false, false);
}

// MARK: requests of the places

void InstrumentController::endLetter() {
    perform(m_model.endLetter(m_clock()), false, false);
}

void InstrumentController::feedClear(double cm) {
    perform(m_model.feedClear(cm, m_clock()), false, false);
}

void InstrumentController::revealHeldGlyphs() {
    // Performed as the machine's and already sounded, so glyphs shown late are not written to the
    // transcript and start no tone.
    perform(m_model.revealHeldGlyphs(), true, true);
}

void InstrumentController::forgetHeldGlyphs() {
    m_model.forgetHeldGlyphs();
}

void InstrumentController::calibrate(const MorseCode& code, const QString& label) {
    m_model.calibrate(code, label);
}

void InstrumentController::cancelCalibration() {
    perform(m_model.cancelCalibration(), false, false);
}

void InstrumentController::restartSession() {
    // Gives no outputs to perform, so the state is published by hand; stageHasMarks depends on the
    // session.
    m_model.restartSession();
    publish();
}

void InstrumentController::releaseKnob() {
    // Does nothing for a knob that is already up, which knob(false) alone would pass on as another
    // release.
    if (m_knobHeld) {
        knob(false);
    }
}

void InstrumentController::playInput(const InstrumentInput& input) {
    // Input played for the machine runs through the same model as the hand's, but its tone is left
    // to whoever plays it.
    handle(input, true, true);
}

void InstrumentController::stopMachine(double at) {
    perform(m_model.stopMachine(at), true, true);
}

void InstrumentController::expect(std::optional<Expectation> expectation, Surface from) {
    // A surface that has lost the instrument may still call late; its request must not replace the
    // expectation of the active one.
    if (m_stream.active() != from) {
        return;
    }
    m_model.expect(std::move(expectation));
}

} // namespace kestrune
