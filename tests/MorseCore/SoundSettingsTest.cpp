/*
 * Checks sound settings that hold the pitch within 400 to 1000 and the volume within 0 to 1. The
 * constructor, the setters and fromJson must correct the same input in the same way. Reading fills
 * in defaults for missing keys but fails as a whole on a wrong type, giving the path of the key.
 */
#include "MorseCore/SoundSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(SoundSettings, EveryEntryClampsPitchAndVolume) {
    struct Case {
        double pitch, volume;
        double wantPitch, wantVolume;
    };
    // Finite values go to the nearer bound, so 300 becomes 400. NaN and both infinities fall back
    // to the defaults 600 and 0.5 instead, so infinity does not become 1000.
    const Case cases[] = {
        {600, 0.5, 600, 0.5},        {300, 0.5, 400, 0.5},      {2000, 0.5, 1000, 0.5},
        {notANumber, 0.5, 600, 0.5}, {infinity, 0.5, 600, 0.5}, {-infinity, 0.5, 600, 0.5},
        {400, -0.1, 400, 0},         {1000, 1.5, 1000, 1},      {750, notANumber, 750, 0.5},
        {750, infinity, 750, 0.5},   {399.999, 0, 400, 0},      {1000.001, 1, 1000, 1},
    };
    for (const Case& c : cases) {
        const SoundSettings built(c.pitch, c.volume, false);
        EXPECT_EQ(built.pitch(), c.wantPitch) << c.pitch;
        EXPECT_EQ(built.volume(), c.wantVolume) << c.volume;
        // Starts unmuted like `built`, so equality rests on the two setters.
        SoundSettings set;
        set.setPitch(c.pitch);
        set.setVolume(c.volume);
        EXPECT_EQ(set, built);
        nlohmann::json json = {{"pitch", c.pitch}, {"volume", c.volume}};
        if (std::isfinite(c.pitch) && std::isfinite(c.volume)) { // JSON carries finite numbers
            const auto read = SoundSettings::fromJson(JsonReader(json));
            ASSERT_TRUE(read) << read.error().description();
            EXPECT_EQ(*read, built);
        }
    }
}

TEST(SoundSettings, WritesAllThreeKeysAndReadsThemBack) {
    const SoundSettings settings(812.5, 0.25, true);
    const nlohmann::json json = settings.toJson();
    // The keys come out sorted, and both numbers are exact in binary.
    EXPECT_EQ(json.dump(), R"({"muted":true,"pitch":812.5,"volume":0.25})");
    const auto read = SoundSettings::fromJson(JsonReader(json));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, settings);
}

TEST(SoundSettings, MissingKeysKeepDefaultsAndWrongTypesFail) {
    const auto empty = SoundSettings::fromJson(JsonReader(nlohmann::json::object()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, SoundSettings(600, 0.5, false));
    EXPECT_EQ(*empty, SoundSettings());

    const auto onlyMuted = SoundSettings::fromJson(JsonReader(nlohmann::json{{"muted", true}}));
    ASSERT_TRUE(onlyMuted);
    EXPECT_EQ(*onlyMuted, SoundSettings(600, 0.5, true));

    struct Case {
        nlohmann::json json;
        const char* path;
    };
    // In the last case the root itself is wrong, and the reader was given no name for it, so the
    // path is empty.
    const Case bad[] = {
        {{{"pitch", "600"}}, "pitch"},
        {{{"volume", true}}, "volume"},
        {{{"muted", 1}}, "muted"},
        {nlohmann::json::array(), ""},
    };
    for (const Case& c : bad) {
        const auto read = SoundSettings::fromJson(JsonReader(c.json));
        ASSERT_FALSE(read) << c.json.dump();
        EXPECT_EQ(read.error().path, c.path) << c.json.dump();
    }
}
