/*
 * Exercises typed reading from JSON and the collector that names whatever was skipped. A reader
 * pairs a value with its path, and the readers it hands out for members and elements extend that
 * path and report to the same collector. Required reads fail with an error, optional reads
 * separate absent from wrong, and lossy reads skip bad pieces and record their names.
 */
#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using nlohmann::json;

const json record = json::parse(R"({
    "count": 3, "whole": 3.0, "half": 1.5, "negative": -7, "big": 9223372036854775807,
    "tooBig": 9223372036854775808, "huge": 1e300, "name": "Kestr\u00FCne", "on": true,
    "list": [1, 2], "inner": {"a": 1}, "nothing": null
})");

} // namespace

TEST(DroppedPieces, NamesJoinKeysPositionsAndExtras) {
    EXPECT_EQ(DroppedPieces::key, "com.vantorel.kestrune.droppedPieces");

    // A key is either text or a position. The explicit size_t makes the 0 a position, which is
    // then joined as "0".
    const std::vector<CodingKey> letters{std::string("letters"), std::size_t{0}};
    EXPECT_EQ(DroppedPieces::name(letters), "letters.0");
    const std::vector<CodingKey> marks{std::string("tape"), std::string("marks")};
    const std::vector<std::string> extra{"3"};
    EXPECT_EQ(DroppedPieces::name(marks, extra), "tape.marks.3");
    // With no keys in front, the extra stands alone without a leading dot.
    EXPECT_EQ(DroppedPieces::name({}, extra), "3");
    EXPECT_EQ(DroppedPieces::name({}), "");
}

TEST(DroppedPieces, ReadersShareOneCollectorAndWorkWithout) {
    const json value = json::parse(R"({"letters": [{"x": 1}, 2]})");

    // A reader made without a collector must still accept noteDropped(), which then has nowhere to
    // record.
    const JsonReader alone(value, "item");
    alone.noteDropped();
    EXPECT_EQ(alone.dropped(), nullptr);

    DroppedPieces dropped;
    // The collector is passed by address and declared before the readers, so it outlives them.
    const JsonReader root(value, "item", &dropped);
    const auto letters = root.array("letters");
    ASSERT_TRUE(letters);
    // Noting an element and then its own member keeps both names, in call order. The last call
    // passes a complete name, which is recorded as given, without the reader's path in front.
    letters->element(0).noteDropped();
    letters->element(0).member("x")->noteDropped();
    root.noteDropped("item.custom");
    EXPECT_EQ(dropped.count(), 3u);
    EXPECT_EQ(dropped.names(),
              (std::vector<std::string>{"item.letters.0", "item.letters.0.x", "item.custom"}));
}

