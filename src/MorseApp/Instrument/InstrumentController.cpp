#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Instrument/HostClock.h"
#include "MorseApp/Instrument/MainQueue.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/IambicMode.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseCore/TextEvent.h"
#include "MorseMachine/Finish.h"
#include "MorseMachine/MachineBridge.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace kestrune {

namespace {

IambicMode iambicMode(const KeyingMode& keying) {
    return keying.isPaddles() ? keying.mode : IambicMode::a;
}

// The model always decodes straight-key edges: the paddle keyer turns paddles into edges first.
InstrumentSettings modelSettings(const InstrumentSettings& settings) {
    return InstrumentSettings(settings.timing, KeyingMode::makeStraight());
}

bool primaryMouseDown() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void cancel(Cancel& action) {
    if (Cancel cancelled = std::exchange(action, nullptr)) {
        cancelled();
    }
}

} // namespace

struct InstrumentController::Sending {
    std::uint64_t generation = 0;
    std::vector<Piece> pieces; // never empty
    double duration = 0;
    // The machine inputs of the send from its start time; none for an ear-only text.
    std::function<std::vector<PlaybackEvent>(double start)> script;
    std::map<int, int> glyphStarts; // mark that begins a glyph -> the glyph
    double latency = 0;
    SendCompletion completion;
    bool playing = false; // the sound core took the first piece
    int tries = 0;
    double t0 = 0;
    std::vector<PlaybackEvent> events;
    std::size_t next = 0;
    int marksDown = 0;
    double end = 0;
    Cancel cancelTimer; // the start retry or the next event step
    std::size_t nextPiece = 1;
    Cancel cancelHandover;
    int handoverTries = 0;
};

InstrumentController::InstrumentController(InstrumentModel model,
                                           std::shared_ptr<SoundDriving> sound,
                                           std::shared_ptr<MachineDriving> machine, Clock clock,
                                           Scheduler schedule, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_settings(m_model.settings())
    , m_mode(m_settings.keying)
    , m_sound(std::move(sound))
    , m_machine(std::move(machine))
    , m_clock(std::move(clock))
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(this))
    , m_finish(Finish::silver().id)
    , m_self(std::make_shared<InstrumentController*>(this)) {
    isPrimaryMouseDown = primaryMouseDown;
    m_model.apply(modelSettings(m_settings), senderOf(m_mode));

    m_keyer =
        std::make_shared<PaddleKeyer>(m_sound, m_clock, iambicMode(m_mode), m_settings.timing);
    m_tapKeyer = std::make_unique<TapKeyer>(m_sound);
    std::weak_ptr<InstrumentController*> weak = m_self;
    m_keyer->setDeliver([weak](const PaddleKeyer::Transition& transition) {
        MainQueue::post([weak, transition] {
            if (const auto self = weak.lock()) {
                (*self)->paddleTransition(transition);
            }
        });
    });
    m_tapKeyer->setDeliver([weak](const TapKeyer::Transition& transition) {
        MainQueue::post([weak, transition] {
            if (const auto self = weak.lock()) {
                (*self)->tapTransition(transition);
            }
        });
    });

    m_picture = std::make_unique<PictureQueue>(
        m_clock, m_schedule, [this](const PictureQueue::Item& item) { applyPicture(item); });
}

InstrumentController::~InstrumentController() {
    m_self.reset();
    cancelTick();
    if (m_sending) {
        cancel(m_sending->cancelTimer);
        cancel(m_sending->cancelHandover);
    }
    m_picture.reset();
    // Joins the keyer's thread; a key it sounded is lifted. Deliveries still on their way find
    // the controller gone.
    m_keyer.reset();
}

// MARK: keys

