/*
 * Turns timed key, paddle and playback inputs into ordered outputs while keeping the paper, the
 * session tape and the decoder in step. Hand, keyer and calibration presses come in through
 * keyDown and keyUp, playback marks through machineDown and machineUp. Both paths meet in
 * pressOnPaper and liftFromPaper, and m_openMark lets only one mark be open at a time. Spans and
 * presses gathered on release wait in lists until a letter closes, when reportLetter or printText
 * takes them and places the text over their stretch of paper.
 */
#include "MorseCore/InstrumentModel.h"

#include "MorseCore/Calibration.h"
#include "MorseCore/MorseTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// The printed text of a closed letter; none for the error prosign, which prints nothing.
std::optional<QString> letterText(const DecoderEvent& event) {
    if (event.kind == DecoderEvent::Kind::unknown || !event.glyph) {
        return QStringLiteral("?");
    }
    if (const auto prosign = event.glyph->prosignValue()) {
        // SK is the one prosign with a printed form; the others give no text, so reportLetter adds
        // no glyph for them.
        if (*prosign == Prosign::sk) {
            return QStringLiteral("SK");
        }
        return std::nullopt;
    }
    return event.glyph->characterText();
}

// The hand's pending marks of the session tape up to the one released at `lastRelease` become
// a letter; later marks stay pending for the next.
void handLetterUpTo(SessionTape& session, const QString& text, double lastRelease) {
    // The key says whether the marks are a playback's, so false finds the first hand mark still
    // without a letter. With no such entry or no origin, nothing is recorded.
    const auto first = session.pendingFirst.find(false);
    if (first == session.pendingFirst.end() || !session.origin) {
        return;
    }
    const auto size = static_cast<qsizetype>(session.marks.size());
    const auto mark = [&](qsizetype i) { return session.marks[static_cast<std::size_t>(i)]; };
    qsizetype last = first->second;
    for (qsizetype i = first->second; i < size; ++i) {
        if (mark(i).machine) {
            continue;
        }
        // Mark starts are relative to the session origin while lastRelease is on the input clock,
        // hence the sum. The tolerance absorbs rounding: with origin 10, start 0.5 and duration
        // 0.1, a release at 10.6 still includes the mark.
        if (*session.origin + mark(i).start + mark(i).duration > lastRelease + 1e-9) {
            break;
        }
        last = i;
    }
    // The count is a range of indices, so playback marks lying in between are included: first 4
    // and last 6 give 3.
    session.letters.push_back({text, first->second, last - first->second + 1, false});
    qsizetype next = last + 1;
    // The pending index must point at a hand mark, so playback marks after the letter are skipped;
    // when no hand mark follows, the entry is erased.
    while (next < size && mark(next).machine) {
        ++next;
    }
    if (next < size) {
        first->second = next;
    } else {
        session.pendingFirst.erase(first);
    }
}

bool isError(const DecoderEvent& event) {
    return event.kind == DecoderEvent::Kind::glyph && event.glyph &&
           event.glyph->prosignValue() == Prosign::error;
}

} // namespace

// The sender expression appears twice on purpose: m_sender is declared after m_decoder, so it is
// not yet initialised when the decoder is built and cannot be read there.
InstrumentModel::InstrumentModel(const InstrumentSettings& settings, std::optional<Sender> sender,
                                 std::optional<double> handUnit)
    : m_settings(settings)
    , m_decoder(seed(sender.value_or(senderOf(settings.keying)), settings.timing, handUnit))
    , m_keyer(keyerMode(settings.keying), settings.timing)
    , m_sender(sender.value_or(senderOf(settings.keying)))
    , m_handUnit(handUnit) {}

double InstrumentModel::seed(Sender sender, const MorseTiming& timing,
                             std::optional<double> handUnit) {
    // The effective (Farnsworth) speed stretches only the gaps, never a keyer's elements.
    return sender == Sender::keyer ? timing.unit() : StraightKeyDecoder::seedUnit(handUnit);
}