TEST(JsonReader, RequiredMembersAreStrictlyTyped) {
    // The local name hides the json type alias for the rest of the test.
    const JsonReader json(record, "r");
    EXPECT_EQ(json.integer("count"), 3);
    // 3.0 is stored as a floating-point number but is whole, so it reads as the integer 3.
    EXPECT_EQ(json.integer("whole"), 3);
    EXPECT_EQ(json.integer("negative"), -7);
    EXPECT_EQ(json.integer("big"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json.number("count"), 3.0);
    EXPECT_EQ(json.number("half"), 1.5);
    EXPECT_EQ(json.boolean("on"), true);
    EXPECT_EQ(json.string("name"), QStringLiteral("Kestr\u00FCne"));
    EXPECT_EQ(json.array("list")->size(), 2u);
    EXPECT_EQ(json.object("inner")->integer("a"), 1);

    // Brings results of different types to one type so they fit in a single table. A read that
    // wrongly succeeds becomes "read", which matches none of the expected messages.
    const auto failed = [](const auto& read) -> Decoded<std::string> {
        if (read) {
            return "read";
        }
        return std::unexpected(read.error());
    };
    const auto description = [](const Decoded<std::string>& read) {
        return read ? *read : read.error().description();
    };
    // Integers fail in two ways: a number that does not fit quotes its value, another kind is
    // named. A required member that is null reads like a missing one. Taking element 0 of an
    // object does not fail at once; it gives a reader over null at "r.0", and the error appears
    // when a member is asked of it.
    const std::vector<std::pair<Decoded<std::string>, std::string>> cases{
        {failed(json.integer("half")), "r.half: Parsed JSON number <1.5> does not fit in Int."},
        {failed(json.integer("tooBig")),
         "r.tooBig: Parsed JSON number <9223372036854775808> does not fit in Int."},
        {failed(json.integer("huge")), "r.huge: Parsed JSON number <1e+300> does not fit in Int."},
        {failed(json.integer("name")),
         "r.name: Expected to decode Int but found a string instead."},
        {failed(json.number("on")), "r.on: Expected to decode Double but found a Boolean instead."},
        {failed(json.boolean("count")),
         "r.count: Expected to decode Bool but found a number instead."},
        {failed(json.string("list")),
         "r.list: Expected to decode String but found an array instead."},
        {failed(json.array("inner")),
         "r.inner: Expected to decode Array but found a dictionary instead."},
        {failed(json.object("list")),
         "r.list: Expected to decode Dictionary but found an array instead."},
        {failed(json.string("nothing")), "r.nothing: No value associated with key \"nothing\"."},
        {failed(json.boolean("absent")), "r.absent: No value associated with key \"absent\"."},
        {failed(json.element(0).integer("a")),
         "r.0: Expected to decode Dictionary but found null instead."},
    };
    for (const auto& [read, expected] : cases) {
        EXPECT_EQ(description(read), expected);
    }
}

TEST(JsonReader, IntegersFromDoublesMustBeWholeAndInRange) {
    // This is 2^63, one past the largest 64-bit integer. Converting an out-of-range double is
    // undefined in C++, so the range has to be checked before the cast. -2^63 is refused as well,
    // so accepted doubles lie strictly between the two.
    const double limit = 9223372036854775808.0;
    const double cases[] = {0.5,
                            -0.5,
                            limit,
                            -limit,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double value : cases) {
        const json stored = value;
        EXPECT_FALSE(JsonReader(stored).integer()) << value;
    }
    const json nearLimit = 9223372036854774784.0; // the largest double below 2^63
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024 and must convert without
    // rounding.
    EXPECT_EQ(JsonReader(nearLimit).integer(), 9223372036854774784);
    // Negative zero is whole and in range, so it reads as plain 0.
    const json negativeZero = -0.0;
    EXPECT_EQ(JsonReader(negativeZero).integer(), 0);
}

TEST(JsonReader, ExactIntegersAreWrittenWithoutFractionOrExponent) {
    // 1.0 and 1e0 equal 1, but the parser stores them as floating point, and that stored kind is
    // what tells them from a plain 1. "tooBig" is stored as an unsigned integer, so it gets the
    // range message instead of the fraction one.
    const json stored = json::parse(R"({"one": 1, "minus": -2, "whole": 1.0, "power": 1e0,
                                        "tooBig": 9223372036854775808, "text": "1"})");
    const JsonReader json(stored, "r");
    EXPECT_EQ(json.member("one")->exactInteger(), 1);
    EXPECT_EQ(json.optionalExactInteger("minus").value(), std::optional<std::int64_t>(-2));
    // An absent member is a successful read holding an empty optional, not an error.
    EXPECT_EQ(json.optionalExactInteger("absent").value(), std::optional<std::int64_t>());
    const std::string notExact =
        "Expected to decode Int but found a number with a fraction or an exponent instead.";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"whole", "r.whole: " + notExact},
        {"power", "r.power: " + notExact},
        {"tooBig", "r.tooBig: Parsed JSON number <9223372036854775808> does not fit in Int."},
        {"text", "r.text: Expected to decode Int but found a string instead."},
    };
    for (const auto& [key, expected] : cases) {
        const auto read = json.optionalExactInteger(key);
        ASSERT_FALSE(read) << key;
        EXPECT_EQ(read.error().description(), expected);
    }
}

