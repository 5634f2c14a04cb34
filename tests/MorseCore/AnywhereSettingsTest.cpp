/*
 * Checks that settings decode from JSON field by field, each unusable value giving way to its
 * default while its neighbours are kept, that anything but an object is rejected whole, and that
 * settings survive being written and read back.
 */
#include "MorseCore/AnywhereSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

struct Case {
    const char* name;
    const char* json;
    std::optional<AnywhereSettings> expected; // none: the value does not decode
};

TEST(AnywhereSettings, EachFieldFallsBackOnItsOwn) {
    // The three numbers in an expected record are straightKey, ditKey and dahKey, whatever order
    // the JSON has: 54, 55, 59 in the case of allowed keys. The defaults are 61, 58, 61.
    const std::vector<Case> cases{
        {"empty", "{}", AnywhereSettings{false, 61, 58, 61, false, true}},
        {"keys that are no modifiers", R"({"ditKey":56,"straightKey":300,"dahKey":-4})",
         AnywhereSettings{false, 61, 58, 61, false, true}},
        {"strings for Booleans", R"({"sound":"yes","showInMenuBar":"no","enabled":"true"})",
         AnywhereSettings{false, 61, 58, 61, false, true}},
        {"a key as a fraction or a string", R"({"straightKey":54.5,"ditKey":"55"})",
         AnywhereSettings{false, 61, 58, 61, false, true}},
        {"allowed keys kept", R"({"straightKey":54,"enabled":true,"dahKey":59,"ditKey":55})",
         AnywhereSettings{true, 54, 55, 59, false, true}},
        {"nulls", R"({"enabled":null,"straightKey":null,"showInMenuBar":null})",
         AnywhereSettings{false, 61, 58, 61, false, true}},
        {"not an object", "[]", std::nullopt},
        {"a number", "3", std::nullopt},
    };
    for (const Case& c : cases) {
        const nlohmann::json json = nlohmann::json::parse(c.json);
        const auto decoded = AnywhereSettings::fromJson(JsonReader(json));
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.name;
        if (decoded) {
            EXPECT_EQ(*decoded, *c.expected) << c.name;
        }
    }
}

TEST(AnywhereSettings, EveryRecordOfAllowedKeysReadsBackUnchanged) {
    for (const std::uint16_t key : AnywhereSettings::modifierKeys) {
        // The Booleans are the opposite of their defaults, so one lost on the way would fall back
        // and show.
        const AnywhereSettings settings{true, key, key, key, true, false};
        const nlohmann::json json = settings.toJson();
        EXPECT_EQ(json.size(), 6U);
        EXPECT_EQ(AnywhereSettings::fromJson(JsonReader(json)), settings);
    }
}

} // namespace
} // namespace kestrune
