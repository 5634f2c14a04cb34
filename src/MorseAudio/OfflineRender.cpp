/*
 * Renders sound without a device by feeding timed cues to a private sound core. A timeline's marks
 * become key cues directly, while a session tape is first replayed through an instrument model in
 * score, whose outputs become the cues. Both paths turn seconds into frame numbers and meet in
 * Slicer, which keeps its place between fills, so renderChunks can render a long tape piece by
 * piece.
 */
#include "MorseAudio/OfflineRender.h"

#include "MorseAudio/SoundCore.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/TapeLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune {

namespace {

using Action = OfflineRender::Action;

struct FrameCue {
    std::int64_t frame = 0;
    Action action;
};

// The longest timeline render handed back in one array; a longer one is refused (empty) rather
// than attempting an allocation of many gigabytes.
constexpr double maxTimelineFrames = std::numeric_limits<std::int32_t>::max();

bool usableRate(double sampleRate) {
    return std::isfinite(sampleRate) && sampleRate > 0;
}

// round(time × rate) within 0...limit; a time that is not a number falls on frame 0.
std::int64_t frameAt(double time, double sampleRate, std::int64_t limit) {
    const double frame = std::round(time * sampleRate);
    if (std::isnan(frame) || frame <= 0) {
        return 0;
    }
    // Compared as doubles before the cast, which infinity would break. A cue put at the limit sits
    // one past the last frame, so Slicer never reaches it.
    if (frame >= static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<std::int64_t>(frame);
}

// A fresh core stepped through a list of cues by the slice rule: before each slice every cue due
// at or before the current frame is applied, in list order, and no slice runs past the next one.
class Slicer {
public:
    // Cues are taken strictly in list order and not sorted here: one whose frame lies before its
    // predecessor's waits for it.
    Slicer(const SoundSettings& settings, double sampleRate, std::vector<FrameCue> cues)
        : m_sampleRate(sampleRate)
        , m_cues(std::move(cues)) {
        m_core.apply(settings);
    }

    // Renders the next `count` frames into `out`.
    void fill(float* out, std::int64_t count) {
        std::int64_t done = 0;
        while (done < count) {
            while (m_next < m_cues.size() && m_cues[m_next].frame <= m_position) {
                apply(m_cues[m_next].action);
                ++m_next;
            }
            // With the position at 100 and the next cue at frame 150, the slice is 50 frames; the
            // cue is then applied and the next slice may run the full 128.
            std::int64_t slice = std::min<std::int64_t>(OfflineRender::blockFrames, count - done);
            if (m_next < m_cues.size()) {
                slice = std::min(slice, m_cues[m_next].frame - m_position);
            }
            slice = std::max<std::int64_t>(slice, 1);
            m_core.render(out + done, static_cast<int>(slice), m_sampleRate);
            done += slice;
            m_position += slice;
        }
    }

private:
    // As the live operations do: the core ignores a repeated down or up.
    void apply(const Action& action) {
        switch (action.kind) {
        case Action::Kind::keyDown:
            m_core.keyDown();
            break;
        case Action::Kind::keyUp:
            m_core.keyUp();
            break;
        case Action::Kind::tick:
            m_core.printerTick();
            break;
        case Action::Kind::motor:
            m_core.setMotor(action.on);
            break;
        }
    }

    SoundCore m_core{SoundAssets::standard()};
    double m_sampleRate;
    std::vector<FrameCue> m_cues;
    std::size_t m_next = 0;
    std::int64_t m_position = 0;
};

// score and replayFrames both pass the lead through here, so cue times and total length shift by
// the same amount.
double usableLead(double lead) {
    return std::isfinite(lead) && lead > 0 ? lead : 0;
}

} // namespace

std::vector<float> OfflineRender::render(const MorseTimeline& timeline,
                                         const SoundSettings& settings, double sampleRate) {
    if (!usableRate(sampleRate)) {
        return {};
    }
    const double length = std::ceil((timeline.duration + tail) * sampleRate);
    // Checked while still a double, before the cast and the allocation. One second at 48000 Hz
    // gives (1 + 0.3) × 48000 = 62400 samples.
    if (!std::isfinite(length) || length < 1 || length > maxTimelineFrames) {
        return {};
    }
    const auto total = static_cast<std::int64_t>(length);

    std::vector<FrameCue> cues;
    cues.reserve(2 * timeline.marks.size());
    for (const TimedMark& mark : timeline.marks) {
        // At 48000 Hz a mark at 0.1 s lasting 0.06 s goes down at frame 4800 and up at 7680, each
        // rounded from its own time.
        cues.push_back({frameAt(mark.start, sampleRate, total), Action::makeKeyDown()});
        cues.push_back(
            {frameAt(mark.start + mark.duration, sampleRate, total), Action::makeKeyUp()});
    }

    std::vector<float> samples(static_cast<std::size_t>(total));
    Slicer slicer(settings, sampleRate, std::move(cues));
    slicer.fill(samples.data(), total);
    return samples;
}

std::vector<OfflineRender::Cue> OfflineRender::score(const SessionTape& tape, double lead) {
    const SessionTape rebased = tape.rebased();
    const double start = usableLead(lead);
    const double duration = rebased.duration();
    const std::vector<PlaybackEvent> events = rebased.events(start);

    std::vector<double> runOnEnds;
    runOnEnds.reserve(rebased.marks.size());
    for (const SessionTape::Mark& mark : rebased.marks) {
        runOnEnds.push_back(start + mark.start + mark.duration + TapeLog::runOn);
    }
    // A long mark can end after one that started later, and the loop below takes these in order.
    std::ranges::sort(runOnEnds);

    InstrumentModel model(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight()));
    std::vector<Cue> cues;
    std::vector<InstrumentOutput> outputs;
    const auto feed = [&](const InstrumentInput& input, double at) {
        model.handle(input, outputs);
        for (const InstrumentOutput& output : outputs) {
            // An Action's tick is the printer's sound, not the tick input that moves the model on.
            // Other output kinds give no cue.
            switch (output.kind) {
            case InstrumentOutput::Kind::tone:
                cues.push_back({at, output.on ? Action::makeKeyDown() : Action::makeKeyUp()});
                break;
            case InstrumentOutput::Kind::markStart:
                cues.push_back({at, Action::makeTick()});
                break;
            case InstrumentOutput::Kind::motor:
                cues.push_back({at, Action::makeMotor(output.on)});
                break;
            default:
                break;
            }
        }
    };

