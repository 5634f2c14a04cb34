/*
 * Turns a stream of mono samples into timed key edges and passes them to a straight-key decoder.
 * Samples go into a ring. Once a pitch is locked they also run through four Goertzel filters, and
 * each finished hop drives a small key-up/key-down state machine. At fixed intervals a spectrum of
 * the last second is searched for a keyed tone; a new lock goes back over the ring, so marks keyed
 * before the lock are still read. Edges pass the glitch filter and are then held until enough
 * marks show the speed, or go straight to the decoder once it exists. Times come from absolute
 * sample counts, and finish() must follow the last block to bring out what is still held.
 */
#include "MorseAudio/ToneDecoder.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace kestrune {

namespace {

// Stands in for zero power before a logarithm or a division, so that pure silence gives finite
// numbers.
constexpr double smallestNormal = std::numeric_limits<float>::min();

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Goertzel: the level of one tuned filter after `length` samples, as an amplitude.
double goertzelLevel(double s1, double s2, double coeff, int length) {
    // The 2 / length scale makes a steady sine of amplitude A read about A. Rounding can push the
    // difference slightly below zero when there is almost no energy, and the square root would
    // then be NaN, hence the max.
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / length;
}

double toneCoefficient(double frequency, double sampleRate) {
    return 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
}

} // namespace

// MARK: GlitchFilter

std::optional<GlitchFilter::Transition> GlitchFilter::edge(bool down, double at) {
    std::optional<Transition> committed;
    // A press that has already stood long enough is committed before the new edge is looked at.
    // With a minimum of 0.009, a press at 1.000 and a release at 1.060, the release call returns
    // the press at 1.000 and leaves the release pending. A release at 1.005 would cancel the
    // press, and neither edge would be reported.
    if (pendingPress && at - *pendingPress >= minimum) {
        isDown = true;
        last = *pendingPress;
        committed = Transition{true, last};
        pendingPress.reset();
        if (!down) {
            if (!pendingRelease) {
                pendingRelease = std::max(last, at);
            }
        } else {
            pendingRelease.reset();
        }
        return committed;
    }
    // There is no return after this commit: the edge being fed must still be recorded below,
    // usually as the press that starts the next mark.
    if (pendingRelease && at - *pendingRelease >= minimum) {
        isDown = false;
        last = *pendingRelease;
        committed = Transition{false, last};
        pendingRelease.reset();
    }
    if (down) {
        // A press within the minimum after a release cancels that release, so the mark goes on as
        // if it had never been interrupted.
        if (pendingRelease) {
            pendingRelease.reset();
        } else if (!isDown && !pendingPress) {
            // Sub-hop estimates can place an edge slightly before the last committed one; the max
            // keeps committed times from running backwards.
            pendingPress = std::max(last, at);
        }
    } else {
        if (pendingPress) {
            pendingPress.reset();
        } else if (isDown && !pendingRelease) {
            pendingRelease = std::max(last, at);
        }
    }
    return committed;
}

std::optional<GlitchFilter::Transition> GlitchFilter::advance(double to) {
    if (pendingPress && to - *pendingPress >= minimum) {
        isDown = true;
        last = *pendingPress;
        pendingPress.reset();
        return Transition{true, last};
    }
    if (pendingRelease && to - *pendingRelease >= minimum) {
        isDown = false;
        last = *pendingRelease;
        pendingRelease.reset();
        return Transition{false, last};
    }
    return std::nullopt;
}

// MARK: ToneDecoder

const char* describe(ToneDecoderError error) {
    switch (error) {
    case ToneDecoderError::sampleRateOutOfRange:
        return "tone decoder sample rate out of range";
    case ToneDecoderError::fftSetup:
        return "FFT setup";
    }
    return "tone decoder error";
}

void ToneDecoder::FftDeleter::operator()(AVTXContext* context) const {
    av_tx_uninit(&context);
}

void ToneDecoder::AvDeleter::operator()(AVComplexFloat* buffer) const {
    av_free(buffer);
}

