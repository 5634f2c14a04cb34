#pragma once

#include "MorseAudio/SoundAssets.h"
#include "MorseAudio/SoundCore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <vector>

namespace kestrune::test {

// What a listener hears of each key press in a recording of the sink: where its tone starts and
// where its release begins, and whether each edge sounds as the sound core renders it whole. A
// whole start is the press click from its first sample under the tone rising along its ramp; a
// whole end is the release click from its first sample over the tone falling along its ramp. A
// start or an end cut by a late or lost write shows up as a mismatch: the tone already at full
// level, a click begun in its middle, or a tone broken off.
//
// The recording is the sink's monitor with the stream at full volume and pitch `pitch`: its
// silence is exact zeros, so each tone is a run of samples between runs of zeros.
struct HeardTone {
    std::size_t start = 0; // the tone's first sample
    std::size_t end = 0;   // the first sample of its release; where it was cut, its last loud one
    bool wholeStart = false;
    bool wholeEnd = false;
    double startMismatch = 0; // the largest difference from a whole start, in full scale
    double endMismatch = 0;

    double seconds(double rate) const { return static_cast<double>(end - start) / rate; }
};

class HeardTones {
public:
    // Differences from the model below this are the recording's own (float rounding, a click
    // landing on a limited sample); a cut edge differs by tenths.
    static constexpr double tolerance = 0.02;
    // Zeros between two tones: a tone's own samples are never this many zeros in a row.
    static constexpr double silenceSeconds = 0.01;

    HeardTones(double pitch, double rate = 48000)
        : m_pitch(pitch)
        , m_rate(rate)
        , m_assets(SoundAssets::standard()) {}

    std::vector<HeardTone> find(const std::vector<float>& samples, std::size_t from = 0,
                                std::size_t to = static_cast<std::size_t>(-1)) const {
        to = std::min(to, samples.size());
        const auto quiet = static_cast<std::size_t>(silenceSeconds * m_rate);
        std::vector<HeardTone> tones;
        std::size_t i = from;
        while (i < to) {
            while (i < to && samples[i] == 0) {
                ++i;
            }
            if (i >= to) {
                break;
            }
            const std::size_t start = i;
            std::size_t zeros = 0;
            std::size_t last = i;
            for (; i < to && zeros < quiet; ++i) {
                if (samples[i] == 0) {
                    ++zeros;
                } else {
                    zeros = 0;
                    last = i;
                }
            }
            if (zeros < quiet) {
                break; // the tone runs on past the recording
            }
            tones.push_back(judge(samples, start, last + 1));
        }
        return tones;
    }

    // The tone between `start` (its first sample) and `stop` (one past its last).
    HeardTone judge(const std::vector<float>& samples, std::size_t start, std::size_t stop) const {
        HeardTone tone;
        tone.start = start;
        tone.startMismatch = mismatch(samples, start, Edge::press);
        tone.wholeStart = tone.startMismatch < tolerance;
        // The release click's last sample is zero: the tone's last sample lies a click's length,
        // less one or two, after its release begins.
        const std::size_t click = m_assets.releaseClick.size();
        std::optional<std::size_t> best;
        double bestMismatch = 1e9;
        for (std::size_t back = click - 8; back <= click + 2; ++back) {
            if (stop < back || stop - back <= start) {
                continue;
            }
            const double m = mismatch(samples, stop - back, Edge::release);
            if (m < bestMismatch) {
                bestMismatch = m;
                best = stop - back;
            }
        }
        tone.endMismatch = bestMismatch;
        tone.wholeEnd = best && bestMismatch < tolerance;
        if (tone.wholeEnd) {
            tone.end = *best;
        } else {
            // Cut: the tone is heard to its last loud sample.
            tone.end = start;
            for (std::size_t k = stop; k > start; --k) {
                if (std::abs(samples[k - 1]) > SoundCore::toneLevel / 2) {
                    tone.end = k;
                    break;
                }
            }
        }
        return tone;
    }

private:
    enum class Edge { press, release };

    // The largest difference between the recording from `at` and a whole edge there: its click
    // from the first sample and the tone along its ramp, the tone's phase and level fitted. The
    // limiter bends the loudest sums; those samples are left out of the fit.
    double mismatch(const std::vector<float>& samples, std::size_t at, Edge edge) const {
        const std::vector<float>& click =
            edge == Edge::press ? m_assets.pressClick : m_assets.releaseClick;
        const auto ramp = static_cast<std::size_t>(std::lround(SoundCore::rampSeconds * m_rate));
        const std::size_t span = edge == Edge::press ? ramp : click.size();
        if (at + span > samples.size()) {
            return 1e9;
        }
        const double omega = 2 * std::numbers::pi * m_pitch / m_rate;
        const auto envelope = [&](std::size_t k) {
            const double r = edge == Edge::press
                                 ? static_cast<double>(k) / static_cast<double>(ramp)
                                 : 1.0 - static_cast<double>(k) / static_cast<double>(ramp);
            if (r <= 0) {
                return 0.0;
            }
            return r >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * r);
        };
        const auto usable = [&](std::size_t k) {
            return std::abs(samples[at + k]) < SoundCore::knee - 0.05f;
        };
        // Least squares for the tone's sine and cosine parts under the ramp.
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (std::size_t k = 0; k < ramp; ++k) {
            if (!usable(k)) {
                continue;
            }
            const double e = envelope(k);
            const double s = std::sin(omega * static_cast<double>(k)) * e;
            const double c = std::cos(omega * static_cast<double>(k)) * e;
            const double y = samples[at + k] - click[k];
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += y * s;
            yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        double a = 0, b = 0;
        if (det > 1e-12) {
            a = (ys * cc - yc * sc) / det;
            b = (yc * ss - ys * sc) / det;
        }
        // A press from silence ramps up whatever the tone's level; a release ramps down from the
        // tone at its full level.
        if (edge == Edge::release &&
            std::abs(std::hypot(a, b) - SoundCore::toneLevel) > 0.1 * SoundCore::toneLevel) {
            return 1.0;
        }
        double worst = 0;
        for (std::size_t k = 0; k < span; ++k) {
            if (!usable(k)) {
                continue;
            }
            const double e = k < ramp ? envelope(k) : (edge == Edge::press ? 1.0 : 0.0);
            const double tone = (a * std::sin(omega * static_cast<double>(k)) +
                                 b * std::cos(omega * static_cast<double>(k))) *
                                e;
            const double model = (k < click.size() ? click[k] : 0.0f) + tone;
            worst = std::max(worst, std::abs(samples[at + k] - model));
        }
        return worst;
    }

    double m_pitch;
    double m_rate;
    const SoundAssets& m_assets;
};

} // namespace kestrune::test
