#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune {

// The machine's noises other than the tone, synthesised from filtered noise of a seeded
// generator so that every run makes the same sounds, bit for bit. Single-precision samples at
// 48 000 samples a second. The sound core copies them; offline renders use the same set.
struct SoundAssets {
    static constexpr double sampleRate = 48000;
    static constexpr float pressPeak = 0.5f;
    static constexpr float releasePeak = 0.3f;
    static constexpr float tickPeak = 0.12f;
    // The motor loop is scaled to this RMS: 0, so the motor, though mixed, adds nothing.
    static constexpr float motorRMS = 0.0f;
    static constexpr std::uint64_t standardSeed = 218618452; // 0x0D07DA54

    static constexpr double pressMs = 25;      // 1 200 samples
    static constexpr double releaseMs = 18;    // 864 samples
    static constexpr double tickMs = 12;       // 576 samples
    static constexpr int motorSamples = 98400; // 2.05 s synthesised
    static constexpr int loopSamples = 96000;  // 2.0 s kept as the loop
    static constexpr int crossFade = 2400;     // 50 ms joining the loop's end to its start
    static constexpr int tailFade = 144;       // samples faded to 0 at the end of a click

    // One resonance of a click: a band-pass at `hz` with quality `q`, decaying exponentially with
    // the time constant `decayMs`, scaled by `gain`.
    struct Resonance {
        double hz = 0;
        double q = 0;
        double decayMs = 0;
        double gain = 0;
    };
    static constexpr Resonance pressResonances[] = {
        {3400, 1.2, 1.8, 1.0}, {2100, 4.0, 5.0, 0.6}, {5200, 2.0, 0.8, 0.5}};
    static constexpr Resonance releaseResonances[] = {{4200, 1.2, 1.2, 1.0}, {2600, 4.0, 3.0, 0.5}};
    static constexpr Resonance tickResonances[] = {{2800, 2.0, 1.0, 1.0}, {5500, 2.0, 0.6, 0.5}};

    std::vector<float> pressClick;
    std::vector<float> releaseClick;
    std::vector<float> printerTick;
    std::vector<float> motorLoop;

    // One generator started at `seed` drawn through press click, release click, printer tick and
    // motor loop, in that order. Any thread.
    static SoundAssets make(std::uint64_t seed);

    // The set made from standardSeed, built once per process on first use and shared; every
    // core and every offline render uses it. Any thread.
    static const SoundAssets& standard();

    friend bool operator==(const SoundAssets&, const SoundAssets&) = default;
};

} // namespace kestrune
