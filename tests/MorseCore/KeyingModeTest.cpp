/*
 * Checks the JSON form of KeyingMode, its equality and the sender that follows from it. A mode is
 * written as an object with a single key naming the case, and paddles carry their iambic mode
 * under "_0". The decoding tests go through read, which sets the root of the error path, and
 * compare either the mode or the exact path and message.
 */
#include "MorseCore/KeyingMode.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;
using json = nlohmann::json;

namespace {

const KeyingMode straight = KeyingMode::makeStraight();
const KeyingMode paddlesA = KeyingMode::makePaddles(IambicMode::a);
const KeyingMode paddlesB = KeyingMode::makePaddles(IambicMode::b);

// The reader is labelled "instrument.keying", so errors inside the record extend that path, for
// example to instrument.keying.paddles._0.
Decoded<KeyingMode> read(const char* text) {
    const json value = json::parse(text);
    return KeyingMode::fromJson(JsonReader(value, "instrument.keying"));
}

} // namespace

TEST(KeyingMode, WritesOneKeyNamingTheCase) {
    EXPECT_EQ(straight.toJson().dump(), R"({"straight":{}})");
    EXPECT_EQ(paddlesA.toJson().dump(), R"({"paddles":{"_0":"a"}})");
    EXPECT_EQ(paddlesB.toJson().dump(), R"({"paddles":{"_0":"b"}})");
}

TEST(KeyingMode, ReadsBackWhatItWrites) {
    for (const KeyingMode& mode : {straight, paddlesA, paddlesB}) {
        const json written = mode.toJson();
        const auto back = KeyingMode::fromJson(JsonReader(written));
        ASSERT_TRUE(back.has_value()) << back.error().description();
        EXPECT_EQ(*back, mode);
    }
}

TEST(KeyingMode, ReadsOnlyTheCountedKeys) {
    struct Case {
        const char* json;
        KeyingMode expected;
    };
    // Just "straight" and "paddles" count towards the one key allowed. Unknown keys beside them or
    // inside their payload are ignored whatever their type, so "note" does not make a second case.
    const Case cases[] = {
        {R"({"straight": {"x": 1}})", straight},
        {R"({"straight": {}, "note": 5})", straight},
        {R"({"paddles": {"_0": "b", "extra": [1]}, "note": null})", paddlesB},
    };
    for (const Case& c : cases) {
        const auto mode = read(c.json);
        ASSERT_TRUE(mode.has_value()) << c.json << ": " << mode.error().description();
        EXPECT_EQ(*mode, c.expected) << c.json;
    }
}

TEST(KeyingMode, RefusesDamagedRecordsNamingWhere) {
    struct Case {
        const char* json;
        const char* path;
        const char* message;
    };
    // The same message serves for no known key and for two. {"note": 5} has one key but counts
    // zero, because the key is unknown.
    const char* const keyCount = "Invalid number of keys found, expected one.";
    // The path shows how far decoding got. A wrong key count or outer type stops at
    // instrument.keying, a bad payload stops at the case name, and a missing or invalid mode is
    // reported at _0. Raw values are case sensitive, so "A" is refused although "a" is valid.
    const Case cases[] = {
        {"{}", "instrument.keying", keyCount},
        {R"({"note": 5})", "instrument.keying", keyCount},
        {R"({"straight": {}, "paddles": {"_0": "a"}})", "instrument.keying", keyCount},
        // A case whose value is null is still a key that counts.
        {R"({"straight": {}, "paddles": null})", "instrument.keying", keyCount},
        {"[]", "instrument.keying", "Expected to decode Dictionary but found an array instead."},
        {R"("straight")", "instrument.keying",
         "Expected to decode Dictionary but found a string instead."},
        {R"({"straight": true})", "instrument.keying.straight",
         "Expected to decode Dictionary but found a Boolean instead."},
        {R"({"straight": null})", "instrument.keying.straight",
         "Expected to decode Dictionary but found null instead."},
        {R"({"paddles": {}})", "instrument.keying.paddles._0",
         "No value associated with key \"_0\"."},
        {R"({"paddles": "a"})", "instrument.keying.paddles",
         "Expected to decode Dictionary but found a string instead."},
        {R"({"paddles": {"_0": "c"}})", "instrument.keying.paddles._0",
         "Cannot initialize IambicMode from invalid String value c"},
        {R"({"paddles": {"_0": "A"}})", "instrument.keying.paddles._0",
         "Cannot initialize IambicMode from invalid String value A"},
        {R"({"paddles": {"_0": 1}})", "instrument.keying.paddles._0",
         "Expected to decode String but found a number instead."},
    };
    for (const Case& c : cases) {
        const auto mode = read(c.json);
        ASSERT_FALSE(mode.has_value()) << c.json;
        EXPECT_EQ(mode.error().path, c.path) << c.json;
        EXPECT_EQ(mode.error().message, c.message) << c.json;
    }
}

TEST(KeyingMode, EqualityIgnoresTheModeOfAStraightKey) {
    EXPECT_EQ(straight, straight);
    EXPECT_EQ(paddlesA, paddlesA);
    EXPECT_NE(paddlesA, paddlesB);
    EXPECT_NE(straight, paddlesA);
    EXPECT_NE(straight, paddlesB);
    KeyingMode straightWithB = straight;
    // The mode member still exists in a straight value, but it has no meaning there. Comparing it
    // would make two straight keys unequal over a leftover setting.
    straightWithB.mode = IambicMode::b;
    EXPECT_EQ(straightWithB, straight);
}

TEST(KeyingMode, SenderFollowsTheKeying) {
    // Either iambic mode gives the keyer as sender, and just the straight key counts as sent by
    // hand.
    EXPECT_EQ(senderOf(paddlesA), InstrumentSender::keyer);
    EXPECT_EQ(senderOf(paddlesB), InstrumentSender::keyer);
    EXPECT_EQ(senderOf(straight), InstrumentSender::hand);
}