void InstrumentController::key(const RoutedKey& key, double at) {
    if (!m_mode.isPaddles()) {
        if (key.kind != RoutedKey::Kind::straight) {
            return;
        }
        if (key.down) {
            const Completion completion = endSendBeforeKeying();
            handle(InstrumentInput::makeKeyDown(at), false, false);
            if (onPress) {
                onPress();
            }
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
    const Completion completion = endSendBeforeKeying();
    dit ? m_keyer->leverDit(true, at) : m_keyer->leverDah(true, at);
    if (onPress) {
        onPress();
    }
    call(completion);
}

void InstrumentController::tapTransition(const TapKeyer::Transition& transition) {
    if (transition.generation != m_tapGeneration) {
        return;
    }
    if (transition.isDown) {
        const Completion completion = endSendBeforeKeying();
        m_tapHeld = true;
        handle(InstrumentInput::makeKeyDown(transition.at), true, false);
        if (onPress) {
            onPress();
        }
        call(completion);
    } else {
        m_tapHeld = false;
        handle(InstrumentInput::makeKeyUp(transition.at), true, false);
    }
}

void InstrumentController::paddleTransition(const PaddleKeyer::Transition& transition) {
    if (transition.generation != m_keyerGeneration || !m_mode.isPaddles()) {
        return;
    }
    handle(transition.isDown ? InstrumentInput::makeKeyDown(transition.at)
                             : InstrumentInput::makeKeyUp(transition.at),
           true, false);
}

void InstrumentController::knob(bool down) {
    if (down && !knobKeys) {
        call(endSendBeforeKeying());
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
    const Completion completion = endSendBeforeKeying();
    m_keyer->knob(true, t);
    if (onPress) {
        onPress();
    }
    call(completion);
}

InstrumentController::Completion InstrumentController::endSendBeforeKeying() {
    if (m_sending) {
        return finish(m_sending, false, false);
    }
    m_picture->flush();
    return {};
}

void InstrumentController::releaseHand() {
    m_knobHeld = false;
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
    const Completion completion = endSendBeforeKeying();
    releaseHand();
    call(completion);
}

void InstrumentController::cancelPress() {
    releaseHand();
    perform(m_model.forgetLetter(), false, false);
}

void InstrumentController::clear() {
    const Completion completion = endSendBeforeKeying();
    releaseHand();
    call(completion);
    perform(m_model.clearTape(), false, false);
    m_transcript.clear();
    sendToMachine({MachineCommand::makeClearTape()});
    publish();
}

void InstrumentController::deleteLastLetter() {
    const bool keying = !m_currentCode.empty();
    perform(m_model.forgetLetter(), false, false);
    if (!keying && transcribing) {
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
    if (m_mode.isPaddles() || settings.keying.isPaddles()) {
        releaseHand();
    }
    m_settings = settings;
    m_mode = settings.keying;
    m_keyerGeneration = m_keyer->configure(iambicMode(m_mode), m_settings.timing);
    perform(m_model.apply(modelSettings(m_settings), senderOf(m_mode)), false, false);
}

void InstrumentController::setActiveSurface(std::optional<Surface> surface) {
    m_stream.setActive(surface);
    m_model.expect(std::nullopt);
}

ListenerToken InstrumentController::subscribe(Surface surface, InstrumentListener listener) {
    return m_stream.subscribe(surface, std::move(listener));
}

// MARK: performing outputs

void InstrumentController::handle(const InstrumentInput& input, bool soundDone, bool machine) {
    perform(m_model.handle(input), soundDone, machine);
}

void InstrumentController::perform(const Outputs& outputs, bool soundDone, bool machine) {
    using Kind = InstrumentOutput::Kind;
    const bool record = transcribing && !machine;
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
                m_runOnEnd.reset();
            } else {
                m_runOnEnd = output.at + runOn;
            }
            if (!machine) {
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

    if (!batch.empty()) {
        m_picture->enqueue(std::move(batch), pictureLatency());
    }
    publish();
    updateTicking();
    const std::vector<TextEvent> texts =
        machine ? std::vector<TextEvent>{} : TextEvent::from(outputs);
    m_stream.deliver(handKeys, letters, texts, calibrations);
}

void InstrumentController::publish() {
    if (m_transcript.version() != m_publishedVersion) {
        m_publishedVersion = m_transcript.version();
        if (m_text != m_transcript.text()) {
            m_text = m_transcript.text();
            emit textChanged(m_text);
        }
    }
    const QString current = MorseString::of(m_currentCode);
    if (current != m_current) {
        m_current = current;
        emit currentChanged(m_current);
    }
    const bool canClear =
        !m_text.isEmpty() || !m_currentCode.empty() || !m_model.tape().marks().empty();
    if (canClear != m_canClear) {
        m_canClear = canClear;
        emit canClearChanged(m_canClear);
    }
    const bool stageHasMarks = !m_model.session().isEmpty();
    if (stageHasMarks != m_stageHasMarks) {
        m_stageHasMarks = stageHasMarks;
        emit stageHasMarksChanged(m_stageHasMarks);
    }
}

void InstrumentController::applyPicture(const PictureQueue::Item& item) {
    if (const auto* batch = std::get_if<PictureQueue::Batch>(&item)) {
        sendToMachine(*batch);
    } else if (onSendingGlyph) {
        onSendingGlyph(std::get<PictureQueue::GlyphMarker>(item).index);
    }
}

void InstrumentController::sendToMachine(const std::vector<MachineCommand>& commands) {
    m_machine->send(commands);
}

void InstrumentController::call(const Completion& completion) {
    if (completion) {
        completion();
    }
}

// MARK: ticking

void InstrumentController::updateTicking() {
    const bool moving = m_motorOn || m_leverDown || !m_currentCode.empty();
    if (!moving) {
        cancelTick();
        // The word gap may be due after the run-on has ended: one tick waits for it.
        if (const std::optional<double> due = m_model.wordGapDue()) {
            const double delay = *due - m_clock();
            scheduleTick(delay > 0 ? delay : tickInterval);
        }
        return;
    }
    if (m_cancelTick) {
        return;
    }
    double delay = tickInterval;
    if (m_runOnEnd) {
        const double untilEnd = *m_runOnEnd - m_clock();
        if (untilEnd > 0 && untilEnd < tickInterval) {
            delay = untilEnd;
        }
    }
    scheduleTick(delay);
}

void InstrumentController::scheduleTick(double delay) {
    std::weak_ptr<InstrumentController*> weak = m_self;
    m_cancelTick = m_schedule(delay, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->m_cancelTick = nullptr;
            (*self)->tick();
        }
    });
}

void InstrumentController::cancelTick() {
    if (Cancel cancel = std::exchange(m_cancelTick, nullptr)) {
        cancel();
    }
}

void InstrumentController::tick() {
    cancelTick();
    advancePlayback();
    if (m_leverDown) {
        if (whileLeverDown) {
            whileLeverDown();
        }
        if (m_knobHeld && !(isPrimaryMouseDown && isPrimaryMouseDown())) {
            knob(false);
        }
    }
    m_model.handle(InstrumentInput::makeTick(m_clock()), m_tickOutputs);
    perform(m_tickOutputs, false, false);
}

// MARK: the machine page's state

void InstrumentController::setFinish(const QString& id) {
    const std::optional<Finish> named = Finish::named(id);
    const QString shown = named ? named->id : Finish::silver().id;
    if (shown == m_finish) {
        return;
    }
    m_finish = shown;
    emit finishChanged(m_finish);
    sendToMachine({MachineCommand::makeFinish(m_finish)});
}

double InstrumentController::ghostUnit(double unit) {
    if (std::isnan(unit)) {
        return minGhostUnit;
    }
    return std::clamp(unit, minGhostUnit, maxGhostUnit);
}

void InstrumentController::showGhost(const MorseCode& code, const QString& label,
                                     std::optional<double> unit) {
    const double u = ghostUnit(unit.value_or(handUnit()));
    m_ghost = MachineCommand::ghost(code, u, label);
    sendToMachine({*m_ghost});
}

void InstrumentController::clearGhost() {
    if (!m_ghost) {
        return;
    }
    m_ghost.reset();
    sendToMachine({MachineCommand::makeClearGhost()});
}

void InstrumentController::setFraming(Framing framing) {
    m_framing = framing;
    sendToMachine({MachineCommand::makeFraming(framing)});
}

void InstrumentController::resetView() {
    sendToMachine({MachineCommand::makeViewReset()});
}

void InstrumentController::machineEvent(const MachineEvent& event) {
    switch (event.kind) {
    case MachineEvent::Kind::knob:
        knob(event.down);
        return;
    case MachineEvent::Kind::ready:
        if (m_knobHeld) {
            knob(false);
        }
        m_picture->dropBatches();
        tick();
        sendToMachine(stateCommands());
        return;
    case MachineEvent::Kind::webglError:
    case MachineEvent::Kind::probe:
    case MachineEvent::Kind::keyArea:
    case MachineEvent::Kind::contextLost:
    case MachineEvent::Kind::contextRestored:
        return;
    }
}

std::vector<MachineCommand> InstrumentController::stateCommands() const {
    const TapeLog& tape = m_model.tape();
    std::vector<MachineCommand> commands;
    commands.reserve(6 + 2 * tape.marks().size() + tape.glyphs().size());
    commands.push_back(MachineCommand::makeFinish(m_finish));
    commands.push_back(MachineCommand::makeLight(m_sending ? MachineCommand::LightMode::dim
                                                           : MachineCommand::LightMode::breathe));
    commands.push_back(MachineCommand::makeClearTape());
    for (const TapeMark& mark : tape.marks()) {
        commands.push_back(MachineCommand::makeMarkStart(mark.start));
        if (mark.end) {
            commands.push_back(MachineCommand::makeMarkEnd(*mark.end));
        }
    }
    for (const TapeGlyph& glyph : tape.glyphs()) {
        commands.push_back(MachineCommand::makeGlyph(glyph.text, glyph.at));
    }
    commands.push_back(MachineCommand::makeFeed(tape.feed(), tape.motorRunning() ? feedRate : 0));
    commands.push_back(m_leverDown ? MachineCommand::makePress() : MachineCommand::makeRelease());
    if (m_framing) {
        commands.push_back(MachineCommand::makeFraming(*m_framing));
    }
    if (m_ghost) {
        commands.push_back(*m_ghost);
    }
    return commands;
}

// MARK: requests of the places

void InstrumentController::endLetter() {
    perform(m_model.endLetter(m_clock()), false, false);
}

void InstrumentController::feedClear(double cm) {
    perform(m_model.feedClear(cm, m_clock()), false, false);
}

void InstrumentController::revealHeldGlyphs() {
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
    m_model.restartSession();
    publish();
}

void InstrumentController::expect(std::optional<Expectation> expectation, Surface from) {
    if (m_stream.active() != from) {
        return;
    }
    m_model.expect(std::move(expectation));
}

// MARK: sending

std::vector<std::optional<std::size_t>>
InstrumentController::firstMarks(const MorseTimeline& timeline) {
    const std::vector<TimedMark>& marks = timeline.marks;
    std::vector<std::optional<std::size_t>> firsts;
    firsts.reserve(timeline.glyphs.size());
    std::size_t c = 0;
    for (const TimedGlyph& glyph : timeline.glyphs) {
        while (c < marks.size() && marks[c].start < glyph.start - glyphTolerance) {
            ++c;
        }
        if (c < marks.size() && marks[c].start < glyph.end - glyphTolerance) {
            firsts.emplace_back(c);
        } else {
            firsts.emplace_back(std::nullopt);
        }
    }
    return firsts;
}

std::vector<InstrumentController::Piece>
InstrumentController::pieces(const MorseTimeline& timeline) {
    const std::vector<TimedMark>& marks = timeline.marks;
    if (marks.size() <= static_cast<std::size_t>(maxChunkMarks)) {
        return {Piece{timeline, 0}};
    }
    const std::vector<std::optional<std::size_t>> firsts = firstMarks(timeline);
    std::set<qsizetype> letterStarts;
    std::set<qsizetype> wordStarts;
    for (std::size_t g = 0; g < firsts.size(); ++g) {
        if (!firsts[g]) {
            continue;
        }
        const auto first = static_cast<qsizetype>(*firsts[g]);
        letterStarts.insert(first);
        if (g > 0 && timeline.glyphs[g].wordStart) {
            wordStarts.insert(first);
        }
    }
    const std::vector<qsizetype> bounds =
        SessionTape::chunkBounds(marks, wordStarts, letterStarts, maxChunkMarks);
    std::vector<Piece> result;
    result.reserve(bounds.size() - 1);
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const auto lo = static_cast<std::size_t>(bounds[b]);
        const auto hi = static_cast<std::size_t>(bounds[b + 1]);
        Piece piece;
        if (lo < hi) {
            piece.offset = marks[lo].start;
            piece.timeline.marks.reserve(hi - lo);
            for (std::size_t m = lo; m < hi; ++m) {
                piece.timeline.marks.push_back({marks[m].start - piece.offset, marks[m].duration});
            }
            piece.timeline.duration = piece.timeline.marks.back().end();
        }
        result.push_back(std::move(piece));
    }
    return result;
}

std::vector<InstrumentController::Piece> InstrumentController::pieces(const SessionTape& rebased) {
    if (rebased.marks.size() <= static_cast<std::size_t>(maxChunkMarks)) {
        return {Piece{rebased.timeline(), 0}};
    }
    std::vector<Piece> result;
    std::size_t first = 0;
    for (const SessionTape& chunk : rebased.chunks(maxChunkMarks)) {
        const double offset = first < rebased.marks.size() ? rebased.marks[first].start : 0;
        result.push_back(Piece{chunk.timeline(), chunk.marks.empty() ? 0 : offset});
        first += chunk.marks.size();
    }
    return result;
}

bool InstrumentController::sendText(const QString& text, const MorseTiming& timing,
                                    std::optional<std::vector<QString>> labels,
                                    GlyphDisplay display, SendCompletion completion) {
    MorseTimeline timeline = Encoder::timeline(text, timing);
    std::vector<QString> printed =
        labels ? std::move(*labels) : PlaybackScript::tapeLabels(timeline);
    if (timeline.marks.empty() || printed.size() != timeline.glyphs.size()) {
        return false;
    }
    auto sending = std::make_shared<Sending>();
    const std::vector<std::optional<std::size_t>> firsts = firstMarks(timeline);
    for (std::size_t g = 0; g < firsts.size(); ++g) {
        if (firsts[g]) {
            sending->glyphStarts.try_emplace(static_cast<int>(*firsts[g]), static_cast<int>(g));
        }
    }
    sending->pieces = pieces(timeline);
    sending->duration = timeline.duration;
    if (display != GlyphDisplay::earOnly) {
        sending->script = [timeline, printed = std::move(printed),
                           shown = display == GlyphDisplay::shown, timing](double start) {
            return PlaybackScript::events(timeline, printed, start, shown, timing);
        };
    }
    sending->completion = std::move(completion);
    begin(std::move(sending));
    return true;
}

bool InstrumentController::sendTape(const SessionTape& tape, SendCompletion completion) {
    if (tape.isEmpty()) {
        return false;
    }
    SessionTape rebased = tape.rebased();
    auto sending = std::make_shared<Sending>();
    sending->pieces = pieces(rebased);
    for (std::size_t i = 0; i < rebased.letters.size(); ++i) {
        sending->glyphStarts.try_emplace(static_cast<int>(rebased.letters[i].first),
                                         static_cast<int>(i));
    }
    sending->duration = rebased.duration();
    sending->script = [rebased = std::move(rebased)](double start) {
        return rebased.events(start);
    };
    sending->completion = std::move(completion);
    begin(std::move(sending));
    return true;
}

void InstrumentController::stopSending(bool printingCut) {
    if (m_sending) {
        call(finish(m_sending, false, printingCut));
        return;
    }
    m_picture->flush();
}

void InstrumentController::begin(std::shared_ptr<Sending> sending) {
    const double latency = outputLatency ? outputLatency() : 0.0;
    // A latency that is not a number would hold the page back for ever.
    sending->latency = std::isfinite(latency) ? std::max(latency, 0.0) : 0.0;
    sending->generation = ++m_sendGeneration;

    const Completion cut = endSendBeforeKeying();
    releaseHand();
    m_sending = sending;
    setIsSending(true);
    sendToMachine({MachineCommand::makeLight(MachineCommand::LightMode::dim)});
    if (onSend) {
        onSend();
    }
    startPlayback(sending->generation);
    call(cut);
}

bool InstrumentController::runs(std::uint64_t generation) const {
    return m_sending && m_sending->generation == generation;
}

Cancel InstrumentController::scheduleStep(std::uint64_t generation, double delay,
                                          SendingStep step) {
    std::weak_ptr<InstrumentController*> weak = m_self;
    return m_schedule(std::max(delay, 0.0), [weak, generation, step] {
        if (const auto self = weak.lock()) {
            ((*self)->*step)(generation);
        }
    });
}

void InstrumentController::startPlayback(std::uint64_t generation) {
    if (!runs(generation)) {
        return;
    }
    const std::shared_ptr<Sending> sending = m_sending;
    cancel(sending->cancelTimer);
    const double start = m_clock() + startLead;
    const Piece& first = sending->pieces.front();
    if (!m_sound->play(first.timeline, HostClock::hostTime(start + first.offset))) {
        if (sending->tries < maxRetries) {
            ++sending->tries;
            sending->cancelTimer =
                scheduleStep(generation, retryInterval, &InstrumentController::startPlayback);
        } else {
            call(finish(sending, false, false));
        }
        return;
    }
    sending->playing = true;
    sending->t0 = start;
    if (sending->script) {
        sending->events = sending->script(start);
    }
    sending->end = sending->events.empty() ? start + sending->duration : sending->events.back().at;
    scheduleHandover(*sending);
    advancePlayback();
}

void InstrumentController::advanceSend(std::uint64_t generation) {
    if (runs(generation)) {
        advancePlayback();
    }
}

void InstrumentController::advancePlayback() {
    const std::shared_ptr<Sending> sending = m_sending;
    if (!sending || !sending->playing) {
        return;
    }
    cancel(sending->cancelTimer);
    const double now = m_clock();
    while (sending->next < sending->events.size()) {
        const PlaybackEvent event = sending->events[sending->next];
        if (now < event.at) {
            sending->cancelTimer = scheduleStep(sending->generation, event.at - now,
                                                &InstrumentController::advanceSend);
            return;
        }
        ++sending->next;
        // The sound core already plays the marks.
        handle(event.input, true, true);
        if (m_sending != sending) {
            return;
        }
        if (event.input.kind == InstrumentInput::Kind::machineDown) {
            if (const auto glyph = sending->glyphStarts.find(sending->marksDown);
                glyph != sending->glyphStarts.end()) {
                m_picture->enqueue(PictureQueue::GlyphMarker{glyph->second}, sending->latency);
            }
            ++sending->marksDown;
            if (m_sending != sending) {
                return;
            }
        }
    }
    // An end that is not a number ends the send now rather than never.
    if (!(sending->end > now)) {
        call(finish(sending, true, false));
        return;
    }
    sending->cancelTimer =
        scheduleStep(sending->generation, sending->end - now, &InstrumentController::advanceSend);
}

void InstrumentController::scheduleHandover(Sending& sending) {
    cancel(sending.cancelHandover);
    if (sending.nextPiece >= sending.pieces.size()) {
        return;
    }
    const Piece& previous = sending.pieces[sending.nextPiece - 1];
    const Piece& next = sending.pieces[sending.nextPiece];
    const double previousEnd =
        previous.timeline.marks.empty() ? 0.0 : previous.timeline.marks.back().end();
    const double due = std::max(previous.offset + sending.t0 + previousEnd + handoverAfter,
                                next.offset + sending.t0 - handoverAhead);
    sending.cancelHandover =
        scheduleStep(sending.generation, due - m_clock(), &InstrumentController::handover);
}

void InstrumentController::handover(std::uint64_t generation) {
    if (!runs(generation) || m_sending->nextPiece >= m_sending->pieces.size()) {
        return;
    }
    const std::shared_ptr<Sending> sending = m_sending;
    sending->cancelHandover = nullptr;
    const Piece& piece = sending->pieces[sending->nextPiece];
    if (!m_sound->play(piece.timeline, HostClock::hostTime(piece.offset + sending->t0))) {
        if (sending->handoverTries >= maxRetries) {
            call(finish(sending, false, false));
            return;
        }
        ++sending->handoverTries;
        sending->cancelHandover =
            scheduleStep(generation, retryInterval, &InstrumentController::handover);
        return;
    }
    sending->handoverTries = 0;
    ++sending->nextPiece;
    scheduleHandover(*sending);
}

InstrumentController::Completion
InstrumentController::finish(const std::shared_ptr<Sending>& running, bool completed,
                             bool printingCut) {
    if (!running || m_sending != running) {
        return {};
    }
    // The send may be the last owner of itself.
    const std::shared_ptr<Sending> sending = running;
    cancel(sending->cancelTimer);
    cancel(sending->cancelHandover);
    m_sending.reset();
    if (sending->playing) {
        m_sound->stopPlayback();
    }
    if (!completed) {
        // The page catches up with everything already performed.
        m_picture->flush();
        const double t = m_clock();
        if (printingCut) {
            const auto print =
                std::find_if(sending->events.begin() + static_cast<std::ptrdiff_t>(sending->next),
                             sending->events.end(), [](const PlaybackEvent& event) {
                                 return event.input.kind == InstrumentInput::Kind::printText;
                             });
            if (print != sending->events.end()) {
                handle(InstrumentInput::makeMachineUp(t), true, true);
                handle(InstrumentInput::makePrintText(print->input.text, t, print->input.shown),
                       true, true);
            }
        }
        perform(m_model.stopMachine(t), true, true);
    }
    setIsSending(false);
    m_picture->enqueue(
        PictureQueue::Batch{MachineCommand::makeLight(MachineCommand::LightMode::breathe)},
        pictureLatency());
    m_picture->enqueue(PictureQueue::GlyphMarker{std::nullopt}, pictureLatency());
    if (!sending->completion) {
        return {};
    }
    return [completion = std::move(sending->completion), completed] { completion(completed); };
}

void InstrumentController::setIsSending(bool sending) {
    if (sending == m_isSending) {
        return;
    }
    m_isSending = sending;
    emit isSendingChanged(m_isSending);
}

double InstrumentController::pictureLatency() const {
    return m_sending ? m_sending->latency : 0.0;
}

} // namespace kestrune