ToneDecoder::ToneDecoder(double sampleRate) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate)) {
        m_error = ToneDecoderError::sampleRateOutOfRange;
        return;
    }
    const double r = sampleRate;
    m_sampleRate = r;
    // One second of samples, zero-padded below to a power of two. At 48000 Hz the window is 48000,
    // the FFT 65536, the pitch band bins 410 to 1638, the side range 55 to 218 bins from the peak,
    // and the hop 240 samples.
    m_windowLength = static_cast<int>(std::lround(r));
    m_fftSize = 1;
    while (m_fftSize < m_windowLength) {
        m_fftSize *= 2;
    }
    const int n = m_fftSize;
    const int half = n / 2;
    // The limits of 2 and half - 2 leave a valid bin on either side of any peak, which the
    // interpolation in analyse() reads.
    m_bandLow = std::max(static_cast<int>(std::ceil(n * pitchBandLow / r)), 2);
    m_bandHigh = std::min(half - 2, static_cast<int>(std::floor(n * pitchBandHigh / r)));
    m_sideNear = std::max(static_cast<int>(std::lround(n * neighbourNear / r)), 1);
    m_sideFar = std::max(static_cast<int>(std::lround(n * neighbourFar / r)), m_sideNear);
    m_hop = static_cast<int>(std::lround(hopSeconds * r));
    m_hopDuration = m_hop / r;
    m_analysisInterval = static_cast<int>(std::lround(analysisSeconds * r));
    m_untilAnalysis = m_analysisInterval;
    m_floorAlpha = 1 - std::exp(-m_hopDuration / floorTime);
    m_peakDecay = std::exp(-m_hopDuration / peakTime);

    // Two windows long, so that a lock can recover up to two seconds of keying from before it.
    m_ring.assign(2 * static_cast<std::size_t>(m_windowLength), 0.0F);
    // The normalised Hann window; its scale cancels in every ratio taken below.
    m_hann.resize(static_cast<std::size_t>(m_windowLength));
    const double hannScale = std::sqrt(2.0 / 3.0);
    for (int i = 0; i < m_windowLength; ++i) {
        m_hann[static_cast<std::size_t>(i)] = static_cast<float>(
            hannScale * (1 - std::cos(2 * std::numbers::pi * i / m_windowLength)));
    }
    m_frame.assign(static_cast<std::size_t>(n), 0.0F);
    m_power.assign(static_cast<std::size_t>(half), 0.0F);
    // The real transform of N points runs as a complex one of N/2 over the even and odd samples,
    // untangled with these twiddles.
    m_twiddleRe.resize(static_cast<std::size_t>(half));
    m_twiddleIm.resize(static_cast<std::size_t>(half));
    for (int k = 0; k < half; ++k) {
        const double angle = -2 * std::numbers::pi * k / n;
        m_twiddleRe[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(angle));
        m_twiddleIm[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(angle));
    }
    m_sideScratch.resize(static_cast<std::size_t>(m_sideFar - m_sideNear + 1));
    // One second of hop levels, 200 at 48000 Hz, so the contrast of a locked tone covers the same
    // span as measureContrast().
    m_history.assign(static_cast<std::size_t>(m_windowLength / m_hop), 0.0);
    // Seeding a lock reads up to the whole ring.
    m_hopScratch.resize(m_ring.size() / static_cast<std::size_t>(m_hop) + 1);
    m_held.reserve(4 * heldMarksToStart);
    m_heldMarks.reserve(2 * heldMarksToStart);

    const auto bytes = static_cast<std::size_t>(half) * sizeof(AVComplexFloat);
    // av_malloc gives the alignment the transform may rely on, as it is set up without the
    // unaligned flag. The buffers must therefore be released with av_free.
    m_fftIn.reset(static_cast<AVComplexFloat*>(av_malloc(bytes)));
    m_fftOut.reset(static_cast<AVComplexFloat*>(av_malloc(bytes)));
    AVTXContext* context = nullptr;
    av_tx_fn run = nullptr;
    const float unitScale = 1.0F;
    const int status = av_tx_init(&context, &run, AV_TX_FLOAT_FFT, 0, half, &unitScale, 0);
    m_fft.reset(context);
    m_fftRun = run;
    // A failed buffer allocation is reported as a setup failure too. With m_error set, process()
    // and finish() return before they touch these pointers.
    if (status < 0 || !m_fft || !m_fftRun || !m_fftIn || !m_fftOut) {
        m_error = ToneDecoderError::fftSetup;
    }
}