// With a straight key, handle passes nothing to the keyer, so the mode given here has no effect
// until paddles are chosen.
IambicMode InstrumentModel::keyerMode(const KeyingMode& keying) {
    return keying.isPaddles() ? keying.mode : IambicMode::a;
}

// Keeps the largest finite time seen: after 5.0, an input at 4.8 leaves it at 5.0. apply and
// clearTape, which receive no time of their own, release an open mark at this time.
void InstrumentModel::noteTime(double t) {
    if (!std::isfinite(t)) {
        return;
    }
    m_latestTime = m_latestTime ? std::max(*m_latestTime, t) : t;
}

// A run can stay armed while the sender is not the hand. It then takes no presses and does not
// affect the current code shown.
bool InstrumentModel::calibrating() const {
    return m_calibration && m_sender == Sender::hand;
}

std::vector<InstrumentOutput> InstrumentModel::handle(const InstrumentInput& input) {
    Outputs out;
    out.reserve(typicalOutputs);
    handle(input, out);
    return out;
}

void InstrumentModel::handle(const InstrumentInput& input, Outputs& out) {
    // Cleared before the time check, so an ignored input leaves an empty list and not the outputs
    // of the caller's previous step.
    out.clear();
    const double t = input.at;
    // A time that is not finite would corrupt the session tape's times and the paper's feed.
    if (!std::isfinite(t)) {
        return;
    }
    noteTime(t);
    // Key inputs count only with the straight key and paddle inputs only with paddles; the unused
    // kind changes nothing but the latest time.
    const bool paddles = m_settings.keying.isPaddles();
    switch (input.kind) {
    case InstrumentInput::Kind::keyDown:
        if (!paddles) {
            keyDown(t, out);
        }
        break;
    case InstrumentInput::Kind::keyUp:
        if (!paddles) {
            keyUp(t, out);
        }
        break;
    case InstrumentInput::Kind::paddles:
        if (paddles) {
            keyerTransitions(m_keyer.paddles(input.dit, input.dah, t), out);
            tickTail(t, out);
        }
        break;
    case InstrumentInput::Kind::tick:
        if (paddles) {
            // The keyer's elements are applied before the tail, so the decoder has them before it
            // judges the silence up to t.
            keyerTransitions(m_keyer.tick(t), out);
        }
        tickTail(t, out);
        break;
    case InstrumentInput::Kind::machineDown:
        machineDown(t, out);
        break;
    case InstrumentInput::Kind::machineUp:
        machineUp(t, out);
        break;
    case InstrumentInput::Kind::printText:
        printText(input, out);
        break;
    case InstrumentInput::Kind::printWordGap:
        m_session.wordGap();
        out.push_back(InstrumentOutput::makeWordGap());
        break;
    }
}

// Keyer elements take the same path as hand presses, but at each transition's own time instead of
// the input's, so a late tick does not stretch an element.
void InstrumentModel::keyerTransitions(const std::vector<IambicKeyer::KeyTransition>& transitions,
                                       Outputs& out) {
    for (const IambicKeyer::KeyTransition& transition : transitions) {
        if (transition.isDown) {
            keyDown(transition.at, out);
        } else {
            keyUp(transition.at, out);
        }
    }
}

// The decoder runs before the motor and feed are reported, so letters and word gaps come out ahead
// of the feed. The closing reportCurrent sends nothing if the code was already reported with the
// events.
void InstrumentModel::tickTail(double t, Outputs& out) {
    m_tape.advance(t);
    reportDecoderEvents(m_decoder.tick(t), out);
    reportMotorAndFeed(t, out);
    reportCurrent(out);
}

void InstrumentModel::keyDown(double t, Outputs& out) {
    if (calibrating()) {
        calibrationKeyDown(t, out);
    } else {
        handKeyDown(t, out);
    }
}

// The release follows the kind of the open mark, not calibrating(), so a press that began before a
// calibration was started or cancelled still ends on the path that opened it.
void InstrumentModel::keyUp(double t, Outputs& out) {
    // A key up never ends a playback's mark.
    releaseOpenMark(t, false, out);
}

