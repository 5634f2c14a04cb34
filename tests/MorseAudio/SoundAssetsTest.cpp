/*
 * Tests the sample arrays that SoundAssets::make builds from a seed. The first test pins one
 * seed's output bit for bit through checksum, so a deliberate change to the generated sound needs
 * new table values. The other two check properties that hold across several seeds: exact peaks,
 * silent ends, and energy concentrated near each click's own frequency. The helpers peak and
 * energyAt reduce an array to one number for those checks.
 */
#include "MorseAudio/SoundAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace kestrune;

namespace {

// FNV-1a over the bit patterns of the samples: equal only for bit-identical arrays.
std::uint64_t checksum(const std::vector<float>& samples) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const float sample : samples) {
        // Hashing bits rather than values tells 0.0f from -0.0f, which compare equal as floats.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(sample);
        for (int byte = 0; byte < 4; ++byte) {
            // Shifting takes the low byte first on any host, so the sum does not depend on byte
            // order.
            hash ^= (bits >> (8 * byte)) & 0xff;
            hash *= 0x100000001b3;
        }
    }
    return hash;
}

float peak(const std::vector<float>& samples) {
    float largest = 0;
    for (const float sample : samples) {
        largest = std::max(largest, std::abs(sample));
    }
    return largest;
}

// Energy of one frequency over a click (the Goertzel recurrence).
double energyAt(const std::vector<float>& samples, double hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / SoundAssets::sampleRate);
    double s1 = 0;
    double s2 = 0;
    for (const float sample : samples) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude from the last two states, with no complex arithmetic. It is not divided by
    // the length, so compare only energies of the same click.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

} // namespace

TEST(SoundAssets, TheStandardSetIsTheStandardSeedBitForBit) {
    const SoundAssets& standard = SoundAssets::standard();
    EXPECT_EQ(&standard, &SoundAssets::standard()); // built once and shared
    const SoundAssets made = SoundAssets::make(218618452);
    EXPECT_EQ(made, standard);
    // Pinned: any change to the generator, the filters, the order of draws or the scaling shows.
    struct Case {
        // A reference, so the samples are not copied; made must outlive the table.
        const std::vector<float>& samples;
        std::size_t size;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {made.pressClick, 1200, 499897847409981872u},
        {made.releaseClick, 864, 4085152071091255958u},
        {made.printerTick, 576, 15261620218779767865u},
        {made.motorLoop, 96000, 15901361965538424101u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.samples.size(), c.size);
        // A failure also prints the actual sum in hex, while the table holds decimal.
        EXPECT_EQ(checksum(c.samples), c.checksum) << std::hex << checksum(c.samples);
    }
}

TEST(SoundAssets, ClicksHoldTheirPeaksAndEndInSilence) {
    for (const std::uint64_t seed :
         {std::uint64_t{218618452}, std::uint64_t{1}, ~std::uint64_t{0}}) {
        const SoundAssets assets = SoundAssets::make(seed);
        // Compared without a tolerance: the largest sample must be exactly this float.
        EXPECT_EQ(peak(assets.pressClick), 0.5f) << seed;
        EXPECT_EQ(peak(assets.releaseClick), 0.3f) << seed;
        EXPECT_EQ(peak(assets.printerTick), 0.12f) << seed;
        EXPECT_EQ(assets.pressClick.back(), 0.0f);
        EXPECT_EQ(assets.releaseClick.back(), 0.0f);
        EXPECT_EQ(assets.printerTick.back(), 0.0f);
        EXPECT_NE(assets.pressClick.front(), 0.0f); // noise from the first sample on
        // all_of also holds for an empty loop; the size is pinned in the test above.
        EXPECT_TRUE(std::all_of(assets.motorLoop.begin(), assets.motorLoop.end(),
                                [](float sample) { return sample == 0; }));
    }
}

TEST(SoundAssets, SeedsGiveDifferentNoiseShapedAlike) {
    const SoundAssets a = SoundAssets::make(5);
    const SoundAssets b = SoundAssets::make(6);
    EXPECT_NE(a.pressClick, b.pressClick);
    EXPECT_NE(a.printerTick, b.printerTick);
    EXPECT_EQ(SoundAssets::make(5), a);
    // The resonances put the energy of each click in its band, far above the low hum band.
    struct Case {
        std::vector<float> SoundAssets::*click;
        double inBand;
    };
    for (const Case c :
         {Case{&SoundAssets::pressClick, 3400}, Case{&SoundAssets::releaseClick, 4200},
          Case{&SoundAssets::printerTick, 2800}}) {
        for (const SoundAssets* assets : {&a, &b}) {
            // These are energies, so a factor of 20 is about 4.5 in amplitude, and the 4 below is
            // 2.
            EXPECT_GT(energyAt(assets->*c.click, c.inBand), 20 * energyAt(assets->*c.click, 200));
            EXPECT_GT(energyAt(assets->*c.click, c.inBand), 4 * energyAt(assets->*c.click, 12000));
        }
    }
}