ToneDecoder::~ToneDecoder() = default;

std::optional<double> ToneDecoder::wpm() const {
    if (!m_decoder) {
        return std::nullopt;
    }
    // By the usual PARIS count a word is 50 dits, so a dit of 0.06 s is 1.2 / 0.06 = 20 words per
    // minute.
    return 1.2 / m_decoder->ditEstimate();
}

std::optional<std::array<double, 3>> ToneDecoder::probeFrequencies() const {
    if (!m_pitch) {
        return std::nullopt;
    }
    return m_probeFrequency;
}

float ToneDecoder::ringAt(std::int64_t index) const {
    // The index is an absolute sample number from the start of the stream. It must be below
    // m_written and no more than one ring length behind it, or the slot holds another sample.
    return m_ring[static_cast<std::size_t>(index % static_cast<std::int64_t>(m_ring.size()))];
}

std::vector<DecoderEvent> ToneDecoder::process(std::span<const float> samples) {
    m_events.clear();
    if (samples.empty() || m_error) {
        return {};
    }
    while (!samples.empty()) {
        // Blocks are cut at the analysis points, so analyses fall on the same samples whatever
        // block sizes the caller uses. A piece is also at most a quarter of a second, far less
        // than the ring, so store() cannot overwrite samples the filters have yet to read.
        const auto length = std::min(samples.size(), static_cast<std::size_t>(m_untilAnalysis));
        const std::int64_t from = m_written;
        store(samples.first(length));
        // The filters must catch up with the new samples before analyse() runs, because it reads
        // their level history and may replace the pitch they are tuned to.
        if (m_pitch) {
            runHopFilters(from, m_written);
        }
        samples = samples.subspan(length);
        m_untilAnalysis -= static_cast<int>(length);
        if (m_untilAnalysis == 0) {
            m_untilAnalysis = m_analysisInterval;
            analyse();
        }
    }
    return std::exchange(m_events, {});
}

void ToneDecoder::store(std::span<const float> chunk) {
    const auto capacity = m_ring.size();
    auto index = static_cast<std::size_t>(m_written % static_cast<std::int64_t>(capacity));
    for (const float sample : chunk) {
        // A sample that is not finite would poison the filters for good: it becomes silence.
        float clean = 0;
        if (std::isfinite(sample)) {
            clean = std::clamp(sample, -sampleLimit, sampleLimit);
        }
        m_ring[index] = clean;
        if (++index == capacity) {
            index = 0;
        }
    }
    m_written += static_cast<std::int64_t>(chunk.size());
}

// Runs the tone filter and the three probes over the absolute range [from, to). A hop may span
// several calls: m_inHop and the filter states carry the unfinished part over, so ranges must
// follow on without a gap unless lock() has reset them.
void ToneDecoder::runHopFilters(std::int64_t from, std::int64_t to) {
    const auto capacity = static_cast<std::int64_t>(m_ring.size());
    std::int64_t at = from;
    while (at < to) {
        const auto start = static_cast<std::size_t>(at % capacity);
        // One contiguous run: to the end of the hop, the range or the ring.
        const std::int64_t run = std::min({static_cast<std::int64_t>(m_hop - m_inHop), to - at,
                                           capacity - static_cast<std::int64_t>(start)});
        const float* x = m_ring.data() + start;
        double s1 = m_s1;
        double s2 = m_s2;
        std::array<double, 3> p1 = m_p1;
        std::array<double, 3> p2 = m_p2;
        const double c = m_coeff;
        const std::array<double, 3> pc = m_probeCoeff;
        for (std::int64_t i = 0; i < run; ++i) {
            const double v = x[i];
            const double s = c * s1 - s2 + v;
            s2 = s1;
            s1 = s;
            for (std::size_t j = 0; j < 3; ++j) {
                const double p = pc[j] * p1[j] - p2[j] + v;
                p2[j] = p1[j];
                p1[j] = p;
            }
        }
        m_s1 = s1;
        m_s2 = s2;
        m_p1 = p1;
        m_p2 = p2;
        at += run;
        m_inHop += static_cast<int>(run);
        if (m_inHop == m_hop) {
            m_inHop = 0;
            // The position moves by whole hops only, so it is the end of the last measured hop and
            // may trail m_written by up to a hop.
            m_position += m_hop;
            const double on = goertzelLevel(m_s1, m_s2, m_coeff, m_hop);
            std::array<double, 3> probes{};
            for (std::size_t j = 0; j < 3; ++j) {
                probes[j] = goertzelLevel(m_p1[j], m_p2[j], m_probeCoeff[j], m_hop);
            }
            std::sort(probes.begin(), probes.end());
            // Cleared after each hop so that every level covers its own samples only and a mark
            // does not ring on into the gap.
            m_s1 = m_s2 = 0;
            m_p1 = {};
            m_p2 = {};
            // The middle of the three probes is the off-tone level: a second signal sitting on one
            // probe cannot raise it, while a broadband click raises all of them and is thereby
            // told from a tone.
            hopStep(on, probes[1], static_cast<double>(m_position) / m_sampleRate);
        }
    }
}