// Tone and lever down, and a mark of the given kind begun on the paper and the session tape.
void InstrumentModel::pressOnPaper(double t, OpenMark kind, Outputs& out) {
    out.push_back(InstrumentOutput::makeTone(true, t));
    out.push_back(InstrumentOutput::makeLever(true));
    const double cm = m_tape.markStart(t);
    // Calibration marks are recorded as the hand's; only playback marks carry the machine flag.
    m_session.markDown(t, kind == OpenMark::machine);
    m_openMarkStart = cm;
    m_openMark = kind;
    out.push_back(InstrumentOutput::makeMarkStart(cm));
}

// Tone and lever up, and the open mark ended; its span on the paper.
InstrumentModel::Span InstrumentModel::liftFromPaper(double t, Outputs& out) {
    out.push_back(InstrumentOutput::makeTone(false, t));
    out.push_back(InstrumentOutput::makeLever(false));
    const double cm = m_tape.markEnd(t);
    m_session.markUp(t);
    // Without a known start the span shrinks to a point at the release position.
    const double start = m_openMarkStart.value_or(cm);
    m_openMarkStart.reset();
    m_openMark = OpenMark::none;
    out.push_back(InstrumentOutput::makeMarkEnd(cm));
    return {start, cm};
}

void InstrumentModel::handKeyDown(double t, Outputs& out) {
    // A press during any open mark is ignored, a playback's included. The key up that follows
    // leaves a playback's mark open too.
    if (m_openMark != OpenMark::none) {
        return;
    }
    // Taken before any output: the press may close the previous letter or mark a word gap.
    const std::vector<DecoderEvent> events = m_decoder.press(t);
    pressOnPaper(t, OpenMark::hand, out);
    m_openPressStart = t;
    reportMotorAndFeed(t, out);
    // The previous letter is reported after the new mark has begun, yet its printed span stays
    // right, because a mark joins m_letterMarks only on release.
    reportDecoderEvents(events, out);
}

void InstrumentModel::handKeyUp(double t, Outputs& out) {
    const auto [start, cm] = liftFromPaper(t, out);
    const double pressStart = std::exchange(m_openPressStart, std::nullopt).value_or(t);
    // A bounce makes no element, so its mark stays outside the letter's printed span.
    if (!m_decoder.release(t).empty()) {
        // Both lists grow together and stay in the same order; reportLetter relies on this when it
        // takes equal counts from their fronts.
        m_letterMarks.push_back({start, cm});
        m_letterPresses.push_back({pressStart, t - pressStart});
    }
    reportMotorAndFeed(t, out);
    reportCurrent(out);
}

void InstrumentModel::calibrationKeyDown(double t, Outputs& out) {
    if (m_openMark != OpenMark::none) {
        return;
    }
    // The pause runs from the last counted release to this press and must exceed the limit: after
    // a release at 10.0, a press at 13.0 continues the count and one at 13.5 starts it again.
    if (m_calibration->lastRelease && t - *m_calibration->lastRelease > calibrationRestart) {
        restartCalibrationCount();
    }
    pressOnPaper(t, OpenMark::calibration, out);
    m_openPressStart = t;
    reportMotorAndFeed(t, out);
    reportCurrent(out);
}

void InstrumentModel::calibrationKeyUp(double t, Outputs& out) {
    const auto [start, cm] = liftFromPaper(t, out);
    const std::optional<double> pressStart = std::exchange(m_openPressStart, std::nullopt);
    // Presses shorter than the decoder's bounce limit count for nothing here either.
    if (calibrating() && pressStart && t - *pressStart >= StraightKeyDecoder::bounceLimit) {
        CalibrationRun& run = *m_calibration;
        run.presses.push_back({*pressStart, t - *pressStart});
        run.marks.push_back({start, cm});
        run.lastRelease = t;
        // finishCalibration empties m_calibration, so the reference run must not be used after
        // this call.
        if (run.presses.size() >= run.code.size()) {
            finishCalibration(out);
        }
    }
    reportMotorAndFeed(t, out);
    reportCurrent(out);
}