TEST(JsonReader, OptionalMembersTellAbsentFromWrong) {
    // Optional reads have two layers: the outer one tells whether the read failed, the inner one
    // whether there was a value. Calling value() or * removes only the outer layer, so reaching a
    // reader takes two steps.
    const JsonReader json(record, "r");
    EXPECT_EQ(json.optionalInteger("absent").value(), std::optional<std::int64_t>());
    // A member that is present but null counts as absent.
    EXPECT_EQ(json.optionalInteger("nothing").value(), std::optional<std::int64_t>());
    EXPECT_EQ(json.optionalInteger("count").value(), std::optional<std::int64_t>(3));
    EXPECT_EQ(json.optionalBoolean("on").value(), std::optional<bool>(true));
    EXPECT_EQ(json.optionalString("name").value(),
              std::optional<QString>(QStringLiteral("Kestr\u00FCne")));
    EXPECT_EQ(json.optionalNumber("half").value(), std::optional<double>(1.5));
    EXPECT_EQ((*json.optionalArray("list"))->path(), "r.list");
    EXPECT_EQ((*json.optionalObject("inner"))->path(), "r.inner");
    EXPECT_FALSE(*json.optionalObject("absent"));

    // A member that is present but unsuitable is an error and is not passed off as absent: 1.5 is
    // a number, yet not an integer.
    EXPECT_EQ(json.optionalInteger("half").error().path, "r.half");
    EXPECT_EQ(json.optionalBoolean("count").error().path, "r.count");
    EXPECT_EQ(json.optionalString("on").error().path, "r.on");
    EXPECT_EQ(json.optionalArray("inner").error().path, "r.inner");
    EXPECT_EQ(json.optionalObject("list").error().path, "r.list");
    // A value that is not an object has no members at all, optional or not.
    EXPECT_EQ(json.member("list")->optionalBoolean("on").error().path, "r.list");
}

TEST(JsonReader, OrDroppedNamesAWrongKindAndReadsAbsent) {
    DroppedPieces dropped;
    const JsonReader json(record, "r", &dropped);
    // Collapses the two layers into one optional. An absent member gives nothing and leaves no
    // name, while a failed read gives nothing and records the error's path, so just "r.count" and
    // "r.name" are collected.
    EXPECT_EQ(json.orDropped(json.optionalBoolean("on")), true);
    EXPECT_EQ(json.orDropped(json.optionalBoolean("absent")), std::nullopt);
    EXPECT_EQ(json.orDropped(json.optionalBoolean("count")), std::nullopt);
    EXPECT_EQ(json.orDropped(json.optionalArray("name")), std::nullopt);
    EXPECT_EQ(dropped.names(), (std::vector<std::string>{"r.count", "r.name"}));
}

TEST(JsonReader, LossyElementsDropAndNameWhatDoesNotRead) {
    const json value = json::parse(R"({"list": [1, "two", 3.5, 4, null, -6, [7]]})");
    DroppedPieces dropped;
    const JsonReader json(value, "r", &dropped);

    const auto list = json.array("list");
    ASSERT_TRUE(list);
    // 3.5 is dropped along with the text, the null and the nested array, because integer() accepts
    // whole numbers only.
    const auto integers =
        list->lossyElements([](const JsonReader& entry) { return entry.integer(); });
    EXPECT_EQ(integers, (std::vector<std::int64_t>{1, 4, -6}));
    // Names carry positions in the source list, not in the shortened result: 4 was element 3 and
    // comes out second.
    EXPECT_EQ(dropped.names(),
              (std::vector<std::string>{"r.list.1", "r.list.2", "r.list.4", "r.list.6"}));

    // The reader may take each element's position, and may reject a value that reads.
    DroppedPieces again;
    const JsonReader json2(value, "", &again);
    std::vector<std::size_t> positions;
    // The same function also accepts a callback with a second parameter for the position.
    const auto even = json2.member("list")->lossyElements(
        [&positions](const JsonReader& entry, std::size_t position) -> Decoded<std::int64_t> {
            // Recorded before the read, so the list shows that the callback also ran for elements
            // that were dropped.
            positions.push_back(position);
            const auto number = entry.integer();
            // Testing against 0 rather than 1 also catches negative odd numbers, whose remainder
            // in C++ is -1.
            if (number && *number % 2 != 0) {
                return std::unexpected(entry.error("odd"));
            }
            // Hands on a failed read with its own error, so an unreadable element is dropped just
            // like a rejected one.
            return number;
        });
    EXPECT_EQ(even, (std::vector<std::int64_t>{4, -6}));
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    // Four elements do not read as integers, at positions 1, 2, 4 and 6, and the 1 at position 0
    // is rejected as odd, which makes five.
    EXPECT_EQ(again.count(), 5u);
    EXPECT_EQ(again.names().front(), "list.0");

    // Not an array: the value itself is named and nothing is read.
    DroppedPieces none;
    // The root value is an object, so the callback has no elements to visit and the single
    // recorded name is the reader's own path.
    const JsonReader object(value, "r", &none);
    EXPECT_TRUE(
        object.lossyElements([](const JsonReader& entry) { return entry.integer(); }).empty());
    EXPECT_EQ(none.names(), (std::vector<std::string>{"r"}));
}
