#include "MorseApp/Instrument/MachineSender.h"

#include "MorseApp/Instrument/HostClock.h"
#include "MorseApp/Instrument/MachinePage.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/PlaybackScript.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace kestrune {

namespace {

void cancel(Cancel& action) {
    if (Cancel cancelled = std::exchange(action, nullptr)) {
        cancelled();
    }
}

} // namespace

struct MachineSender::Sending {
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

MachineSender::MachineSender(Instrument& instrument, MachinePage& page,
                             std::shared_ptr<SoundDriving> sound, Clock clock, Scheduler schedule,
                             QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_page(page)
    , m_sound(std::move(sound))
    , m_clock(std::move(clock))
    , m_schedule(std::move(schedule))
    , m_self(std::make_shared<MachineSender*>(this)) {}

MachineSender::~MachineSender() {
    m_self.reset();
    if (m_sending) {
        cancel(m_sending->cancelTimer);
        cancel(m_sending->cancelHandover);
    }
}

void MachineSender::setOutputLatency(OutputLatency latency) {
    m_outputLatency = std::move(latency);
}

std::vector<std::optional<std::size_t>> MachineSender::firstMarks(const MorseTimeline& timeline) {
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

std::vector<MachineSender::Piece> MachineSender::pieces(const MorseTimeline& timeline) {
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

std::vector<MachineSender::Piece> MachineSender::pieces(const SessionTape& rebased) {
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

bool MachineSender::sendText(const QString& text, const MorseTiming& timing,
                             std::optional<std::vector<QString>> labels, GlyphDisplay display,
                             SendCompletion completion) {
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

bool MachineSender::sendTape(const SessionTape& tape, SendCompletion completion) {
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

void MachineSender::stopSending(bool printingCut) {
    if (m_sending) {
        call(finish(m_sending, false, printingCut));
        return;
    }
    m_page.flush();
}

MachineSender::Completion MachineSender::cut() {
    if (m_sending) {
        return finish(m_sending, false, false);
    }
    m_page.flush();
    return {};
}

void MachineSender::begin(std::shared_ptr<Sending> sending) {
    const double latency = m_outputLatency ? m_outputLatency() : 0.0;
    // A latency that is not a number would hold the page back for ever.
    sending->latency = std::isfinite(latency) ? std::max(latency, 0.0) : 0.0;
    sending->generation = ++m_sendGeneration;

    const Completion cutShort = cut();
    m_instrument.releaseHand();
    m_sending = sending;
    setIsSending(true);
    m_page.send({MachineCommand::makeLight(MachineCommand::LightMode::dim)});
    emit sendBegan();
    startPlayback(sending->generation);
    call(cutShort);
}

bool MachineSender::runs(std::uint64_t generation) const {
    return m_sending && m_sending->generation == generation;
}

Cancel MachineSender::scheduleStep(std::uint64_t generation, double delay, Step step) {
    std::weak_ptr<MachineSender*> weak = m_self;
    return m_schedule(std::max(delay, 0.0), [weak, generation, step] {
        if (const auto self = weak.lock()) {
            ((*self)->*step)(generation);
        }
    });
}

void MachineSender::startPlayback(std::uint64_t generation) {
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
                scheduleStep(generation, retryInterval, &MachineSender::startPlayback);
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
    advance();
}

void MachineSender::advanceSend(std::uint64_t generation) {
    if (runs(generation)) {
        advance();
    }
}

void MachineSender::advance() {
    const std::shared_ptr<Sending> sending = m_sending;
    if (!sending || !sending->playing) {
        return;
    }
    cancel(sending->cancelTimer);
    const double now = m_clock();
    while (sending->next < sending->events.size()) {
        const PlaybackEvent event = sending->events[sending->next];
        if (now < event.at) {
            sending->cancelTimer =
                scheduleStep(sending->generation, event.at - now, &MachineSender::advanceSend);
            return;
        }
        ++sending->next;
        m_instrument.playInput(event.input);
        if (m_sending != sending) {
            return;
        }
        if (event.input.kind == InstrumentInput::Kind::machineDown) {
            if (const auto glyph = sending->glyphStarts.find(sending->marksDown);
                glyph != sending->glyphStarts.end()) {
                m_page.enqueue(PictureQueue::GlyphMarker{glyph->second}, sending->latency);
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
        scheduleStep(sending->generation, sending->end - now, &MachineSender::advanceSend);
}

void MachineSender::scheduleHandover(Sending& sending) {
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
        scheduleStep(sending.generation, due - m_clock(), &MachineSender::handover);
}

void MachineSender::handover(std::uint64_t generation) {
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
        sending->cancelHandover = scheduleStep(generation, retryInterval, &MachineSender::handover);
        return;
    }
    sending->handoverTries = 0;
    ++sending->nextPiece;
    scheduleHandover(*sending);
}

MachineSender::Completion MachineSender::finish(const std::shared_ptr<Sending>& running,
                                                bool completed, bool printingCut) {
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
        m_page.flush();
        const double t = m_clock();
        if (printingCut) {
            const auto print =
                std::find_if(sending->events.begin() + static_cast<std::ptrdiff_t>(sending->next),
                             sending->events.end(), [](const PlaybackEvent& event) {
                                 return event.input.kind == InstrumentInput::Kind::printText;
                             });
            if (print != sending->events.end()) {
                m_instrument.playInput(InstrumentInput::makeMachineUp(t));
                m_instrument.playInput(
                    InstrumentInput::makePrintText(print->input.text, t, print->input.shown));
            }
        }
        m_instrument.stopMachine(t);
    }
    setIsSending(false);
    m_page.enqueue(
        PictureQueue::Batch{MachineCommand::makeLight(MachineCommand::LightMode::breathe)},
        pictureLatency());
    m_page.enqueue(PictureQueue::GlyphMarker{std::nullopt}, pictureLatency());
    if (!sending->completion) {
        return {};
    }
    return [completion = std::move(sending->completion), completed] { completion(completed); };
}

void MachineSender::setIsSending(bool sending) {
    if (sending == m_isSending) {
        return;
    }
    m_isSending = sending;
    emit isSendingChanged(m_isSending);
}

double MachineSender::pictureLatency() const {
    return m_sending ? m_sending->latency : 0.0;
}

void MachineSender::call(const Completion& completion) {
    if (completion) {
        completion();
    }
}

} // namespace kestrune