void InstrumentModel::finishCalibration(Outputs& out) {
    // Taking the run out first makes calibrating() false, so the reportCurrent that follows in
    // calibrationKeyUp shows the decoder's code again.
    CalibrationRun run = *std::exchange(m_calibration, std::nullopt);

    std::optional<double> unit = median(Calibration::samples(run.presses, run.code));
    // When the samples give no median, the middle press duration stands in: 0.08, 0.10 and 0.30
    // give 0.10. An even count takes the upper of the two middle values, and no presses at all
    // give the learner's unit.
    if (!unit) {
        std::vector<double> durations;
        durations.reserve(run.presses.size());
        for (const TimedMark& press : run.presses) {
            durations.push_back(press.duration);
        }
        std::ranges::sort(durations);
        unit =
            durations.empty() ? StraightKeyDecoder::learnerUnit : durations[durations.size() / 2];
    }
    // The limits bound what one odd run can do: 0.02 becomes 0.03 and 0.5 becomes 0.4.
    const double measured = std::clamp(*unit, minCalibratedUnit, maxCalibratedUnit);
    m_decoder.reseed(measured);
    // An older seed still waiting would otherwise replace the measured one when the next letter
    // closes.
    m_pendingUnit.reset();
    m_handUnit = measured;

    if (!run.marks.empty()) {
        // The label is centred over the whole run: marks from 10.0 to 10.4 and from 11.0 to 11.6
        // cm put it at 10.8.
        const double lo = run.marks.front().start;
        const double hi = run.marks.back().end;
        m_session.letter(run.label, false, false);
        m_tape.addGlyph(run.label, lo, hi);
        out.push_back(InstrumentOutput::makeGlyph(run.label, (lo + hi) / 2));
    } else {
        m_session.leaveUnprinted(false);
    }
    // The glyph is looked up before run.code is moved into the timed letter.
    std::optional<MorseGlyph> glyph = MorseTable::glyph(run.code);
    out.push_back(InstrumentOutput::makeTimedLetter(TimedLetter{
        std::move(run.code), std::move(glyph), std::move(run.presses), measured, false}));
    out.push_back(InstrumentOutput::makeCalibrated(measured));
}

// Drops the presses counted so far but keeps the code and label, so the run goes on from its first
// element. The marks already made get no letter.
void InstrumentModel::restartCalibrationCount() {
    if (!m_calibration) {
        return;
    }
    m_session.leaveUnprinted(false);
    m_calibration->presses.clear();
    m_calibration->marks.clear();
    m_calibration->lastRelease.reset();
}

void InstrumentModel::machineDown(double t, Outputs& out) {
    // If a hand mark is open, the playback's mark is skipped, and its machineUp is then ignored
    // because the open mark is of another kind.
    if (m_openMark != OpenMark::none) {
        return;
    }
    pressOnPaper(t, OpenMark::machine, out);
    reportMotorAndFeed(t, out);
}

void InstrumentModel::machineUp(double t, Outputs& out) {
    if (m_openMark != OpenMark::machine) {
        return;
    }
    const auto [start, cm] = liftFromPaper(t, out);
    m_machineMarks.push_back({start, cm});
    reportMotorAndFeed(t, out);
}

void InstrumentModel::printText(const InstrumentInput& input, Outputs& out) {
    // The marks are taken whatever happens next, so they can never widen the span of the following
    // letter.
    const std::vector<Span> spans = std::exchange(m_machineMarks, {});
    if (input.text.isEmpty()) {
        m_session.leaveUnprinted(true);
        return;
    }
    if (spans.empty()) {
        return;
    }
    const Span span{spans.front().start, spans.back().end};
    m_session.letter(input.text, false, true);
    m_tape.advance(input.at);
    // A held letter is already on the session tape; only its paper glyph and output wait for
    // revealHeldGlyphs.
    if (!input.shown) {
        m_heldGlyphs.push_back({input.text, span});
        return;
    }
    m_tape.addGlyph(input.text, span.start, span.end);
    out.push_back(InstrumentOutput::makeGlyph(input.text, (span.start + span.end) / 2));
}

