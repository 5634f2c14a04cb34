/*
 * Feeds made-up input events to a TapGate and checks what it decides: a keying press or release, a
 * chord, a break in the run, or nothing. Small helpers build the events and two configurations,
 * and a table row strings them into steps for one gate. The order of steps within a row matters,
 * because the gate remembers which keys are held and the same event can get another answer later.
 * Releasing held keys through reset is tested apart from the table.
 */
#include "MorseCore/TapGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Decision = TapGate::Decision;

// The two option keys have separate bits, so one flags word can say that one is still down while
// the other has just been let go.
constexpr std::uint64_t rightOption = 0x40;
constexpr std::uint64_t leftOption = 0x20;
constexpr std::uint64_t leftShift = 0x2;
constexpr std::uint64_t function = 0x800000;

// A flagsChanged event does not say whether the key went down or up. The gate has to read that
// from flagBits, which hold the state after the change: key 61 with 0x40 set is a press, key 61
// with 0 is a release.
TapEvent flags(std::uint16_t key, std::uint64_t flagBits) {
    TapEvent event;
    event.type = TapEvent::flagsChanged;
    event.keyCode = key;
    event.flags = flagBits;
    return event;
}

// flagBits are the modifiers held while the key is struck. A step that types during keying must
// pass the held key's bit too, as a real event would.
TapEvent keyDown(std::uint16_t key, std::uint64_t flagBits = 0, bool repeat = false) {
    TapEvent event;
    event.type = TapEvent::keyDown;
    event.keyCode = key;
    event.flags = flagBits;
    event.isRepeat = repeat;
    return event;
}

// The type is a plain number, so a row can also pass one the gate does not handle, as mouse(2)
// does.
TapEvent mouse(std::uint32_t type, std::uint64_t flagBits = 0) {
    TapEvent event;
    event.type = type;
    event.flags = flagBits;
    return event;
}

// Only enabled is changed, so the rows also pin the defaults: key 61 is the straight key, and an
// untouched Config ignores everything.
TapGate::Config straight() {
    TapGate::Config config;
    config.enabled = true;
    return config;
}

// With the default keys, 58 is the dit paddle and 61 the dah paddle. Key 61 is thus the straight
// key in one mode and a paddle in the other.
TapGate::Config paddles() {
    TapGate::Config config = straight();
    config.mode = KeyingMode::makePaddles(IambicMode::b);
    return config;
}

struct Step {
    TapEvent event;
    Decision expected;
    // Left out of most steps, which then run as if another app were in front.
    bool ownAppActive = false;
};

// The name becomes part of the test's name, so it must be unique, not empty and free of spaces and
// hyphens, or the suite cannot be registered.
struct Case {
    std::string name;
    TapGate::Config config;
    std::vector<Step> steps;
};

class TapGateCases : public testing::TestWithParam<Case> {};

TEST_P(TapGateCases, DecidesEachEventInTurn) {
    // One gate serves the whole row, so a key pressed in step 0 is still held in step 1. Rows
    // share nothing with each other.
    TapGate gate(GetParam().config);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        const Decision decision = gate.decide(step.event, step.ownAppActive);
        // These are EXPECTs, so later steps still run after a mismatch. The first step reported is
        // the one to look at, since a wrong held state can upset those after it.
        EXPECT_EQ(decision.kind, step.expected.kind) << "step " << i;
        EXPECT_EQ(decision.down, step.expected.down) << "step " << i;
    }
}

