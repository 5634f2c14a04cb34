/*
 * Turns key edges, printer ticks, motor switching and scheduled playbacks into audio samples.
 * Control methods store atomic words and, for most changes, raise a signal; a render call then
 * reads those words, compares the counters with the ones it saw before, and works on a local copy
 * of its state that it writes back at the end. Playback edges travel through two slots picked by
 * the parity of a generation number, so a new request is written beside the one in use. The order
 * of stores in the writers and of loads in the renderer is what makes a published word vouch for
 * the data behind it.
 */
#include "MorseAudio/SoundCore.h"

#include "MorseCore/Clock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace kestrune {

namespace {

// One full turn of the tone's phase in radians.
constexpr double twoPi = 2 * std::numbers::pi;
constexpr auto acquire = std::memory_order_acquire;

// Carries a double through a 64-bit atomic word unchanged, so a reader gets one whole value and
// never half of two.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

double doubleOf(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// Moves `value` by `step` towards `target` without passing it.
float slew(float value, float target, float step) {
    // Clamping lands exactly on the target, which lets a falling motor level reach a true 0 and
    // drop out of the mix.
    if (value < target) {
        return std::min(value + step, target);
    }
    if (value > target) {
        return std::max(value - step, target);
    }
    return value;
}

// Adds the interpolated sample at `position` of a click and advances it; a click that has run
// out falls silent (-1).
float clickSample(double& position, const SoundRefs::Asset& asset, double step) {
    if (position < 0) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(position);
    // Interpolation needs a right-hand neighbour, so the click ends on reaching its last sample.
    // That sample serves only as a neighbour; the tail fade has already brought it to 0.
    if (k + 1 >= asset.count) {
        position = -1;
        return 0;
    }
    const float a = asset.samples[k];
    const float b = asset.samples[k + 1];
    position += step;
    // The position has moved on already, so the step is taken off again to get the fraction. At 44
    // 100 Hz the step is about 1.088: the second frame reads between samples 1 and 2, 8.8 % of the
    // way.
    return a + (b - a) * static_cast<float>(position - step - static_cast<double>(k));
}

std::uint64_t ticksFor(double seconds, double ticksPerSecond) {
    // Rounds down to whole ticks: 0.5 s at 1e9 ticks a second gives 500 000 000. The argument must
    // not be negative, since the result is unsigned.
    return static_cast<std::uint64_t>(std::floor(seconds * ticksPerSecond));
}

} // namespace

// The motor loop relies on this too: an empty one would have a length of 0, and the renderer would
// read beyond its end.
std::vector<float> SoundCore::padded(const std::vector<float>& samples) {
    std::vector<float> copy = samples;
    if (copy.size() < 2) {
        copy.resize(2, 0.0f);
    }
    return copy;
}

SoundCore::SoundCore(const SoundAssets& assets)
    : m_shared(std::make_unique<SoundShared>())
    , m_state(std::make_unique<RenderState>())
    , m_history(std::make_unique<RenderState[]>(historySlots))
    , m_edges(std::make_unique<double[]>(2 * static_cast<std::size_t>(maxPlaybackEdges)))
    , m_pressClick(padded(assets.pressClick))
    , m_releaseClick(padded(assets.releaseClick))
    , m_printerTick(padded(assets.printerTick))
    , m_motorLoop(padded(assets.motorLoop)) {
    // Gives the renderer a pitch and a gain before the first apply().
    const SoundSettings defaults;
    m_shared->pitchBits.store(bitsOf(defaults.pitch()));
    m_shared->gainBits.store(bitsOf(defaults.volume() * defaults.volume()));
    // These are raw addresses into storage the core owns. They stay good because the core cannot
    // be copied and its vectors are not resized after this point.
    m_refs.shared = m_shared.get();
    m_refs.state = m_state.get();
    m_refs.history = m_history.get();
    m_refs.edges = m_edges.get();
    m_refs.ticksPerSecond = ticksPerSecond;
    m_refs.pressClick = {m_pressClick.data(), m_pressClick.size()};
    m_refs.releaseClick = {m_releaseClick.data(), m_releaseClick.size()};
    m_refs.printerTick = {m_printerTick.data(), m_printerTick.size()};
    m_refs.motorLoop = {m_motorLoop.data(), m_motorLoop.size()};
}

void SoundCore::apply(const SoundSettings& settings) {
    const double pitch = SoundSettings::clampPitch(settings.pitch());
    const double volume = SoundSettings::clampVolume(settings.volume());
    m_shared->pitchBits.store(bitsOf(pitch));
    // Squaring makes the control gentler at the low end: volume 0.5 gives gain 0.25. Muting stores
    // a target of 0, which the renderer slews to instead of cutting off.
    m_shared->gainBits.store(bitsOf(settings.muted() ? 0.0 : volume * volume));
    changed();
}

// The test of the flag and its update are two steps: two threads keying at the same instant
// may count one edge twice, which the renderer hears as one click all the same.
void SoundCore::keyDown() {
    if (m_shared->keyDownFlag.load(acquire) == 0) {
        // Counted before the flag goes up: the renderer loads the flag first, so one that sees it
        // raised also sees the new count and starts click and tone in the same buffer.
        m_shared->pressCount.fetch_add(1);
        m_shared->keyDownFlag.store(1);
        changed();
    }
}

void SoundCore::keyUp() {
    if (m_shared->keyDownFlag.load(acquire) == 1) {
        // The same order as in keyDown(): a renderer that sees this flag lowered also sees the
        // release to click for.
        m_shared->releaseCount.fetch_add(1);
        m_shared->keyDownFlag.store(0);
        changed();
    }
}

std::uint64_t SoundCore::presses() const {
    return m_shared->pressCount.load(acquire);
}

std::pair<std::uint64_t, std::uint64_t> SoundCore::lastPressRendered() const {
    // The renderer stores the time first and the press last. For the benchmarks, whose presses
    // are far apart: two presses within one buffer of each other may be read mixed.
    for (;;) {
        const std::uint64_t press = m_shared->pressRendered.load(acquire);
        const std::uint64_t host = m_shared->pressRenderedHost.load(acquire);
        if (m_shared->pressRendered.load(acquire) == press) {
            return {press, host};
        }
    }
}

void SoundCore::printerTick() {
    // The time goes before the count, because the renderer reads the count first and then needs a
    // time at least as new.
    m_shared->lastTickHost.store(static_cast<std::uint64_t>(monotonicNanoseconds()));
    m_shared->tickCount.fetch_add(1);
    changed();
}

void SoundCore::setMotor(bool on) {
    m_shared->motorFlag.store(on ? 1 : 0);
    changed();
}

// Copies the timeline into the free slot and publishes it by raising the generation. A timeline
// without marks is accepted and ends at the first frame rendered.
bool SoundCore::play(const MorseTimeline& timeline, std::uint64_t hostTime) {
    const std::size_t marks = timeline.marks.size();
    if (marks > static_cast<std::size_t>(maxPlaybackEdges) / 2) {
        return false;
    }
    const std::uint64_t generation = m_shared->playRequested.load(acquire);
    // Until the renderer has taken up the latest generation, the other slot may still be in use,
    // so it must not be written.
    if (m_shared->playTaken.load(acquire) != generation) {
        return false;
    }
    // With generation 4 taken up from slot 0, request 5 goes into slot 1. The renderer picks its
    // slot by the same parity.
    const std::size_t slot = (generation + 1) % 2;
    double* edges = m_edges.get() + slot * static_cast<std::size_t>(maxPlaybackEdges);
    const auto edgeAt = [](double time) {
        const double edge = time - edgeLead;
        // A NaN would never compare as due and would hold up the playback for good, so it becomes
        // 0, as does a negative time. A mark at 0 s becomes -1e-9 and is raised to 0 here.
        return std::isnan(edge) || edge < 0 ? 0.0 : edge;
    };
    for (std::size_t i = 0; i < marks; ++i) {
        const TimedMark& mark = timeline.marks[i];
        edges[2 * i] = edgeAt(mark.start);
        edges[2 * i + 1] = edgeAt(mark.start + mark.duration);
    }
    // The edges, their count and the start time must be in place before playRequested, the word
    // that tells the renderer to read them.
    m_shared->slotEdgeCount[slot].store(2 * marks);
    m_shared->slotStartHost[slot].store(hostTime);
    m_shared->playRequested.store(generation + 1);
    changed();
    return true;
}

void SoundCore::stopPlayback() {
    // Naming the generation stops a request even before it is taken up, and leaves a later one,
    // with a higher number, alone.
    m_shared->playStopped.store(m_shared->playRequested.load(acquire));
    changed();
}

bool SoundCore::isPlaying() const {
    // A request not yet taken up already counts as playing. Before the first request all three
    // words are 0, and the answer is false.
    const std::uint64_t generation = m_shared->playRequested.load(acquire);
    return m_shared->playFinished.load(acquire) < generation &&
           m_shared->playStopped.load(acquire) < generation;
}

bool SoundCore::probeGainZero() const {
    return m_shared->probeGainZero.load(acquire) != 0;
}

void SoundCore::setProbeGainZero(bool zero) {
    m_shared->probeGainZero.store(zero ? 1 : 0);
}

void SoundCore::engineStarting(std::uint64_t hostTime) {
    // Should be stored before the first buffer of the new run, because the renderer compares it
    // with the latest tick when it notices the gap.
    m_shared->startHostTime.store(hostTime);
}

float SoundCore::softLimit(float y) {
    const float magnitude = std::abs(y);
    if (!(magnitude > knee)) {
        return y;
    }
    const float r = ceiling - knee;
    // The tanh leaves the knee with slope 1, so the curve joins without a corner: a sum of 1.0
    // comes out near 0.875. The outer min keeps rounding from passing the ceiling.
    const float limited = std::min(knee + r * std::tanh((magnitude - knee) / r), ceiling);
    return std::copysign(limited, y);
}

void SoundRefs::keep(std::size_t slot) const {
    // Slots wrap round: slot 2048 overwrites slot 0, so a state can be put back only until its
    // slot is used again.
    history[slot % SoundCore::historySlots] = *state;
}

// Only the render state goes back; the shared words stay current. A press made since the state was
// kept therefore differs from its count and is taken up in the repeated stretch.
void SoundRefs::restore(std::size_t slot) const {
    *state = history[slot % SoundCore::historySlots];
}

void SoundRefs::render(float* out, int frames, double sampleRate, std::uint64_t hostTime) const {
    if (frames < 1) {
        return;
    }
    // Written as a negation so that NaN is caught as well.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    const double sr = sampleRate;
    const std::uint64_t h = hostTime;

    // Every word once, in order; changes during this buffer take effect at the next one.
    const bool keyDown = shared->keyDownFlag.load(acquire) == 1;
    const std::uint64_t presses = shared->pressCount.load(acquire);
    const std::uint64_t releases = shared->releaseCount.load(acquire);
    const std::uint64_t ticks = shared->tickCount.load(acquire);
    const bool motorOn = shared->motorFlag.load(acquire) != 0;
    const double pitch = doubleOf(shared->pitchBits.load(acquire));
    const double gainWord = doubleOf(shared->gainBits.load(acquire));
    const bool probeZero = shared->probeGainZero.load(acquire) != 0;
    const std::uint64_t lastTickHost = shared->lastTickHost.load(acquire);
    const std::uint64_t startHost = shared->startHostTime.load(acquire);
    const std::uint64_t requested = shared->playRequested.load(acquire);
    const std::uint64_t stopped = shared->playStopped.load(acquire);

    RenderState s = *state;
    // Compared for inequality, so a wrapped counter still registers; several presses between two
    // buffers give one click.
    const bool newPress = presses != s.presses;
    const bool newRelease = releases != s.releases;
    const bool newTick = ticks != s.ticks;

    bool reset = false;
    // A press already released when the buffer begins has its flag back at 0; the changed count
    // still asks for the tone throughout this buffer.
    bool toneRequest = newPress;
    // Needs both host times, so the first buffer and renders without a host time never count as a
    // gap. After a buffer at 1.0 s, one at 1.6 s is a gap and one at exactly 1.5 s is not.
    const bool gap =
        h != 0 && s.lastHost != 0 && s.lastHost + ticksFor(SoundCore::gapAfter, ticksPerSecond) < h;
    if (!gap) {
        if (newPress) {
            s.pressPos = 0;
        }
        if (newRelease) {
            s.releasePos = 0;
        }
        if (newTick) {
            s.tickPos = 0;
        }
    } else {
        // The output was stopped and started again: a release made meanwhile is not heard, a
        // press is, and a tick only if it came just before the restart.
        reset = true;
        s.releasePos = -1;
        s.pressPos = newPress ? 0 : -1;
        // The start must be later than the last buffer, or it belongs to an earlier run. With a
        // start at 10.0 s, a tick at 9.8 s plays (9.8 + 0.25 reaches 10.0) and one at 9.7 s does
        // not.
        const bool tickJustBefore =
            newTick && startHost > s.lastHost &&
            lastTickHost + ticksFor(SoundCore::restartLead, ticksPerSecond) >= startHost;
        s.tickPos = tickJustBefore ? 0 : -1;
    }
    if (h != 0) {
        s.lastHost = h;
    }
    if (newPress) {
        shared->pressRenderedHost.store(h);
        shared->pressRendered.store(presses);
    }
    s.presses = presses;
    s.releases = releases;
    s.ticks = ticks;

    bool finished = false;
    // From here to the end of the buffer playGen equals the requested generation, which the choice
    // of slot below depends on.
    if (requested != s.playGen) {
        if (s.playDown) {
            // A playback cut short by a new one ends its mark.
            s.releasePos = 0;
            s.playDown = false;
        }
        const std::size_t slot = requested % 2;
        const std::uint64_t count = shared->slotEdgeCount[slot].load(acquire);
        const std::uint64_t start = shared->slotStartHost[slot].load(acquire);
        if (h == 0 || start <= h) {
            s.playBase = 0;
        } else {
            // A start still ahead gives a negative playback time: 20 ms ahead sets -0.02, and at
            // 48 000 Hz the time reaches 0 at frame 960 of the playback.
            const double delay = std::min(static_cast<double>(start - h) / ticksPerSecond,
                                          SoundCore::maxPlaybackDelay);
            s.playBase = -delay;
        }
        // Tells play() that this generation is in use, so the next request may fill the other
        // slot.
        shared->playTaken.store(requested);
        s.playGen = requested;
        s.playing = true;
        s.playIndex = 0;
        s.playFrames = 0;
        // Capped at the size of a slot, so the edge index stays inside it.
        s.playCount = static_cast<std::int64_t>(std::min<std::uint64_t>(
            count, static_cast<std::uint64_t>(SoundCore::maxPlaybackEdges)));
        s.playRate = sr;
    }
    if (s.playing) {
        // Tested before any frame is made, so a playback requested and stopped between two buffers
        // sounds no edge. A mark cut off here still gets its release click.
        if (stopped >= s.playGen) {
            if (s.playDown) {
                s.releasePos = 0;
                s.playDown = false;
            }
            s.playing = false;
            finished = true;
        } else if (s.playRate != sr) {
            // Frames counted at the old rate are turned into seconds before counting restarts:
            // 4800 frames at 48 000 Hz add 0.1 s, and the playback keeps its place.
            s.playBase += static_cast<double>(s.playFrames) / s.playRate;
            s.playFrames = 0;
            s.playRate = sr;
        }
    }

    const float gainTarget = probeZero ? 0.0f : static_cast<float>(gainWord);
    // The first buffer takes its gain at once rather than fading in. The probe also silences at
    // once, and when it is lifted the gain slews up from 0.
    if (probeZero || !s.started) {
        s.started = true;
        s.gain = gainTarget;
    }
    if (keyDown) {
        toneRequest = true;
    }
    const float motorTarget = motorOn ? 1.0f : 0.0f;
    // After a gap, a motor or tone no longer wanted is dropped at once; otherwise its fade from
    // before the stop would be heard at the restart.
    if (reset) {
        if (motorTarget == 0) {
            s.motorGain = 0;
        }
        if (!toneRequest && !s.playDown) {
            s.ramp = 0;
        }
    }

    // The amount each envelope moves per frame. At 48 000 Hz the tone takes 240 frames to rise,
    // the output gain 480 to go from 0 to 1, and the motor 1440.
    const double rampStep = 1 / (sr * SoundCore::rampSeconds);
    const double phaseStep = pitch * twoPi / sr;
    const auto gainStep = static_cast<float>(1 / (sr * SoundCore::gainSlewSeconds));
    const auto motorStep = static_cast<float>(1 / (sr * SoundCore::motorSlewSeconds));
    const double assetStep = SoundAssets::sampleRate / sr;
    const double* slotEdges =
        edges + (s.playGen % 2) * static_cast<std::size_t>(SoundCore::maxPlaybackEdges);
    const auto loopCount = static_cast<double>(motorLoop.count);

    for (int frame = 0; frame < frames; ++frame) {
        if (s.playing) {
            if (s.playIndex < s.playCount) {
                // Worked out from the frame count instead of by repeated addition, so rounding
                // errors do not pile up over a long playback.
                const double t = s.playBase + static_cast<double>(s.playFrames) / sr;
                // Fires every edge due by this frame. A mark shorter than a frame starts both
                // clicks and leaves the playback's key up.
                while (s.playing && slotEdges[s.playIndex] <= t) {
                    if (s.playIndex % 2 == 0) {
                        s.pressPos = 0;
                        s.playDown = true;
                    } else {
                        s.releasePos = 0;
                        s.playDown = false;
                    }
                    // The index stops at the last edge and so stays within the slot. Finished
                    // means that no edges are left: the tone's fall and the release click still
                    // run on.
                    if (s.playIndex + 1 == s.playCount) {
                        s.playing = false;
                        finished = true;
                    } else {
                        ++s.playIndex;
                    }
                }
                ++s.playFrames;
            } else {
                // Reached for a playback without edges.
                s.playing = false;
                finished = true;
            }
        }

        double envelope = 0;
        if (s.ramp >= 1) {
            envelope = 1;
        } else if (s.ramp > 0) {
            // Raised cosine: a ramp of 0.25 gives about 0.146 and 0.5 gives 0.5, with no slope at
            // either end.
            envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * s.ramp);
        }
        // Moves after the envelope is taken, so a tone begins from silence. A key released halfway
        // up falls from the level it had reached.
        s.ramp = (toneRequest || s.playDown) ? std::min(s.ramp + rampStep, 1.0)
                                             : std::max(s.ramp - rampStep, 0.0);

        float sum = static_cast<float>(std::sin(s.phase) * envelope) * SoundCore::toneLevel;
        // Advances during silence too, and a new pitch changes only the step, so the wave carries
        // on without a jump. At 600 Hz and 48 000 Hz a turn takes 80 frames.
        s.phase += phaseStep;
        if (s.phase >= twoPi) {
            s.phase -= twoPi;
            // Only a sample rate below the pitch steps more than a turn.
            if (s.phase >= twoPi) {
                s.phase = std::fmod(s.phase, twoPi);
            }
        }

        sum += clickSample(s.pressPos, pressClick, assetStep);
        sum += clickSample(s.releasePos, releaseClick, assetStep);
        sum += clickSample(s.tickPos, printerTick, assetStep);

        s.motorGain = slew(s.motorGain, motorTarget, motorStep);
        // The read position stands still while the motor is silent, so the motor resumes where it
        // left off.
        if (s.motorGain > 0) {
            const auto k = static_cast<std::size_t>(s.motorPos);
            // The last sample is interpolated towards the first, the seam that the loop's
            // cross-fade prepared.
            const std::size_t next = k + 1 < motorLoop.count ? k + 1 : 0;
            const float a = motorLoop.samples[k];
            const float b = motorLoop.samples[next];
            sum += s.motorGain *
                   (a + (b - a) * static_cast<float>(s.motorPos - static_cast<double>(k)));
            s.motorPos += assetStep;
            if (s.motorPos >= loopCount) {
                s.motorPos -= loopCount;
                // Only a very low sample rate steps past a whole loop.
                if (s.motorPos >= loopCount) {
                    s.motorPos = std::fmod(s.motorPos, loopCount);
                }
            }
        }

        s.gain = slew(s.gain, gainTarget, gainStep);
        // Limiting comes after the gain, so the ceiling holds for the final sample whatever the
        // volume.
        out[frame] = SoundCore::softLimit(sum * s.gain);
    }

    *state = s;
    // Reported once per buffer, after the state is written back; isPlaying() turns false from then
    // on unless a newer request is waiting.
    if (finished) {
        shared->playFinished.store(s.playGen);
    }
}

} // namespace kestrune