void InstrumentModel::reportDecoderEvents(const std::vector<DecoderEvent>& events, Outputs& out) {
    const auto closesLetter = [](const DecoderEvent& event) {
        return event.kind == DecoderEvent::Kind::glyph || event.kind == DecoderEvent::Kind::unknown;
    };
    // Letters are counted first so that the final one can be recognised: for glyph, glyph, word
    // gap the count is 2, and the second glyph is passed on as the last of the run.
    const auto letters = std::ranges::count_if(events, closesLetter);
    std::ptrdiff_t closed = 0;
    for (const DecoderEvent& event : events) {
        if (closesLetter(event)) {
            reportLetter(event, ++closed == letters, out);
        } else if (event.kind == DecoderEvent::Kind::wordGap) {
            m_session.wordGap();
            out.push_back(InstrumentOutput::makeWordGap());
        }
    }
    if (!events.empty()) {
        reportCurrent(out);
    }
}

// One closed letter. The first letters after a seeding may close as one run split in several
// (a fast hand's letters that ran together): each but the last takes as many of the run's marks
// and presses as its code has elements, and the last one takes the rest, as the decoder's last
// letter describes it.
void InstrumentModel::reportLetter(const DecoderEvent& event, bool lastOfRun, Outputs& out) {
    // A seed set aside by apply or restartHand takes effect when a letter closes. The exchange
    // clears it, so further letters of the same run do not reseed again.
    if (m_pendingUnit) {
        m_decoder.reseed(*std::exchange(m_pendingUnit, std::nullopt));
    }
    std::optional<MorseCode> code =
        event.kind == DecoderEvent::Kind::unknown
            ? std::optional(event.code)
            : (event.glyph ? MorseTable::code(*event.glyph) : std::nullopt);
    std::vector<Span> spans;
    std::vector<TimedMark> presses;
    // Without a code there is no element count to divide by, so the letter takes everything
    // collected.
    if (lastOfRun || !code) {
        spans = std::exchange(m_letterMarks, {});
        presses = std::exchange(m_letterPresses, {});
    } else {
        // The smallest of the three sizes keeps both erasures within their lists. Five marks that
        // close as a letter of two elements and one of three give the first letter two and leave
        // three for the last.
        const auto taken = static_cast<std::ptrdiff_t>(
            std::min({code->size(), m_letterMarks.size(), m_letterPresses.size()}));
        spans.assign(m_letterMarks.begin(), m_letterMarks.begin() + taken);
        m_letterMarks.erase(m_letterMarks.begin(), m_letterMarks.begin() + taken);
        presses.assign(m_letterPresses.begin(), m_letterPresses.begin() + taken);
        m_letterPresses.erase(m_letterPresses.begin(), m_letterPresses.begin() + taken);
    }

    const std::optional<QString> text = letterText(event);
    if (text && !spans.empty()) {
        const double lo = spans.front().start;
        const double hi = spans.back().end;
        // An earlier letter of a split run may claim session marks only up to its own last
        // release; the later ones must stay pending for the letters after it.
        if (lastOfRun || presses.empty()) {
            m_session.letter(*text, false, false);
        } else {
            handLetterUpTo(m_session, *text, presses.back().start + presses.back().duration);
        }
        m_tape.addGlyph(*text, lo, hi);
        out.push_back(InstrumentOutput::makeGlyph(*text, (lo + hi) / 2));
    } else if (text) {
        m_session.leaveUnprinted(false);
    }
    if (isError(event)) {
        // The marks stay on the paper and the session tape, without a letter.
        m_session.leaveUnprinted(false);
        out.push_back(InstrumentOutput::makeErase());
    }
    const std::optional<TimedLetter>& last = m_decoder.lastLetter();
    if (!last) {
        return;
    }
    // The decoder's last letter describes only the end of a run, so an earlier letter is assembled
    // here from its own code and presses, sharing the decoder's unit.
    if (lastOfRun || !code) {
        out.push_back(InstrumentOutput::makeTimedLetter(*last));
        return;
    }
    out.push_back(InstrumentOutput::makeTimedLetter(
        TimedLetter{std::move(*code), event.glyph, std::move(presses), last->unit, false}));
}