// Takes one hop ending at `end`, with its on-tone and off-tone levels. A rise needs a second hop
// to confirm it and to date it, while a fall is acted on at once.
void ToneDecoder::hopStep(double on, double off, double end) {
    const double u = m_hopDuration;
    if (m_pendingStart) {
        const PendingStart pending = *m_pendingStart;
        m_pendingStart.reset();
        if (on >= holdOverOffTone * off) {
            // The stronger of the two hops stands for the full mark level, and each earlier hop's
            // share of it tells how much of that hop the tone filled. With the floor near 0, a
            // level of 0 before, 0.4 in the rising hop and 0.8 now, alpha is 0.5 and beta 0, so
            // the mark starts half a hop before pending.end.
            const double span = std::max(pending.magnitude, on) - m_floor;
            double alpha = 1;
            double beta = 1;
            if (span > 0) {
                alpha = clamp01((pending.magnitude - m_floor) / span);
                beta = clamp01((pending.before - m_floor) / span);
            }
            keyDown(pending.end - u * (alpha + beta));
        } else {
            // The rise was not borne out, so no edge is made and this hop is judged again below as
            // a key-up hop.
            m_isDown = false;
        }
    }

    // Two thresholds give hysteresis. With floor 0.01 and peak 0.21, a mark starts above 0.11 and
    // ends below 0.08. When the peak has sunk close to the floor, the multiples of the floor take
    // over: for a peak of 0.03 the limits are 0.035 and 0.025, which keeps noise from keying.
    const double range = std::max(m_peak - m_floor, 0.0);
    const double low = std::max(m_floor + lowShare * range, lowOverFloor * m_floor);
    const double high = std::max(m_floor + highShare * range, highOverFloor * m_floor);
    bool quiet = false;
    if (!m_isDown) {
        if (on > high && on >= riseOverOffTone * off) {
            m_isDown = true;
            m_pendingStart = PendingStart{on, m_previous, end};
        } else {
            quiet = true;
            // The floor follows only levels below the lower threshold, so the edges of marks do
            // not pull it up.
            if (on < low) {
                m_floor = std::max(m_floor + (on - m_floor) * m_floorAlpha, tiny);
            }
        }
    } else if (on < low || on < holdOverOffTone * off) {
        m_isDown = false;
        // The same reckoning as for a rise, mirrored: alpha is the filled share of the hop before,
        // beta that of this one. Levels 0.8, 0.8 and then 0.2 over a floor near 0 give 1 and 0.25,
        // so the mark ends 0.75 of a hop before `end`.
        const double span = std::max(m_previous, m_beforePrevious) - m_floor;
        double alpha = 1;
        double beta = 1;
        if (span > 0) {
            alpha = clamp01((m_previous - m_floor) / span);
            beta = clamp01((on - m_floor) / span);
        }
        keyUp(end - 2 * u + u * (alpha + beta));
        m_lastMarkEnd = m_position;
    }

    setGlitchMinimum();
    // An edge still to come can be dated back as far as two hops before this hop's end, so the
    // filter's clock stops there. Going further could commit a pending edge that a later one
    // should have cancelled.
    commit(m_glitch.advance(end - 2 * u));
    if (quiet && m_decoder) {
        const auto ticked = m_decoder->tick(end);
        m_events.insert(m_events.end(), ticked.begin(), ticked.end());
    }

    // The peak rises only once the glitch filter has accepted the press, so a single loud click
    // cannot lift the thresholds out of reach of the real marks. Otherwise it decays, which lets a
    // fading signal still cross them.
    if (m_isDown && on >= riseOverOffTone * off && m_glitch.isDown && on > m_peak) {
        m_peak = on;
    } else {
        m_peak *= m_peakDecay;
    }
    m_peak = std::max(m_peak, m_floor);

    m_beforePrevious = m_previous;
    m_previous = on;
    m_history[m_historyNext] = on;
    m_historyNext = (m_historyNext + 1) % m_history.size();
    m_historyCount = std::min(m_historyCount + 1, m_history.size());
}

