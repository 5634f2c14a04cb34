#include "MorseMachine/MachineCommand.h"
#include "MorseMachine/MachineDriving.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;

namespace {

using Range = MachineCommand::Range;
using LightMode = MachineCommand::LightMode;

// Writes a list of one, hence the brackets around each expected text. A failed write gives a
// marker that matches no expected text, so it shows up as an ordinary mismatch.
std::string written(const MachineCommand& command) {
    const auto text = MachineCommand::json({command});
    return text ? *text : "<not written>";
}

} // namespace

TEST(MachineCommand, WritesEachCaseInThePageForm) {
    struct Case {
        MachineCommand command;
        const char* json;
    };
    // The odd values fix the number and text rules: whole doubles lose their fraction, negative
    // zero becomes 0, and 1e20 is written 1e+20. A slash stays as it is, a quote is escaped, and é
    // goes out as its two UTF-8 bytes, which is why that line is not a raw string. Ghost ranges
    // are written larger bound first, so {3.01, 4.39} gives [4.39,3.01].
    const Case cases[] = {
        {MachineCommand::makePress(), R"([{"op":"press"}])"},
        {MachineCommand::makePress(7), R"([{"op":"press","probe":7}])"},
        {MachineCommand::makeMarkStart(12.5), R"([{"cm":12.5,"op":"markStart"}])"},
        {MachineCommand::makeMarkEnd(2.0), R"([{"cm":2,"op":"markEnd"}])"},
        {MachineCommand::makeGlyph("A/B \"q\"", 3.25),
         R"([{"cm":3.25,"op":"glyph","text":"A/B \"q\""}])"},
        {MachineCommand::makeGlyph(QString::fromUtf8("é<SK>"), -0.0),
         "[{\"cm\":0,\"op\":\"glyph\",\"text\":\"\xC3\xA9<SK>\"}]"},
        {MachineCommand::makeFeed(100, 0), R"([{"cm":100,"op":"feed","rate":0}])"},
        {MachineCommand::makeFeed(0.1, 2.58), R"([{"cm":0.1,"op":"feed","rate":2.58}])"},
        {MachineCommand::makeFeed(1e20, -3), R"([{"cm":1e+20,"op":"feed","rate":-3}])"},
        {MachineCommand::makeFinish("brass/walnut"), R"([{"id":"brass/walnut","op":"finish"}])"},
        {MachineCommand::makeLight(LightMode::breathe), R"([{"mode":"breathe","op":"light"}])"},
        {MachineCommand::makeLight(LightMode::lit), R"([{"mode":"lit","op":"light"}])"},
        {MachineCommand::makeLight(LightMode::dim), R"([{"mode":"dim","op":"light"}])"},
        {MachineCommand::makeGhost({{3.01, 4.39}, {5, 6}}, "E"),
         R"([{"marks":[[4.39,3.01],[6,5]],"op":"ghost","text":"E"}])"},
        {MachineCommand::makeGhost({}, ""), R"([{"marks":[],"op":"ghost","text":""}])"},
        {MachineCommand::makeFraming(Framing::tape), R"([{"name":"tape","op":"frame"}])"},
        {MachineCommand::makeFraming(Framing::hero), R"([{"name":"hero","op":"frame"}])"},
        {MachineCommand::makeRelease(), R"([{"op":"release"}])"},
        {MachineCommand::makeClearTape(), R"([{"op":"clearTape"}])"},
        {MachineCommand::makeViewReset(), R"([{"op":"view","reset":true}])"},
        {MachineCommand::makeClearGhost(), R"([{"op":"clearGhost"}])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.command), c.json);
    }
}

