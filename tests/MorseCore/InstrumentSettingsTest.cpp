/*
 * Checks that instrument settings survive a trip through JSON, that equality sees timing and
 * keying, and that unusable input is refused with an exact path and message. The reading tests go
 * through one helper, which turns JSON into either settings or an error. Refusals cover missing
 * members, wrong kinds, ambiguous keying and speeds that are not finite and above zero.
 */
#include "MorseCore/InstrumentSettings.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;
using json = nlohmann::json;

namespace {

// The name given here is the root of error paths, which is why the expectations below start with
// "instrument".
Decoded<InstrumentSettings> read(const json& value) {
    return InstrumentSettings::fromJson(JsonReader(value, "instrument"));
}

} // namespace

TEST(InstrumentSettings, WritesBothKeysSortedAndReadsThemBack) {
    const InstrumentSettings settings(MorseTiming(18, 8), KeyingMode::makePaddles(IambicMode::b));
    const json written = settings.toJson();
    // Compares exact text, so key order and number form both count: a speed written as an integer
    // would print 18 instead of 18.0 and fail.
    EXPECT_EQ(written.dump(),
              R"({"keying":{"paddles":{"_0":"b"}},"timing":{"effectiveWPM":8.0,"wpm":18.0}})");

    const auto back = read(written);
    // Stops the test before a failed result is dereferenced. The streamed error is evaluated only
    // on failure, so error() is not called on a result that holds a value.
    ASSERT_TRUE(back.has_value()) << back.error().description();
    EXPECT_EQ(*back, settings);

    // With a single speed there is no effective speed to store. It must come back absent rather
    // than filled in with 25.
    const InstrumentSettings plain(MorseTiming(25), KeyingMode::makeStraight());
    const auto plainBack = read(plain.toJson());
    ASSERT_TRUE(plainBack.has_value()) << plainBack.error().description();
    EXPECT_EQ(*plainBack, plain);
    EXPECT_FALSE(plainBack->timing.effectiveWPM.has_value());
}

TEST(InstrumentSettings, EqualityComparesEveryField) {
    const InstrumentSettings base(MorseTiming(18, 8), KeyingMode::makeStraight());
    EXPECT_EQ(base, InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight()));
    EXPECT_NE(base, InstrumentSettings(MorseTiming(20, 8), KeyingMode::makeStraight()));
    // Differs from base only in having no effective speed, so absent must not compare equal to 8.
    EXPECT_NE(base, InstrumentSettings(MorseTiming(18), KeyingMode::makeStraight()));
    EXPECT_NE(base, InstrumentSettings(MorseTiming(18, 8), KeyingMode::makePaddles(IambicMode::a)));
}

TEST(InstrumentSettings, RefusesMissingOrDamagedMembers) {
    struct Case {
        const char* json;
        const char* path;
        const char* message;
    };
    // Missing members are reported at the path they should have had, and two keying modes at once
    // are refused at the keying itself. The text "20" is not converted to a number. When the whole
    // value is an array, the path is just the root.
    const Case cases[] = {
        {R"({"timing": {"wpm": 20}})", "instrument.keying",
         "No value associated with key \"keying\"."},
        {R"({"keying": {"straight": {}}})", "instrument.timing",
         "No value associated with key \"timing\"."},
        {R"({"timing": {"wpm": 20}, "keying": {"straight": {}, "paddles": {"_0": "a"}}})",
         "instrument.keying", "Invalid number of keys found, expected one."},
        {R"({"timing": {"wpm": "20"}, "keying": {"straight": {}}})", "instrument.timing.wpm",
         "Expected to decode Double but found a string instead."},
        {R"({"timing": 20, "keying": {"straight": {}}})", "instrument.timing",
         "Expected to decode Dictionary but found a number instead."},
        {"[]", "instrument", "Expected to decode Dictionary but found an array instead."},
    };
    for (const Case& c : cases) {
        const auto settings = read(json::parse(c.json));
        ASSERT_FALSE(settings.has_value()) << c.json;
        EXPECT_EQ(settings.error().path, c.path) << c.json;
        EXPECT_EQ(settings.error().message, c.message) << c.json;
    }
}

TEST(InstrumentSettings, RefusesATimingWithoutAUsableSpeed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN makes ordered comparisons false, so a lone "speed <= 0" check would let it through, and
    // positive infinity passes that check too.
    for (const double wpm : {0.0, -0.0, -12.0, nan, infinity, -infinity}) {
        // Built in memory because JSON text cannot spell NaN or infinity. The explicit
        // json::object() supplies the empty object that the straight mode is stored as.
        json value = {{"timing", {{"wpm", wpm}}}, {"keying", {{"straight", json::object()}}}};
        const auto settings = read(value);
        ASSERT_FALSE(settings.has_value()) << wpm;
        EXPECT_EQ(settings.error().path, "instrument.timing.wpm") << wpm;
        EXPECT_EQ(settings.error().message, "Expected a speed above zero words per minute.");
    }
    // Slow but usable speeds are kept as stored.
    for (const double wpm : {0.5, 1e-3}) {
        json value = {{"timing", {{"wpm", wpm}}}, {"keying", {{"straight", json::object()}}}};
        const auto settings = read(value);
        ASSERT_TRUE(settings.has_value()) << wpm;
        // Exact comparison: 0.001 must come back as 0.001, not raised to some minimum.
        EXPECT_EQ(settings->timing.wpm, wpm);
    }
}
