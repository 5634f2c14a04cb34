/*
 * Checks how KeyBinding turns JSON into three key codes and back. The read helper parses a literal
 * for fromJson, and the tests then look either at the binding or at the path and message of the
 * error. Absent, null and Caps Lock members fall back to defaults, while a member of the wrong
 * type or range fails the whole decode.
 */
#include "MorseCore/KeyBinding.h"

#include "Support/KeyRouterPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

// The label "keys" starts the error path, so a bad ditKey is reported at keys.ditKey. Malformed
// text makes parse throw, which fails the test.
Decoded<KeyBinding> read(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text);
    return KeyBinding::fromJson(JsonReader(json, "keys"));
}

TEST(KeyBinding, DefaultsAreSpaceAndTheTwoOptionKeys) {
    EXPECT_EQ(KeyBinding{}, (KeyBinding{49, 58, 61}));
}

TEST(KeyBinding, ReadsMembersWithDefaultsForAbsentAndCapsLock) {
    struct Case {
        const char* json;
        KeyBinding expected;
    };
    // Code 57 is Caps Lock, and each member replaces it with its own default. Both 0 and 65535 are
    // accepted as codes, and 3.0 counts as the integer 3.
    const Case cases[] = {
        {R"({})", {49, 58, 61}},
        {R"({"straightKey": 57, "ditKey": 57, "dahKey": 57})", {49, 58, 61}},
        {R"({"ditKey": 12})", {49, 12, 61}},
        {R"({"straightKey": 0, "ditKey": 65535, "dahKey": 36})", {0, 65535, 36}},
        {R"({"straightKey": null})", {49, 58, 61}},
        {R"({"dahKey": 3.0, "version": "x"})", {49, 58, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto binding = read(c.json);
        ASSERT_TRUE(binding.has_value()) << binding.error().description();
        EXPECT_EQ(*binding, c.expected);
    }
}

TEST(KeyBinding, AMemberThatIsNoKeyCodeFailsTheWholeBinding) {
    struct Case {
        const char* json;
        const char* path;
    };
    const Case cases[] = {
        {R"({"straightKey": "49"})", "keys.straightKey"},
        {R"({"ditKey": -1})", "keys.ditKey"},
        {R"({"dahKey": 65536})", "keys.dahKey"},
        {R"({"dahKey": 1.5})", "keys.dahKey"},
        {R"({"ditKey": true})", "keys.ditKey"},
        {R"({"straightKey": 1e30})", "keys.straightKey"},
        {R"([49, 58, 61])", "keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto binding = read(c.json);
        ASSERT_FALSE(binding.has_value());
        EXPECT_EQ(binding.error().path, c.path);
        EXPECT_FALSE(binding.error().message.empty());
    }
}

TEST(KeyBinding, WritesAllThreeMembersAsIntegersAndReadsThemBack) {
    EXPECT_EQ(KeyBinding{}.toJson().dump(), R"({"dahKey":61,"ditKey":58,"straightKey":49})");
    for (const int code : {0, 1, 36, 49, 56, 58, 61, 63, 255, 65535}) {
        SCOPED_TRACE(code);
        const auto key = static_cast<std::uint16_t>(code);
        // The dit key gets the mirrored code, so 0 is paired with 65535 and 36 with 65499. Neither
        // place ever holds 57, which would not come back unchanged.
        const KeyBinding binding{key, static_cast<std::uint16_t>(65535 - code), key};
        const auto back = KeyBinding::fromJson(JsonReader(binding.toJson()));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, binding);
    }
    // Caps Lock is the one code that does not survive: it reads as the default.
    const auto caps = KeyBinding::fromJson(JsonReader(KeyBinding{57, 57, 57}.toJson()));
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(*caps, KeyBinding{});
}

} // namespace
} // namespace kestrune