// Whether a keying key is held decides most rows. A letter alone breaks the run, but during a held
// key it is a chord, and its repeats are then ignored. BothPaddlesHeld goes through flags 0x20,
// 0x60, 0x40 and 0: dit down, dah down, dit up, dah up, so a release must be judged by that key's
// own bit and not by whether other bits remain. An own app in front hides new presses, yet the
// release of a key pressed earlier still gets through, or the tone would have no end.
INSTANTIATE_TEST_SUITE_P(
    Table, TapGateCases,
    testing::Values(Case{"StraightKeyDownUp",
                         straight(),
                         {{flags(61, rightOption), Decision::makeStraight(true)},
                          {flags(61, 0), Decision::makeStraight(false)}}},
                    Case{"SecondDownOfHeldKeyIgnored",
                         straight(),
                         {{flags(61, rightOption), Decision::makeStraight(true)},
                          {flags(61, rightOption), Decision::makeIgnore()}}},
                    Case{"DitAndDahKeysAreOrdinaryInStraightMode",
                         straight(),
                         {{flags(58, leftOption), Decision::makeIgnore()},
                          {flags(61, rightOption | leftOption), Decision::makeStraight(true)},
                          {flags(58, rightOption | leftOption), Decision::makeChord()}}},
                    Case{"StraightKeyIsOrdinaryWithPaddlesWhenNotDah",
                         [] {
                             TapGate::Config config = paddles();
                             // Key 54 is named as the straight key, but paddle mode must not
                             // consult that setting: alone the key is ignored, and with the dit
                             // paddle held it makes a chord like any other key.
                             config.straightKey = 54;
                             return config;
                         }(),
                         {{flags(54, 0x10), Decision::makeIgnore()},
                          {flags(58, leftOption), Decision::makeDit(true)},
                          {flags(54, 0x10 | leftOption), Decision::makeChord()}}},
                    Case{"BothPaddlesHeld",
                         paddles(),
                         {{flags(58, leftOption), Decision::makeDit(true)},
                          {flags(61, leftOption | rightOption), Decision::makeDah(true)},
                          {flags(58, rightOption), Decision::makeDit(false)},
                          {flags(61, 0), Decision::makeDah(false)}}},
                    Case{"ReleaseRecognisedAfterSwitchingOff",
                         straight(),
                         {{flags(61, rightOption), Decision::makeStraight(true)},
                          {flags(61, 0), Decision::makeStraight(false), true}}},
                    Case{"LetterWhileHeldIsChordElseBreak",
                         straight(),
                         {{keyDown(0), Decision::makeBreakRun()},
                          {keyDown(0, 0x100000), Decision::makeCommandChord()},
                          {flags(61, rightOption), Decision::makeStraight(true)},
                          {keyDown(0, rightOption), Decision::makeChord()}}},
                    Case{"ClickWithCommandBreaksRun",
                         straight(),
                         {{mouse(TapEvent::leftMouseDown, 0x100000), Decision::makeBreakRun()},
                          {mouse(TapEvent::rightMouseDown), Decision::makeBreakRun()},
                          {mouse(TapEvent::otherMouseDown), Decision::makeBreakRun()}}},
                    Case{"ShiftAloneIgnoredFunctionBreaks",
                         straight(),
                         {{flags(56, leftShift), Decision::makeIgnore()},
                          {flags(57, 0x10000), Decision::makeIgnore()},
                          {flags(63, function), Decision::makeBreakRun()}}},
                    Case{"RepeatWhileHeldIgnoredElseBreaks",
                         straight(),
                         {{keyDown(0, 0, true), Decision::makeBreakRun()},
                          {flags(61, rightOption), Decision::makeStraight(true)},
                          {keyDown(0, rightOption), Decision::makeChord()},
                          {keyDown(0, rightOption, true), Decision::makeIgnore()}}},
                    Case{"OwnPostedKeysIgnored",
                         straight(),
                         {{[] {
                               TapEvent event = keyDown(0);
                               // Without this mark the same key would break the run.
                               event.isOwn = true;
                               return event;
                           }(),
                           Decision::makeIgnore()},
                          {[] {
                               TapEvent event = flags(61, rightOption);
                               // Without this mark the same event would be a straight press.
                               event.isOwn = true;
                               return event;
                           }(),
                           Decision::makeIgnore()}}},
                    Case{"NothingWhenDisabledOrOwnAppInFront",
                         TapGate::Config{},
                         {{flags(61, rightOption), Decision::makeIgnore()},
                          {keyDown(0), Decision::makeIgnore()}}},
                    Case{"NothingWhileOwnAppInFront",
                         straight(),
                         {{flags(61, rightOption), Decision::makeIgnore(), true},
                          {keyDown(0), Decision::makeIgnore(), true}}},
                    Case{"KeyUpAndOtherTypesIgnored",
                         straight(),
                         {{[] {
                               TapEvent event = keyDown(0);
                               // There is no helper for key-up events, so a key-down is retyped.
                               // Only the type separates it from an event that breaks the run.
                               event.type = TapEvent::keyUp;
                               return event;
                           }(),
                           Decision::makeIgnore()},
                          {mouse(2), Decision::makeIgnore()}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TapGate, ResetReleasesHeldKeysInKeyCodeOrder) {
    TapGate gate(paddles());
    // The dah paddle goes down first, so press order and key code order differ and the expected
    // list can tell them apart.
    gate.decide(flags(61, rightOption), false);
    gate.decide(flags(58, rightOption | leftOption), false);
    // Dit is key 58 and dah key 61, hence dit first. The caller gets a release for both and can
    // end whatever was sounding.
    EXPECT_EQ(gate.reset(), (std::vector{Decision::makeDit(false), Decision::makeDah(false)}));
    EXPECT_FALSE(gate.holdsAny());
    // The first reset forgot the held keys, so a second one must not release them again.
    EXPECT_TRUE(gate.reset().empty());
    // After a reset the next press is a fresh one.
    EXPECT_EQ(gate.decide(flags(58, leftOption), false), Decision::makeDit(true));
}

} // namespace
} // namespace kestrune
