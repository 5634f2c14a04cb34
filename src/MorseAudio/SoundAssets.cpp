/*
 * Synthesises the clicks, the printer tick and the motor loop by shaping seeded noise with
 * band-pass filters. One generator is handed by reference from sound to sound, so the order and
 * number of draws are part of the result: changing the length or the resonances of one sound
 * alters the noise of those made after it. Clicks are summed from decaying resonances, faded out
 * and scaled to a peak, while the motor is made longer than needed so that its surplus can be
 * blended into its start.
 */
#include "MorseAudio/SoundAssets.h"

#include "MorseCore/SplitMix64.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune {

namespace {

constexpr double pi = std::numbers::pi;

// A noise value in [-1, 1) from the top 53 bits of one draw.
double noise(SplitMix64& generator) {
    // The shift leaves 53 bits, as many as a double holds exactly: a draw of 0 gives -1, and the
    // largest gives 1 - 2^-52, just short of 1.
    const double u = static_cast<double>(generator.next() >> 11) * 0x1p-53;
    return 2 * u - 1;
}

// The band-pass biquad with a constant 0 dB peak gain, normalised by its a0 (b1 is 0, b2 = -b0).
class BandPass {
public:
    BandPass(double hz, double q) {
        const double omega = 2 * pi * hz / SoundAssets::sampleRate;
        const double alpha = std::sin(omega) / (2 * q);
        m_b0 = alpha / (1 + alpha);
        // Stored with its sign turned round from the usual a1, which is why the filter adds this
        // term and subtracts the m_a2 one.
        m_a1 = 2 * std::cos(omega) / (1 + alpha);
        m_a2 = (1 - alpha) / (1 + alpha);
    }

    double operator()(double x) {
        const double y = m_b0 * (x - m_x2) + m_a1 * m_y1 - m_a2 * m_y2;
        // The older value of each pair must be overwritten first; the other order would lose the
        // sample two steps back.
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b0 = 0;
    double m_a1 = 0;
    double m_a2 = 0;
    double m_x1 = 0;
    double m_x2 = 0;
    double m_y1 = 0;
    double m_y2 = 0;
};

std::vector<float> burst(SplitMix64& generator, double ms,
                         std::span<const SoundAssets::Resonance> resonances, float peak) {
    // ms × 48 000 / 1000, in this order: 18 / 1000 × 48 000 comes to 863.99999... in doubles
    // and would lose the release click's last sample.
    const auto n = static_cast<std::size_t>(ms * SoundAssets::sampleRate / 1000);
    std::vector<double> samples(n, 0.0);
    for (const SoundAssets::Resonance& resonance : resonances) {
        // A new filter for each resonance starts from silence, and each resonance draws its own n
        // noise values: the press click takes 3 × 1200 = 3600 draws.
        BandPass filter(resonance.hz, resonance.q);
        // The time constant in samples: 1.8 ms gives 86.4, so the resonance is down to 1/e after
        // about 86 samples.
        const double decay = resonance.decayMs / 1000 * SoundAssets::sampleRate;
        for (std::size_t k = 0; k < n; ++k) {
            const double y = filter(noise(generator));
            samples[k] += resonance.gain * std::exp(-static_cast<double>(k) / decay) * y;
        }
    }
    // With n = 1200 the fade covers samples 1056 to 1199, and the last one is multiplied by 0, so
    // the click ends without a step.
    const std::size_t fade = std::min<std::size_t>(SoundAssets::tailFade, n);
    for (std::size_t j = 1; j <= fade; ++j) {
        samples[n - fade - 1 + j] *=
            0.5 + 0.5 * std::cos(pi * static_cast<double>(j) / SoundAssets::tailFade);
    }
    double largest = 0;
    for (const double sample : samples) {
        largest = std::max(largest, std::abs(sample));
    }
    std::vector<float> out(n, 0.0f);
    // Dividing by the largest magnitude makes the loudest sample exactly ±peak; an all-zero burst
    // stays zero rather than dividing by 0.
    if (largest > 0) {
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = static_cast<float>(samples[k] / largest) * peak;
        }
    }
    return out;
}

std::vector<float> motor(SplitMix64& generator) {
    std::vector<double> samples(SoundAssets::motorSamples);
    BandPass low(180, 0.9);
    BandPass high(700, 1.2);
    for (int i = 0; i < SoundAssets::motorSamples; ++i) {
        const double t = i / SoundAssets::sampleRate;
        // Two separate statements fix which draw feeds which filter; inside one expression C++
        // would leave that order open.
        const double a = noise(generator);
        const double b = noise(generator);
        const double v =
            low(a) + 0.35 * high(b) +
            0.08 * (0.3 * std::sin(2 * pi * 96 * t) + 0.12 * std::sin(2 * pi * 192 * t));
        samples[i] = v * (1 + 0.25 * std::sin(2 * pi * 1.5 * t));
    }
    // The 2400 samples past the loop are blended into its start. At i = 0 the weight w is 0, so
    // loop[0] is samples[96000], the natural successor of the loop's last sample; by i = 2400 the
    // original samples have taken over. The 96, 192 and 1.5 Hz parts make whole numbers of turns
    // in 2 s, so they meet in phase.
    std::vector<double> loop(samples.begin(), samples.begin() + SoundAssets::loopSamples);
    for (int i = 0; i < SoundAssets::crossFade; ++i) {
        const double w = static_cast<double>(i) / SoundAssets::crossFade;
        loop[i] = samples[i] * w + samples[SoundAssets::loopSamples + i] * (1 - w);
    }
    double squares = 0;
    for (const double sample : loop) {
        squares += sample * sample;
    }
    const double rms = std::sqrt(squares / SoundAssets::loopSamples);
    std::vector<float> out(loop.size(), 0.0f);
    if (rms > 0) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            out[i] = static_cast<float>(loop[i] / rms) * SoundAssets::motorRMS;
        }
    }
    return out;
}

} // namespace

SoundAssets SoundAssets::make(std::uint64_t seed) {
    SplitMix64 generator{seed};
    SoundAssets assets;
    assets.pressClick = burst(generator, pressMs, pressResonances, pressPeak);
    assets.releaseClick = burst(generator, releaseMs, releaseResonances, releasePeak);
    assets.printerTick = burst(generator, tickMs, tickResonances, tickPeak);
    assets.motorLoop = motor(generator);
    return assets;
}

const SoundAssets& SoundAssets::standard() {
    // C++ initialises a local static once even when several threads arrive together; the others
    // wait until the set is complete.
    static const SoundAssets assets = make(standardSeed);
    return assets;
}

} // namespace kestrune