// A motor output is sent only when the motor changes state, while the feed is reported on each
// call, with rate 0 when the paper stands still.
void InstrumentModel::reportMotorAndFeed(double t, Outputs& out) {
    m_tape.advance(t);
    const bool running = m_tape.motorRunning();
    if (running != m_motorWasOn) {
        m_motorWasOn = running;
        out.push_back(InstrumentOutput::makeMotor(running));
    }
    out.push_back(InstrumentOutput::makeFeed(m_tape.feed(), running ? TapeLog::speed : 0));
}

// During calibration the code shown is the start of the expected code, as long as the presses
// counted: two presses of a four-element code show its first two elements. An unchanged code sends
// nothing.
void InstrumentModel::reportCurrent(Outputs& out) {
    if (calibrating()) {
        const MorseCode& code = m_calibration->code;
        const auto shown =
            static_cast<std::ptrdiff_t>(std::min(m_calibration->presses.size(), code.size()));
        if (std::equal(code.begin(), code.begin() + shown, m_lastCurrent.begin(),
                       m_lastCurrent.end())) {
            return;
        }
        m_lastCurrent.assign(code.begin(), code.begin() + shown);
    } else {
        if (m_decoder.current() == m_lastCurrent) {
            return;
        }
        m_lastCurrent = m_decoder.current();
    }
    out.push_back(InstrumentOutput::makeCurrent(m_lastCurrent));
}

void InstrumentModel::releaseOpenMark(double t, bool includingMachine, Outputs& out) {
    switch (m_openMark) {
    case OpenMark::hand:
        handKeyUp(t, out);
        break;
    case OpenMark::calibration:
        calibrationKeyUp(t, out);
        break;
    case OpenMark::machine:
        if (includingMachine) {
            machineUp(t, out);
        }
        break;
    case OpenMark::none:
        break;
    }
}

std::vector<InstrumentOutput> InstrumentModel::apply(const InstrumentSettings& settings,
                                                     std::optional<Sender> sender) {
    const Sender newSender = sender.value_or(senderOf(settings.keying));
    if (settings == m_settings && newSender == m_sender) {
        return {};
    }
    Outputs out;
    const bool stayStraight = settings.keying == m_settings.keying && !settings.keying.isPaddles();
    // The held key is released before the settings, sender and keyer change, so its mark ends
    // under the rules it began with. A playback's mark stays open.
    if (m_openMark != OpenMark::none && m_latestTime && !stayStraight) {
        releaseOpenMark(*m_latestTime, false, out);
    }
    // Both seeds are computed before the members are overwritten. Comparing seeds instead of
    // settings keeps the decoder's estimate when a change leaves the starting dit length alone.
    const double oldSeed = seed(m_sender, m_settings.timing, m_handUnit);
    const double newSeed = seed(newSender, settings.timing, m_handUnit);
    if (newSender != m_sender) {
        restartCalibrationCount();
    }
    m_settings = settings;
    m_sender = newSender;
    // The keyer is replaced on every change, so whatever state it held is dropped.
    m_keyer = IambicKeyer(keyerMode(settings.keying), settings.timing);
    if (newSeed != oldSeed) {
        if (!m_decoder.letterPending()) {
            m_decoder.reseed(newSeed);
            m_pendingUnit.reset();
        } else {
            m_pendingUnit = newSeed;
        }
    }
    return out;
}

std::vector<InstrumentOutput> InstrumentModel::endLetter(double at) {
    noteTime(at);
    Outputs out;
    reportDecoderEvents(m_decoder.endLetter(), out);
    return out;
}