TEST(MachineCommand, WritesABatchAsOneApplyCall) {
    const auto text =
        MachineCommand::json({MachineCommand::makePress(), MachineCommand::makeMarkStart(12.5)});
    ASSERT_TRUE(text);
    EXPECT_EQ(MachineCommand::applyScript(*text),
              R"(window.machine.apply([{"op":"press"},{"cm":12.5,"op":"markStart"}]);)");
    // An empty list is still valid JSON and no error; the fallback "?" would show a failed write.
    EXPECT_EQ(MachineCommand::json({}).value_or("?"), "[]");
}

TEST(MachineCommand, ANumberThatIsNotFiniteIsNeverWritten) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Each command with a number field appears here, with the feed's position and rate and both
    // bounds of a ghost range tried separately, so a check left out for one field is noticed.
    const MachineCommand unwritable[] = {
        MachineCommand::makeMarkStart(nan),        MachineCommand::makeMarkEnd(inf),
        MachineCommand::makeGlyph("E", -inf),      MachineCommand::makeFeed(inf, 1),
        MachineCommand::makeFeed(1, nan),          MachineCommand::makeGhost({{0, inf}}, "E"),
        MachineCommand::makeGhost({{nan, 1}}, ""),
    };
    for (const MachineCommand& command : unwritable) {
        EXPECT_FALSE(command.toJson());
        // One bad command fails the whole list: the sender drops it alone and writes the rest.
        const auto batch = MachineCommand::json({MachineCommand::makeRelease(), command});
        ASSERT_FALSE(batch);
        EXPECT_EQ(batch.error(), MachineCommand::WriteError::notFinite);
    }
}

TEST(MachineCommand, RawValuesReadBackAndOthersReadAsNone) {
    for (const LightMode mode : {LightMode::breathe, LightMode::lit, LightMode::dim}) {
        EXPECT_EQ(lightModeFromRaw(rawValue(mode)), mode);
    }
    for (const Framing framing : {Framing::hero, Framing::tape}) {
        EXPECT_EQ(framingFromRaw(rawValue(framing)), framing);
    }
    // Matching is exact: a capital letter or a trailing space is enough to give no value, and
    // there is no fallback to a default mode or framing.
    for (const char* other : {"", "Lit", "dark", "hero ", "Tape"}) {
        EXPECT_EQ(lightModeFromRaw(other), std::nullopt) << other;
        EXPECT_EQ(framingFromRaw(other), std::nullopt) << other;
    }
}

// The same number under another case is not equal, as with a mark start and a mark end at 1, and a
// press without a probe differs from one with probe 7.
TEST(MachineCommand, EqualityIsOverCaseAndPayload) {
    EXPECT_EQ(MachineCommand::makePress(7), MachineCommand::makePress(7));
    EXPECT_NE(MachineCommand::makePress(7), MachineCommand::makePress());
    EXPECT_NE(MachineCommand::makeMarkStart(1), MachineCommand::makeMarkEnd(1));
    EXPECT_EQ(MachineCommand::makeGhost({{1, 2}}, "A"), MachineCommand::makeGhost({{1, 2}}, "A"));
    EXPECT_NE(MachineCommand::makeGhost({{1, 2}}, "A"), MachineCommand::makeGhost({{1, 3}}, "A"));
    EXPECT_NE(MachineCommand::makeRelease(), MachineCommand::makeClearTape());
}

TEST(RecordingMachine, KeepsBatchesInOrder) {
    RecordingMachine machine;
    // Sends through the interface, as code under test would, and reads back from the concrete
    // object.
    MachineDriving& driving = machine;
    driving.send({MachineCommand::makePress()});
    driving.send({MachineCommand::makeMarkStart(1), MachineCommand::makeRelease()});
    // batches() keeps the calls apart while commands() joins them in order: two calls, three
    // commands.
    ASSERT_EQ(machine.batches().size(), 2u);
    // The parentheses around the vector are needed because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(machine.commands(), (std::vector<MachineCommand>{MachineCommand::makePress(),
                                                               MachineCommand::makeMarkStart(1),
                                                               MachineCommand::makeRelease()}));
    machine.clear();
    EXPECT_TRUE(machine.batches().empty());
}