void ToneDecoder::computePower() {
    const auto length = static_cast<std::int64_t>(m_windowLength);
    const std::int64_t count = std::min(length, m_written);
    std::fill(m_frame.begin(), m_frame.end(), 0.0F);
    for (std::int64_t i = 0; i < count; ++i) {
        // Until a full second has been written, the samples sit at the end of the window and zeros
        // fill the front, so the newest sample has the same slot in every analysis.
        const auto slot = static_cast<std::size_t>(length - count + i);
        m_frame[slot] = ringAt(m_written - count + i) * m_hann[slot];
    }
    const auto half = static_cast<std::size_t>(m_fftSize / 2);
    AVComplexFloat* in = m_fftIn.get();
    AVComplexFloat* out = m_fftOut.get();
    for (std::size_t i = 0; i < half; ++i) {
        in[i].re = m_frame[2 * i];
        in[i].im = m_frame[2 * i + 1];
    }
    m_fftRun(m_fft.get(), out, in, sizeof(AVComplexFloat));
    // X[k] = E[k] + W^k O[k], with E and O the transforms of the even and odd samples, both
    // read from the one complex transform Z: E = (Z[k] + Z*[M-k]) / 2, O = (Z[k] - Z*[M-k]) / 2i.
    for (std::size_t k = 0; k < half; ++k) {
        const AVComplexFloat z = out[k];
        // The half-length transform is periodic, so the partner of bin 0 is bin 0 itself;
        // out[half] would lie past the buffer.
        const AVComplexFloat w = out[k == 0 ? 0 : half - k];
        const float evenRe = 0.5F * (z.re + w.re);
        const float evenIm = 0.5F * (z.im - w.im);
        const float oddRe = 0.5F * (z.im + w.im);
        const float oddIm = -0.5F * (z.re - w.re);
        const float tr = m_twiddleRe[k];
        const float ti = m_twiddleIm[k];
        const float re = evenRe + tr * oddRe - ti * oddIm;
        const float im = evenIm + tr * oddIm + ti * oddRe;
        m_power[k] = re * re + im * im;
    }
}