// The collected marks, the session's pending marks, the calibration count and the decoder's letter
// are dropped together. If the lists were kept, the next letter's span would reach back over the
// forgotten marks.
std::vector<InstrumentOutput> InstrumentModel::forgetLetter() {
    m_letterMarks.clear();
    m_letterPresses.clear();
    m_session.leaveUnprinted(false);
    restartCalibrationCount();
    m_decoder.discardLetter();
    Outputs out;
    reportCurrent(out);
    return out;
}

std::vector<InstrumentOutput> InstrumentModel::clearTape() {
    Outputs out;
    // Any open mark, a playback's included, is closed first so that the tone stops and the lever
    // rises. This must precede the clearing, because the release itself adds to the tapes and
    // lists.
    if (m_openMark != OpenMark::none && m_latestTime) {
        releaseOpenMark(*m_latestTime, true, out);
    }
    m_session = SessionTape{};
    m_tape.clear();
    m_letterMarks.clear();
    m_letterPresses.clear();
    m_machineMarks.clear();
    m_heldGlyphs.clear();
    restartCalibrationCount();
    m_decoder.discardLetter();
    reportCurrent(out);
    return out;
}

// The collected letter marks are kept, so a letter still being keyed is printed on the paper when
// it closes.
void InstrumentModel::restartSession() {
    m_session = SessionTape{};
}

void InstrumentModel::restartHand() {
    const double fresh = seed(m_sender, m_settings.timing, m_handUnit);
    if (m_decoder.letterPending()) {
        m_pendingUnit = fresh;
        return;
    }
    m_decoder.reseed(fresh);
    m_pendingUnit.reset();
}

std::vector<InstrumentOutput> InstrumentModel::feedClear(double length, double at) {
    noteTime(at);
    m_tape.extendRun(length, at);
    Outputs out;
    reportMotorAndFeed(at, out);
    return out;
}

void InstrumentModel::expect(std::optional<Expectation> expectation) {
    m_decoder.setExpected(std::move(expectation));
}

std::vector<InstrumentOutput> InstrumentModel::stopMachine(double at) {
    noteTime(at);
    Outputs out;
    if (m_openMark == OpenMark::machine) {
        // Without a usable time the playback still ends, at the latest time the model knows.
        const std::optional<double> t = std::isfinite(at) ? std::optional(at) : m_latestTime;
        if (t) {
            machineUp(*t, out);
        }
    }
    // Cleared after machineUp, which has just added the closed mark to this list.
    m_machineMarks.clear();
    m_session.leaveUnprinted(true);
    return out;
}

std::vector<InstrumentOutput> InstrumentModel::revealHeldGlyphs() {
    Outputs out;
    if (m_heldGlyphs.empty()) {
        return out;
    }
    const double cutoff = m_tape.feed() - TapeLog::keepLength;
    // A letter is skipped when its centre lies behind the kept stretch of paper. The list is
    // emptied afterwards either way, so no letter is revealed twice.
    for (const HeldGlyph& held : m_heldGlyphs) {
        const double at = (held.span.start + held.span.end) / 2;
        if (at < cutoff) {
            continue; // its paper is gone
        }
        m_tape.addGlyph(held.text, held.span.start, held.span.end);
        out.push_back(InstrumentOutput::makeGlyph(held.text, at));
    }
    m_heldGlyphs.clear();
    return out;
}

void InstrumentModel::forgetHeldGlyphs() {
    m_heldGlyphs.clear();
}

void InstrumentModel::calibrate(MorseCode code, QString label) {
    // With an empty code, the first counted press would already complete the run.
    if (code.empty()) {
        return;
    }
    // A new run replaces one in progress and starts with no presses counted.
    m_calibration = CalibrationRun{std::move(code), std::move(label), {}, {}, std::nullopt};
}

std::vector<InstrumentOutput> InstrumentModel::cancelCalibration() {
    Outputs out;
    if (m_calibration) {
        m_session.leaveUnprinted(false);
        m_calibration.reset();
    }
    // With the run gone, this returns the display from the calibration code to the decoder's own.
    reportCurrent(out);
    return out;
}

} // namespace kestrune
