/*
 * Checks how messages from the page become typed events. A body is accepted only if it is an
 * object with a known type and the fields of that type in the right form; otherwise the result
 * carries a reason in place of an event. The same rules are tried on parsed JSON and on the Qt
 * values that the web channel delivers, which are first held to what JSON can express. Extra
 * fields are ignored, but their values still have to be valid, even at great depth.
 */
#include "MorseMachine/MachineEvent.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kestrune;

namespace {

// The parser throws on malformed text, so bodies passed here must be valid JSON; what the tests
// probe is the shape of the message, not its syntax.
Decoded<MachineEvent> decodeText(const char* text) {
    return MachineEvent::decode(nlohmann::json::parse(text));
}

} // namespace

TEST(MachineEvent, DecodesEachEventType) {
    struct Case {
        const char* body;
        MachineEvent event;
    };
    // Besides one body per type, these show what is tolerated: extra fields, keys in another
    // order, an id written as 7.0, and a key area of zero width and height.
    const Case cases[] = {
        {R"({"type":"ready"})", MachineEvent::makeReady()},
        {R"({"type":"contextLost","extra":[1,2]})", MachineEvent::makeContextLost()},
        {R"({"type":"contextRestored"})", MachineEvent::makeContextRestored()},
        {R"({"type":"knob","down":true})", MachineEvent::makeKnob(true)},
        {R"({"down":false,"type":"knob"})", MachineEvent::makeKnob(false)},
        {R"({"type":"webglError","message":"no context"})",
         MachineEvent::makeWebglError("no context")},
        {R"({"type":"probe","id":7,"receivedAt":1712.5,"paintedAt":1730})",
         MachineEvent::makeProbe(7, 1712.5, 1730)},
        {R"({"type":"probe","id":7.0,"receivedAt":1,"paintedAt":2})",
         MachineEvent::makeProbe(7, 1, 2)},
        {R"({"type":"keyArea","x":10,"y":20.5,"w":30,"h":40})",
         MachineEvent::makeKeyArea({10, 20.5, 30, 40})},
        {R"({"type":"keyArea","x":0,"y":0,"w":0,"h":0})", MachineEvent::makeKeyArea({0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        const auto event = decodeText(c.body);
        ASSERT_TRUE(event) << c.body << ": " << event.error().description();
        EXPECT_EQ(*event, c.event) << c.body;
    }
}

TEST(MachineEvent, BadMessagesAreNoEventWithTheirReason) {
    struct Case {
        const char* body;
        const char* description; // nullptr: any reason
    };
    // Nothing is converted to fit: 1 is not true, "0" is not a number, and an id of 7.5 is refused
    // where 7.0 passes. Type names are case-sensitive. The area's reason prints whole numbers with
    // a decimal, so -5 reads -5.0, and a negative width or height is enough to refuse it.
    const Case cases[] = {
        {R"({"type":"keyArea","x":0,"y":0,"w":-5,"h":20})", "bad key area [0.0, 0.0, -5.0, 20.0]"},
        {R"({"type":"keyArea","x":1.5,"y":2,"w":-1,"h":-0.25})",
         "bad key area [1.5, 2.0, -1.0, -0.25]"},
        {R"({"type":"wave"})", "unknown event wave"},
        {R"({"type":""})", "unknown event "},
        {R"({"type":"READY"})", "unknown event READY"},
        {R"({"type":"keyArea","x":0,"y":0,"w":1})", nullptr},
        {R"({"type":"keyArea","x":0,"y":"0","w":1,"h":1})", nullptr},
        {R"({"type":"knob"})", nullptr},
        {R"({"type":"knob","down":1})", nullptr},
        {R"({"type":"knob","down":null})", nullptr},
        {R"({"type":"webglError","message":3})", nullptr},
        {R"({"type":"probe","id":7.5,"receivedAt":1,"paintedAt":2})", nullptr},
        {R"({"type":"probe","id":7,"receivedAt":1})", nullptr},
        {R"({"type":3})", nullptr},
        {R"({"kind":"ready"})", nullptr},
        {R"([{"type":"ready"}])", nullptr},
        {R"("ready")", nullptr},
        {"42", nullptr},
        {"null", nullptr},
    };
    for (const Case& c : cases) {
        const auto event = decodeText(c.body);
        ASSERT_FALSE(event) << c.body;
        // A reason is compared only where the case gives one; for the rest the refusal itself is
        // the whole check.
        if (c.description) {
            EXPECT_EQ(event.error().description(), c.description) << c.body;
        }
    }
}

TEST(MachineEvent, DecodesWhatTheWebChannelHandsOver) {
    // JavaScript numbers arrive as doubles.
    const QVariantMap probe{
        {"type", "probe"}, {"id", 7.0}, {"receivedAt", 1.5}, {"paintedAt", 2.5}};
    // The fallback is an event of another type than the expected one, so a failed decode shows as
    // a mismatch and cannot pass by chance.
    EXPECT_EQ(MachineEvent::decode(QVariant(probe)).value_or(MachineEvent::makeReady()),
              MachineEvent::makeProbe(7, 1.5, 2.5));
    // The null in the unused field "at" is a proper JSON value and does no harm, unlike the date
    // in an unused field further down, which spoils an otherwise good ready message.
    const QJsonObject knob{{"type", "knob"}, {"down", true}, {"at", QJsonValue::Null}};
    EXPECT_EQ(MachineEvent::decode(QVariant(knob)).value_or(MachineEvent::makeReady()),
              MachineEvent::makeKnob(true));
    const QJsonDocument area =
        QJsonDocument::fromJson(R"({"type":"keyArea","x":1,"y":2,"w":3,"h":4})");
    EXPECT_EQ(MachineEvent::decode(QVariant(area)).value_or(MachineEvent::makeReady()),
              MachineEvent::makeKeyArea({1, 2, 3, 4}));

    // Not JSON values: a date, a number JSON cannot write, a bare string.
    const QVariant bad[] = {
        QVariant(QVariantMap{{"type", "ready"}, {"when", QDateTime::currentDateTimeUtc()}}),
        QVariant(QVariantMap{{"type", "keyArea"},
                             {"x", std::numeric_limits<double>::quiet_NaN()},
                             {"y", 0.0},
                             {"w", 1.0},
                             {"h", 1.0}}),
        QVariant(QString("ready")),
        QVariant(),
    };
    // The ready message with a date proves that the values are checked before the type is looked
    // at alone: leaving out that check would let it pass as an event.
    for (const QVariant& body : bad) {
        EXPECT_FALSE(MachineEvent::decode(body)) << body.typeName();
    }
}

// Events of one type that differ in a single field are unequal, and so are two types that carry no
// fields at all.
TEST(MachineEvent, EqualityIsOverCaseAndPayload) {
    EXPECT_EQ(MachineEvent::makeProbe(1, 2, 3), MachineEvent::makeProbe(1, 2, 3));
    EXPECT_NE(MachineEvent::makeProbe(1, 2, 3), MachineEvent::makeProbe(1, 2, 4));
    EXPECT_NE(MachineEvent::makeKnob(true), MachineEvent::makeKnob(false));
    EXPECT_NE(MachineEvent::makeContextLost(), MachineEvent::makeContextRestored());
    EXPECT_NE(MachineEvent::makeKeyArea({0, 0, 1, 1}), MachineEvent::makeKeyArea({0, 0, 1, 2}));
}

TEST(MachineEvent, ABodyNestedAMillionDeepIsCheckedWithoutRecursion) {
    // A million levels would overflow the stack of a check that calls itself once per level, so
    // the walk over the body has to keep its own list of what is left to visit.
    const std::string down(1'000'000, '[');
    const std::string up(1'000'000, ']');
    // Here the outermost value is an array, which is no message however deep it goes.
    EXPECT_FALSE(MachineEvent::decode(nlohmann::json::parse(down + up)));

    nlohmann::json body =
        nlohmann::json::parse(R"({"type":"ready","extra":)" + down + "0.5" + up + "}");
    // The same depth inside an unused field is accepted, as 0.5 is a number JSON can write.
    EXPECT_EQ(MachineEvent::decode(body).value_or(MachineEvent::makeKnob(true)),
              MachineEvent::makeReady());

    // The deepest value is still looked at: a number JSON cannot write there is no event.
    nlohmann::json* deepest = &body["extra"];
    // Goes down by pointer, so nothing is copied and the loop ends at the 0.5, the first value
    // that is not an array. Replacing it in place changes only the innermost value of the body.
    while (deepest->is_array()) {
        deepest = &deepest->front();
    }
    *deepest = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(MachineEvent::decode(body));
}