void ToneDecoder::analyse() {
    computePower();
    const auto& power = m_power;
    const auto half = static_cast<int>(power.size());

    int peakBin = m_bandLow;
    for (int k = m_bandLow + 1; k <= m_bandHigh; ++k) {
        if (power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(peakBin)]) {
            peakBin = k;
        }
    }
    const auto powerAt = [&](int k) {
        return std::log(
            std::max(static_cast<double>(power[static_cast<std::size_t>(k)]), smallestNormal));
    };
    // Fits a parabola through the log power of the peak and its neighbours to place the pitch
    // between bins. Values 1, 3 and 2 give d = -3 and an offset of +0.17 bins, towards the
    // stronger side. If d is not negative there is no summit, as can happen at the edge of the
    // band, and the bin centre stands.
    const double a = powerAt(peakBin - 1);
    const double b = powerAt(peakBin);
    const double c = powerAt(peakBin + 1);
    const double d = a - 2 * b + c;
    double offset = 0;
    if (d < 0) {
        offset = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
    }
    const double frequency = (peakBin + offset) * m_sampleRate / m_fftSize;

    // The median ignores a few strong bins, such as another narrow tone nearby. Clipping can only
    // shorten the range, so it fits m_sideScratch, which is sized for the full side.
    const auto sideMedian = [&](int from, int to) {
        from = std::max(from, 1);
        to = std::min(to, half - 1);
        if (to < from) {
            return 0.0F;
        }
        const auto first = power.begin() + from;
        const auto last = power.begin() + to + 1;
        const auto scratch = m_sideScratch.begin();
        const auto scratchEnd = std::copy(first, last, scratch);
        const auto middle = scratch + (scratchEnd - scratch) / 2;
        std::nth_element(scratch, middle, scratchEnd);
        return *middle;
    };
    const double neighbourhood = std::max(sideMedian(peakBin - m_sideFar, peakBin - m_sideNear),
                                          sideMedian(peakBin + m_sideNear, peakBin + m_sideFar));
    const double peakPower = power[static_cast<std::size_t>(peakBin)];
    double ratio = 0;
    if (neighbourhood <= smallestNormal) {
        // The same as dividing by the smallest normal float, 2^-126: a tone over digital silence
        // gets a huge ratio, and silence over silence gets 0.
        ratio = peakPower * std::ldexp(1.0, 126);
    } else {
        ratio = peakPower / neighbourhood;
    }
    if (std::isnan(ratio)) {
        ratio = 0;
    }
    // A ratio of 100 is 20 dB and scores 0.33; 1000 is 30 dB and scores 1.
    const double score =
        clamp01((10 * std::log10(std::max(ratio, 1.0)) - scoreFloorDb) / scoreSpanDb);

    double keying = 0;
    // For the tone already followed, the stored hop levels are enough. They are copied because
    // contrast() sorts its input in place, and the history must keep its ring order. Any other
    // candidate has to be filtered afresh, which is done only when its peak stands out.
    if (m_pitch && std::abs(frequency - *m_pitch) <= sameTone) {
        for (std::size_t i = 0; i < m_historyCount; ++i) {
            m_hopScratch[i] = m_history[i];
        }
        keying = contrast(m_historyCount);
    } else if (ratio >= lockRatio || score > 0) {
        keying = measureContrast(frequency);
    }

    const double quality =
        std::min(score, clamp01((keying - qualityContrastFloor) / qualityContrastSpan));
    // Moves halfway to the new value at each analysis, so a steady quality of 1 reads 0.5, 0.75,
    // 0.875 and so on.
    m_signalQuality += 0.5 * (quality - m_signalQuality);

    // A steady carrier has much the same level in every hop, a contrast near 1, so a strong peak
    // alone does not lock; it must also be keyed. A pitch within sameTone keeps the present lock
    // and its state.
    if (ratio >= lockRatio && keying >= lockContrast &&
        (!m_pitch || std::abs(frequency - *m_pitch) > sameTone)) {
        lock(frequency);
    }
}

double ToneDecoder::contrast(std::size_t count) {
    if (count < static_cast<std::size_t>(contrastMinimumHops)) {
        return 0;
    }
    const auto begin = m_hopScratch.begin();
    std::sort(begin, begin + static_cast<std::ptrdiff_t>(count));
    // With 200 levels these are the sorted entries 179 and 59: a level typical of marks over one
    // typical of gaps, without trusting single extremes.
    const auto high = static_cast<std::size_t>(std::floor((count - 1) * contrastHigh));
    const auto low = static_cast<std::size_t>(std::floor((count - 1) * contrastLow));
    return m_hopScratch[high] / std::max(m_hopScratch[low], tiny);
}