    // Ticks fall on every multiple of the interval and on every run-on end, one per distinct
    // time; events due at or before a tick go first. A length that is not finite gets no ticks.
    const double end = start + duration + TapeLog::runOn + tail;
    std::size_t nextEvent = 0;
    std::size_t nextRunOn = 0;
    std::int64_t nextMultiple = 0;
    while (std::isfinite(end)) {
        // Multiplied out each time rather than summed, so rounding does not build up. A run-on end
        // at 0.034 s puts an extra tick between 0.03 and 0.04.
        double tick = static_cast<double>(nextMultiple) * tickInterval;
        if (nextRunOn < runOnEnds.size()) {
            tick = std::min(tick, runOnEnds[nextRunOn]);
        }
        if (tick > end) {
            break;
        }
        while (nextEvent < events.size() && events[nextEvent].at <= tick) {
            feed(events[nextEvent].input, events[nextEvent].at);
            ++nextEvent;
        }
        feed(InstrumentInput::makeTick(tick), tick);
        // Both positions move past this tick, so a multiple and a run-on end at the same time
        // share one tick.
        while (static_cast<double>(nextMultiple) * tickInterval <= tick) {
            ++nextMultiple;
        }
        while (nextRunOn < runOnEnds.size() && runOnEnds[nextRunOn] <= tick) {
            ++nextRunOn;
        }
    }
    // Events later than the last tick, or all of them when the end is not finite, still give their
    // cues.
    for (; nextEvent < events.size(); ++nextEvent) {
        feed(events[nextEvent].input, events[nextEvent].at);
    }
    return cues;
}

std::int64_t OfflineRender::replayFrames(const SessionTape& tape, double lead, double sampleRate) {
    if (!usableRate(sampleRate)) {
        return 0;
    }
    const double duration = tape.rebased().duration();
    const double length =
        std::ceil((usableLead(lead) + duration + TapeLog::runOn + tail) * sampleRate);
    // The largest int64 rounds up to 2^63 as a double, which no longer fits, so equality is
    // refused too. The cap used in render is not needed, since renderChunks holds one chunk at a
    // time.
    if (!std::isfinite(length) || length < 1 ||
        length >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return 0;
    }
    return static_cast<std::int64_t>(length);
}

bool OfflineRender::renderChunks(const SessionTape& tape, const SoundSettings& settings,
                                 double sampleRate, double lead, std::int64_t chunkFrames,
                                 const ChunkSink& sink) {
    const std::int64_t total = replayFrames(tape, lead, sampleRate);
    if (total < 1) {
        return true;
    }

    const std::vector<Cue> timed = score(tape, lead);
    std::vector<FrameCue> cues;
    cues.reserve(timed.size());
    for (const Cue& cue : timed) {
        cues.push_back({frameAt(cue.time, sampleRate, total), cue.action});
    }

    // A chunk size below 1 becomes 1, and one above the total shrinks to it. With 10000 frames and
    // chunks of 4096 the sink gets 4096, 4096 and 1808.
    const std::int64_t chunk = std::min(total, std::max<std::int64_t>(chunkFrames, 1));
    std::vector<float> buffer(static_cast<std::size_t>(chunk));
    Slicer slicer(settings, sampleRate, std::move(cues));
    for (std::int64_t position = 0; position < total;) {
        const std::int64_t count = std::min(chunk, total - position);
        slicer.fill(buffer.data(), count);
        position += count;
        // The span points into the buffer that the next fill overwrites, so the sink must use or
        // copy the samples before it returns.
        if (!sink(std::span<const float>(buffer.data(), static_cast<std::size_t>(count)))) {
            return false;
        }
    }
    return true;
}

} // namespace kestrune
