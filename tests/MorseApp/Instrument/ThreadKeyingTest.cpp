/*
 * Checks how a key thread decides, without asking the main thread, whether a press works the
 * straight key or a paddle, and how it ends each press it took. The decision rests on a snapshot
 * of the main thread's state, packed into one shared atomic word. A routing test stores a
 * snapshot, calls key() with a code, flags and a time, and compares the return value, the keys
 * held and the log of what was worked. Presses taken are remembered, so a later release or
 * releaseAll() ends just those.
 */
#include "MorseApp/Instrument/ThreadKeying.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseCore/IambicMode.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseTiming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// What the key thread worked, in order: "straight down 1.50", "dit up 2.00", "pressed".
struct Worked {
    std::vector<std::string> log;

    // The functions append to this object's log, so it must outlive the ThreadKeying they go to.
    // The levers stay unset; the paddle test adds its own.
    ThreadKeying::Targets targets() {
        ThreadKeying::Targets targets;
        targets.straight = [this](bool down, double at) {
            log.push_back(std::string("straight ") + (down ? "down " : "up ") + time(at));
        };
        targets.pressed = [this] { log.push_back("pressed"); };
        return targets;
    }
    static std::string time(double at) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", at);
        return text;
    }
};

struct ThreadKeyingTest : testing::Test {
    // One atomic word lets a reader take the whole snapshot at once, with no mix of old and new
    // fields.
    SharedKeyingSnapshot shared = std::make_shared<std::atomic<std::uint64_t>>();
    Worked worked;

    void set(const KeyingSnapshot& snapshot) { shared->store(snapshot.pack()); }
    ThreadKeyingTest() { set({}); }
};

TEST(KeyingSnapshotTest, PacksIntoOneWordAndBack) {
    // 65535 fills a 16-bit key code; with mixed flags beside it, a field that spilled into its
    // neighbour would not come back equal.
    const std::vector<KeyingSnapshot> cases = {
        {},
        {KeyBinding{65535, 0, 12345}, true, KeyContext::compose, true, true, true},
        {KeyBinding{49, 58, 61}, false, KeyContext::answer, false, true, false},
        {KeyBinding{58, 58, 61}, true, KeyContext::instrument, true, false, true},
    };
    for (const KeyingSnapshot& snapshot : cases) {
        EXPECT_EQ(KeyingSnapshot::unpack(snapshot.pack()), snapshot);
    }
}