// Filters the last second at a trial frequency using local state only, so the tone being followed
// is not disturbed. A remainder shorter than a hop is left out.
double ToneDecoder::measureContrast(double frequency) {
    const std::int64_t count = std::min(static_cast<std::int64_t>(m_windowLength), m_written);
    const double coeff = toneCoefficient(frequency, m_sampleRate);
    std::size_t levels = 0;
    std::int64_t at = m_written - count;
    while (m_written - at >= m_hop) {
        double s1 = 0;
        double s2 = 0;
        for (int i = 0; i < m_hop; ++i) {
            const double s = coeff * s1 - s2 + ringAt(at + i);
            s2 = s1;
            s1 = s;
        }
        m_hopScratch[levels++] = goertzelLevel(s1, s2, coeff, m_hop);
        at += m_hop;
    }
    return contrast(levels);
}

// Closes whatever is still open at the present pitch: a waiting rise becomes a press, an open mark
// ends at the last measured hop, and the glitch filter is flushed. The order matters, since each
// step may create the edge that the next one has to finish.
void ToneDecoder::settle() {
    if (m_pendingStart) {
        const PendingStart pending = *m_pendingStart;
        m_pendingStart.reset();
        // The pending level stands in for the level of the hop that would have confirmed it.
        const double span = pending.magnitude - m_floor;
        double alpha = 1;
        double beta = 1;
        if (span > 0) {
            alpha = clamp01((pending.magnitude - m_floor) / span);
            beta = clamp01((pending.before - m_floor) / span);
        }
        keyDown(pending.end - m_hopDuration * (alpha + beta));
    }
    if (m_markStart) {
        keyUp(static_cast<double>(m_position) / m_sampleRate);
        m_lastMarkEnd = m_position;
    }
    m_isDown = false;
    commit(m_glitch.flush());
}

void ToneDecoder::lock(double frequency) {
    // Must come before the pitch and position change, because it closes the old mark with the old
    // levels and times.
    settle();
    const bool relock = m_pitch.has_value();
    m_pitch = frequency;
    m_coeff = toneCoefficient(frequency, m_sampleRate);
    const double hopRate = m_sampleRate / m_hop;
    const double ceiling = m_sampleRate / 2 - probeCeiling;
    const double below = frequency - 2 * hopRate;
    // The probes lie whole multiples of the hop rate away, where a one-hop filter has its nulls,
    // so the tone itself hardly leaks into them. At 200 hops per second a 600 Hz tone gets 1000,
    // 200 and 1400 Hz. For 400 Hz the lower probe would fall to 0 Hz, so 1600 Hz is used instead.
    m_probeFrequency = {std::min(ceiling, frequency + 2 * hopRate),
                        std::min(ceiling, below >= probeFloor ? below : frequency + 6 * hopRate),
                        std::min(ceiling, frequency + 4 * hopRate)};
    for (std::size_t j = 0; j < 3; ++j) {
        m_probeCoeff[j] = toneCoefficient(m_probeFrequency[j], m_sampleRate);
    }

    std::int64_t start = std::max(m_written - static_cast<std::int64_t>(m_ring.size()),
                                  static_cast<std::int64_t>(0));
    if (relock) {
        // Audio up to the end of the last mark has already been turned into edges; reading it
        // again would report those marks twice.
        start = std::max(start, m_lastMarkEnd);
    }
    m_s1 = m_s2 = 0;
    m_p1 = {};
    m_p2 = {};
    m_inHop = 0;
    m_previous = m_beforePrevious = 0;
    m_isDown = false;
    m_position = start;

    // A first pass measures every hop in the range to seed the levels; the thresholds need them
    // before the same samples are replayed as keying.
    std::size_t levels = 0;
    for (std::int64_t at = start; m_written - at >= m_hop; at += m_hop) {
        double s1 = 0;
        double s2 = 0;
        for (int i = 0; i < m_hop; ++i) {
            const double s = m_coeff * s1 - s2 + ringAt(at + i);
            s2 = s1;
            s1 = s;
        }
        m_hopScratch[levels++] = goertzelLevel(s1, s2, m_coeff, m_hop);
    }
    if (levels == 0) {
        m_floor = m_peak = tiny;
    } else {
        const auto begin = m_hopScratch.begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(levels);
        std::sort(begin, end);
        // The lower quartile is taken as a gap level and raised a little by floorSeed; the loudest
        // hop seeds the peak.
        m_floor = std::max(floorSeed * m_hopScratch[levels / 4], tiny);
        m_peak = std::max(*(end - 1), m_floor);
    }
    // Replays the ring through the normal path, leaving the filters level with m_written so that
    // process() can go on with its next piece.
    runHopFilters(start, m_written);
}

void ToneDecoder::setGlitchMinimum() {
    // Once the speed is known the limit scales with it: a dit estimate of 0.06 s gives 0.018 s.
    m_glitch.minimum =
        m_decoder ? glitchDits * m_decoder->ditEstimate() : GlitchFilter::defaultMinimum;
}

void ToneDecoder::keyDown(double at) {
    m_markStart = at;
    setGlitchMinimum();
    commit(m_glitch.edge(true, at));
}

void ToneDecoder::keyUp(double at) {
    if (!m_markStart) {
        return;
    }
    m_markStart.reset();
    setGlitchMinimum();
    commit(m_glitch.edge(false, at));
}

void ToneDecoder::commit(const std::optional<GlitchFilter::Transition>& transition) {
    if (transition) {
        commit(*transition);
    }
}

void ToneDecoder::commit(const GlitchFilter::Transition& transition) {
    if (m_decoder) {
        const auto produced =
            transition.down ? m_decoder->press(transition.at) : m_decoder->release(transition.at);
        m_events.insert(m_events.end(), produced.begin(), produced.end());
        return;
    }
    // No decoder exists yet, so edges are kept in order until the speed can be judged.
    if (transition.down) {
        m_held.push_back(transition);
        m_heldPress = transition.at;
        return;
    }
    if (!m_heldPress) {
        return;
    }
    m_held.push_back(transition);
    const double mark = transition.at - *m_heldPress;
    m_heldPress.reset();
    if (mark >= shortestHeldMark) {
        m_heldMarks.push_back(mark);
    }
    // The shortest of the collected marks is taken as the dit: 0.18, 0.06, 0.06, 0.18, 0.06 and
    // 0.18 s give a unit of 0.06 s.
    if (m_heldMarks.size() >= heldMarksToStart) {
        startDecoding(*std::min_element(m_heldMarks.begin(), m_heldMarks.end()));
    }
}

void ToneDecoder::startDecoding(double unit) {
    m_decoder.emplace(unit, staleFactor);
    // The held edges passed only the fixed early limit, so they go through a fresh filter with the
    // limit for this speed. It is separate from m_glitch, whose live state must carry on
    // undisturbed.
    GlitchFilter replay;
    replay.minimum = glitchDits * m_decoder->ditEstimate();
    const auto feed = [&](const std::optional<GlitchFilter::Transition>& transition) {
        if (!transition) {
            return;
        }
        const auto produced = transition->down ? m_decoder->press(transition->at)
                                               : m_decoder->release(transition->at);
        m_events.insert(m_events.end(), produced.begin(), produced.end());
    };
    for (const auto& transition : m_held) {
        feed(replay.edge(transition.down, transition.at));
    }
    // The last held release is still pending in the replay filter and would be lost without the
    // flush.
    feed(replay.flush());
    m_held.clear();
    m_heldMarks.clear();
    m_heldPress.reset();
}

std::vector<DecoderEvent> ToneDecoder::finish() {
    m_events.clear();
    if (m_error) {
        return {};
    }
    // A short stream may end before its first analysis, or between two of them. This last look can
    // still lock, and the lock then reads the keying back from the ring.
    if (!m_pitch && m_written > 0) {
        analyse();
    }
    settle();
    // Too few marks came to judge the speed, so the held ones are read with a default dit of 0.08
    // s, which is 15 words per minute. settle() has to run first so that the last release is among
    // them.
    if (!m_decoder && !m_held.empty()) {
        startDecoding(finalUnit);
    }
    if (m_decoder) {
        // Moves the decoder's clock 10 s past the last measured hop, as if a long silence had
        // followed.
        const auto ticked =
            m_decoder->tick(static_cast<double>(m_position) / m_sampleRate + finalTick);
        m_events.insert(m_events.end(), ticked.begin(), ticked.end());
    }
    return std::exchange(m_events, {});
}

} // namespace kestrune