// The thread routes as the main thread would, from its snapshot: a table of presses and what
// each does (the straight key is Space, 49).
TEST_F(ThreadKeyingTest, RoutesEachPressWithTheMainThreadsLastSnapshot) {
    struct Case {
        const char* name;
        KeyingSnapshot snapshot;
        std::uint16_t key;
        bool repeat;
        // A menu modifier such as Control or Super is down. It blocks a press as a chord, except
        // where the pressed key is itself that modifier.
        bool menuModifier;
        bool keys;
    };
    KeyingSnapshot field;
    field.textHasFocus = true;
    KeyingSnapshot compose;
    compose.context = KeyContext::compose;
    compose.textHasFocus = compose.composeTextHasFocus = true;
    KeyingSnapshot answer;
    answer.context = KeyContext::answer;
    KeyingSnapshot recording;
    recording.recording = true;
    // Right Control the straight key; Left and Right Control the paddles.
    KeyingSnapshot control;
    control.binding = KeyBinding{62, 59, 62};
    KeyingSnapshot controlPaddles = control;
    controlPaddles.paddles = true;
    const std::vector<Case> cases = {
        {"the bound key", {}, 49, false, false, true},
        {"another key", {}, 0, false, false, false},
        {"a repeat", {}, 49, true, false, false},
        {"with Control or Super held", {}, 49, false, true, false},
        {"into a text field", field, 49, false, false, false},
        {"in the compose field", compose, 49, false, false, true},
        {"where typing answers", answer, 49, false, false, false},
        {"while a key is recorded", recording, 49, false, false, false},
        // A modifier's own press holds its modifier: no chord, the menus get nothing.
        {"a bound Control", control, 62, false, true, true},
        {"a bound Super", {KeyBinding{55, 58, 61}}, 55, false, true, true},
        {"Left Control the dit paddle", controlPaddles, 59, false, true, true},
        {"Right Control the dah paddle, with the other held", controlPaddles, 62, false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worked.log.clear();
        set(c.snapshot);
        // Made anew for each row, so a key still held from one row can't make the next row's press
        // look like a second one.
        ThreadKeying keying(shared, worked.targets());
        EXPECT_EQ(keying.key(c.key, true, c.repeat, c.menuModifier, 1.5), c.keys);
        // A straight key logs its press and a paddle logs "pressed", so a press that is taken
        // leaves an entry in either case, and a refused one leaves neither an entry nor a held
        // key.
        EXPECT_EQ(worked.log.empty(), !c.keys);
        EXPECT_EQ(keying.held().size(), c.keys ? 1u : 0u);
    }
}

TEST_F(ThreadKeyingTest, EachReleaseGoesWhereItsPressWentOncePerHold) {
    ThreadKeying keying(shared, worked.targets());
    EXPECT_FALSE(keying.key(49, false, false, false, 1.0)) << "a release of a press made elsewhere";
    EXPECT_TRUE(keying.key(49, true, false, false, 1.5));
    EXPECT_FALSE(keying.key(49, true, false, false, 1.6)) << "one press edge per hold";
    // The binding changes while the key is held: its release still ends that press.
    KeyingSnapshot rebound;
    // The release is matched with the held press, not with the binding of the moment: 36 is now
    // the straight key, yet letting 49 go still logs "straight up".
    rebound.binding.straightKey = 36;
    set(rebound);
    EXPECT_TRUE(keying.key(49, false, false, false, 1.75));
    EXPECT_EQ(worked.log, (std::vector<std::string>{"straight down 1.50", "straight up 1.75"}));
    EXPECT_TRUE(keying.held().empty());
}

TEST_F(ThreadKeyingTest, PaddlesMoveTheLeversAndTellTheMainThreadOfAPress) {
    auto sound = std::make_shared<RecordingSound>();
    auto keyer = std::make_shared<PaddleKeyer>(
        sound, [] { return 0.0; }, IambicMode::a, MorseTiming(20));
    KeyingSnapshot paddles;
    paddles.paddles = true;
    set(paddles);
    ThreadKeying::Targets targets = worked.targets();
    targets.levers = PaddleLevers(keyer);
    ThreadKeying keying(shared, targets);
    EXPECT_TRUE(keying.key(58, true, false, false, 1.0));
    EXPECT_TRUE(keying.key(61, true, false, false, 1.01));
    EXPECT_FALSE(keying.key(49, true, false, false, 1.02)) << "the straight key is no paddle";
    EXPECT_TRUE(keying.key(58, false, false, false, 1.1));
    // One entry for each paddle press; the release of 58 and the refused 49 add none. Key 61 is
    // still held here.
    EXPECT_EQ(worked.log, (std::vector<std::string>{"pressed", "pressed"}));
    // The keyer heard the levers: it runs while a paddle is held, and sounded the first dit.
    EXPECT_TRUE(keyer->isRunning());
    EXPECT_FALSE(sound->calls().empty());
    keying.releaseAll(1.2);
    EXPECT_TRUE(keying.held().empty());
}

// Focus lost mid-press, or the thread stopping: every key pressed here is let go at once.
TEST_F(ThreadKeyingTest, ReleasingAllLetsGoOfEveryHeldKeyOnce) {
    ThreadKeying keying(shared, worked.targets());
    ASSERT_TRUE(keying.key(49, true, false, false, 1.5));
    keying.releaseAll(1.6);
    // The call before ended the hold and stamped it 1.60, so this one finds nothing to release.
    keying.releaseAll(1.7);
    EXPECT_FALSE(keying.key(49, false, false, false, 1.8)) << "its real release comes too late";
    EXPECT_EQ(worked.log, (std::vector<std::string>{"straight down 1.50", "straight up 1.60"}));
}

} // namespace
} // namespace kestrune
