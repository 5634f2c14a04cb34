/*
 * Drives the iambic keyer with invented clock times and checks the key edges it returns. Paddle
 * changes and ticks go in with a time, and the edges that have fallen due come out stamped with
 * their own times; between calls the keyer holds the running element, the paddles and their
 * memories. Session plays changes and ticks in order and gathers the edges, edges() writes the
 * expected list, and sameTransitions compares the two. At 20 words per minute a unit is 1.2 / 20 =
 * 0.06 s, so a dit lasts 0.06, a dah 0.18 and the space after either 0.06.
 */
#include "MorseCore/IambicKeyer.h"
#include "Support/KeyerPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kestrune;

namespace {

using Transition = IambicKeyer::KeyTransition;
using Transitions = std::vector<Transition>;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Down at the first time, up at the second, and so on; or up first.
Transitions edges(std::initializer_list<double> times, bool downFirst = true) {
    Transitions result;
    bool down = downFirst;
    for (const double at : times) {
        result.push_back({down, at});
        down = !down;
    }
    return result;
}

// The whole list, in order, with times equal to within rounding.
testing::AssertionResult sameTransitions(const Transitions& actual, const Transitions& expected) {
    // A difference in length settles the result at once; the loop condition tests it first, so the
    // shorter list is never indexed past its end.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = actual[i].isDown == expected[i].isDown &&
               std::abs(actual[i].at - expected[i].at) < 1e-9;
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "got " << testing::PrintToString(actual) << "\nexpected "
                                       << testing::PrintToString(expected);
}

struct PaddleChange {
    double at;
    bool dit;
    bool dah;
};

// Plays paddle changes with a tick every 10 ms in between, up to `until`, as an owner does.
struct Session {
    // The keyer and the edges gathered so far carry over from one play() to the next, so a test
    // can stop midway, look at the state and go on.
    IambicKeyer keyer;
    Transitions transitions;

    explicit Session(IambicMode mode, double wpm = 20)
        : keyer(mode, MorseTiming(wpm)) {}

    Session& play(std::initializer_list<PaddleChange> changes, double until) {
        auto next = changes.begin();
        // Each call counts again from time 0, so a second play() repeats ticks the keyer has
        // already had. The expected lists hold every edge once, so those earlier ticks must
        // deliver nothing new.
        for (int step = 0; step * 0.01 <= until + 1e-9; ++step) {
            const double now = step * 0.01;
            // A change goes in at its own time and before the tick of the same step. The 1e-9
            // allows for step * 0.01 landing just under a change's time, which would otherwise
            // hold the change back by one tick.
            while (next != changes.end() && next->at <= now + 1e-9) {
                append(keyer.paddles(next->dit, next->dah, next->at));
                ++next;
            }
            append(keyer.tick(now));
        }
        return *this;
    }
    void append(const Transitions& more) {
        transitions.insert(transitions.end(), more.begin(), more.end());
    }
};

} // namespace

TEST(IambicKeyer, StartsIdleWithPaddlesUp) {
    IambicKeyer keyer(IambicMode::b, MorseTiming(25));
    EXPECT_TRUE(keyer.isIdle());
    EXPECT_EQ(keyer.mode(), IambicMode::b);
    EXPECT_EQ(keyer.timing(), MorseTiming(25));
    EXPECT_EQ(keyer.lastSymbol(), MorseSymbol::dit);
    EXPECT_FALSE(keyer.ditHeld() || keyer.dahHeld() || keyer.ditMemory() || keyer.dahMemory());

    // With both paddles up neither a report nor a tick far ahead has anything to start, so no edge
    // may appear.
    EXPECT_TRUE(keyer.paddles(false, false, 1).empty());
    EXPECT_TRUE(keyer.tick(100).empty());
    EXPECT_TRUE(keyer.isIdle());
}

TEST(IambicKeyer, AHeldPaddleRepeatsAndFinishesTheElementAfterRelease) {
    struct Case {
        const char* name;
        IambicMode mode;
        PaddleChange press;
        PaddleChange release;
        Transitions expected;
        // The end of the space after the last element, not of the element itself: the last dit
        // ends at 0.30 and the keyer is idle from 0.36.
        double idleFrom;
    };
    const Case cases[] = {
        {"dit, mode A",
         IambicMode::a,
         {0, true, false},
         {0.29, false, false},
         edges({0, 0.06, 0.12, 0.18, 0.24, 0.30}),
         0.36},
        {"dit, mode B",
         IambicMode::b,
         {0, true, false},
         {0.29, false, false},
         edges({0, 0.06, 0.12, 0.18, 0.24, 0.30}),
         0.36},
        {"dah, mode A",
         IambicMode::a,
         {0, false, true},
         {0.5, false, false},
         edges({0, 0.18, 0.24, 0.42, 0.48, 0.66}),
         0.72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.mode);
        // Stops 0.02 s short of the idle time, inside the last space. For the dits that is 0.34,
        // between the key up at 0.30 and the end at 0.36.
        session.play({c.press, c.release}, c.idleFrom - 0.02);
        EXPECT_FALSE(session.keyer.isIdle()) << "the last space is still running";
        session.play({}, c.idleFrom + 0.1);
        EXPECT_TRUE(sameTransitions(session.transitions, c.expected));
        EXPECT_TRUE(session.keyer.isIdle());
    }
}

TEST(IambicKeyer, ASqueezeAlternatesStartingWithTheDit) {
    Session session(IambicMode::a);
    session.play({{0, true, true}}, 0.7);
    EXPECT_TRUE(
        sameTransitions(session.transitions, edges({0, 0.06, 0.12, 0.30, 0.36, 0.42, 0.48, 0.66})));
    // At 0.7 the second dah has ended at 0.66 but its space runs to 0.72, so the dah is still the
    // latest element.
    EXPECT_EQ(session.keyer.lastSymbol(), MorseSymbol::dah);
}

TEST(IambicKeyer, ModeBAddsTheOppositeElementAfterASqueezeIsReleased) {
    // Squeezed at 0 and released at 0.20, during the dah that began at 0.12.
    struct Case {
        IambicMode mode;
        Transitions expected;
    };
    // The dah runs to 0.30 either way. Mode A stops there; mode B still owes the opposite of the
    // dah, so a dit follows the space, from 0.36 to 0.42.
    for (const Case& c : {Case{IambicMode::a, edges({0, 0.06, 0.12, 0.30})},
                          Case{IambicMode::b, edges({0, 0.06, 0.12, 0.30, 0.36, 0.42})}}) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        Session session(c.mode);
        session.play({{0, true, true}, {0.20, false, false}}, 0.6);
        EXPECT_TRUE(sameTransitions(session.transitions, c.expected));
        EXPECT_TRUE(session.keyer.isIdle());
        EXPECT_FALSE(session.keyer.ditMemory() || session.keyer.dahMemory());
    }
}

TEST(IambicKeyer, ATapDuringAnElementIsRemembered) {
    // A dit keyed from 0 to 0.02, then a tap from 0.03 to 0.05 while it runs.
    struct Case {
        const char* name;
        PaddleChange tap;
        Transitions expected;
        double idleFrom;
    };
    const Case cases[] = {
        {"dah tap", {0.03, false, true}, edges({0, 0.06, 0.12, 0.30}), 0.36},
        {"dit tap", {0.03, true, false}, edges({0, 0.06, 0.12, 0.18}), 0.24},
    };
    for (const IambicMode mode : {IambicMode::a, IambicMode::b}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " " + c.name);
            Session session(mode);
            // Play stops at 0.04 with the tap still held, to see the memory set while the first
            // dit runs. The release at 0.05 must not take it back: the remembered element starts
            // at 0.12, after the dit and its space.
            session.play({{0, true, false}, {0.02, false, false}, c.tap}, 0.04);
            EXPECT_TRUE(c.tap.dit ? session.keyer.ditMemory() : session.keyer.dahMemory());
            session.play({{0.05, false, false}}, c.idleFrom - 0.01);
            EXPECT_FALSE(session.keyer.isIdle());
            session.play({}, c.idleFrom + 0.01);
            EXPECT_TRUE(sameTransitions(session.transitions, c.expected));
            EXPECT_TRUE(session.keyer.isIdle());
        }
    }
}

TEST(IambicKeyer, APressOnAnIdleKeyerStartsAtOnce) {
    struct Case {
        const char* name;
        bool ditBefore;
        bool dahBefore;
        bool dit;
        bool dah;
        MorseSymbol started;
        // What the keyer must choose: a newly pressed paddle wins over one already held, and the
        // dit wins when both are new or neither is.
        bool dahMemory;
    };
    const Case cases[] = {
        {"newly pressed dit", false, false, true, false, MorseSymbol::dit, false},
        {"newly pressed dah", false, false, false, true, MorseSymbol::dah, false},
        {"both pressed at once", false, false, true, true, MorseSymbol::dit, true},
        {"dit pressed beside a held dah", false, true, true, true, MorseSymbol::dit, false},
        {"dah pressed beside a held dit", true, false, true, true, MorseSymbol::dah, false},
        {"dit held, nothing new", true, false, true, false, MorseSymbol::dit, false},
        {"dah held, nothing new", false, true, false, true, MorseSymbol::dah, false},
        {"both held, nothing new", true, true, true, true, MorseSymbol::dit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IambicKeyer keyer(IambicMode::a, MorseTiming(20));
        // A time that is not finite takes the paddles' state and starts nothing.
        EXPECT_TRUE(keyer.paddles(c.ditBefore, c.dahBefore, notANumber).empty());
        ASSERT_TRUE(keyer.isIdle());
        EXPECT_TRUE(sameTransitions(keyer.paddles(c.dit, c.dah, 2), {{true, 2}}));
        EXPECT_EQ(keyer.phase().symbol, c.started);
        // Only both paddles pressed together leave a dah waiting. A dah that was already held when
        // the dit was pressed is no new press and is not remembered.
        EXPECT_EQ(keyer.dahMemory(), c.dahMemory);
        EXPECT_FALSE(keyer.ditMemory());
    }
}

TEST(IambicKeyer, AFarTickDeliversEveryDueEdgeAtItsOwnTime) {
    Session stepped(IambicMode::b);
    stepped.play({{0, true, true}}, 1.0);

    IambicKeyer keyer(IambicMode::b, MorseTiming(20));
    // The press returns the first key down itself, so it has to be joined to what the tick returns
    // before comparing with the stepped run.
    Transitions once = keyer.paddles(true, true, 0);
    const Transitions rest = keyer.tick(1.0);
    once.insert(once.end(), rest.begin(), rest.end());
    EXPECT_TRUE(sameTransitions(once, stepped.transitions));
    EXPECT_EQ(keyer.phase(), stepped.keyer.phase());

    // An hour of held dits in one call: every edge, each later than the one before.
    IambicKeyer held(IambicMode::a, MorseTiming(20));
    held.paddles(true, false, 0);
    const Transitions hour = held.tick(3600.03);
    // The first down came from the press; the dit starting at 3600 is the last edge.
    ASSERT_EQ(hour.size(), 2u * 30000);
    for (std::size_t i = 1; i < hour.size(); ++i) {
        ASSERT_LT(hour[i - 1].at, hour[i].at) << i;
        ASSERT_NE(hour[i - 1].isDown, hour[i].isDown) << i;
    }
    EXPECT_TRUE(hour.back().isDown);
    EXPECT_NEAR(hour.back().at, 3600, 1e-6);
}

TEST(IambicKeyer, ASpeedChangeAppliesFromTheNextSpace) {
    IambicKeyer keyer(IambicMode::a, MorseTiming(20));
    Transitions all = keyer.paddles(true, false, 0);
    // Set while the first dit runs. At 10 words per minute a unit is 0.12 s, so the dit ends at
    // 0.06 as begun, the next starts at 0.18 and ends at 0.30.
    keyer.setTiming(MorseTiming(10));
    const Transitions rest = keyer.tick(0.5);
    all.insert(all.end(), rest.begin(), rest.end());
    // The running dit keeps 0.06 s; its space and the next dits take 0.12 s.
    EXPECT_TRUE(sameTransitions(all, edges({0, 0.06, 0.18, 0.30, 0.42})));
}

TEST(IambicKeyer, AnUnusableSpeedKeysNothing) {
    for (const double wpm : {0.0, -20.0, notANumber, infinity, -infinity}) {
        SCOPED_TRACE(wpm);
        IambicKeyer keyer(IambicMode::b, MorseTiming(wpm));
        EXPECT_TRUE(keyer.paddles(true, true, 0).empty());
        EXPECT_TRUE(keyer.tick(10).empty());
        EXPECT_TRUE(keyer.isIdle());
        // The paddles are recorded even though nothing can be keyed from them.
        EXPECT_TRUE(keyer.ditHeld() && keyer.dahHeld());

        // Set while keying: the running element and its space finish, nothing follows.
        IambicKeyer running(IambicMode::a, MorseTiming(20));
        Transitions all = running.paddles(true, false, 0);
        running.setTiming(MorseTiming(wpm));
        const Transitions rest = running.tick(10);
        all.insert(all.end(), rest.begin(), rest.end());
        EXPECT_TRUE(sameTransitions(all, edges({0, 0.06})));
        EXPECT_TRUE(running.isIdle());

        // A usable speed keys again.
        running.setTiming(MorseTiming(20));
        EXPECT_TRUE(sameTransitions(running.paddles(true, false, 11), {{true, 11}}));
    }
}

TEST(IambicKeyer, AUnitTooSmallToMoveTheTimeKeysNothing) {
    // At this time one unit is below the spacing of doubles: no element could ever end.
    IambicKeyer keyer(IambicMode::a, MorseTiming(1e12));
    EXPECT_TRUE(keyer.paddles(true, false, 1e6).empty());
    EXPECT_TRUE(keyer.tick(2e6).empty());
    EXPECT_TRUE(keyer.isIdle());
}

TEST(IambicKeyer, TimesThatAreNotFiniteLeaveTheKeyerUntouched) {
    for (const double bad : {notANumber, infinity, -infinity}) {
        SCOPED_TRACE(bad);
        IambicKeyer keyer(IambicMode::a, MorseTiming(20));
        keyer.paddles(true, false, 0);
        EXPECT_TRUE(keyer.tick(bad).empty());
        // The dit begun at 0 still ends at 0.06, so the bad tick has neither finished nor moved
        // it.
        EXPECT_EQ(keyer.phase(), IambicKeyer::Phase::makeElement(MorseSymbol::dit, 0.06));

        // The release still counts: the keyer stops after the running dit.
        EXPECT_TRUE(keyer.paddles(false, true, bad).empty());
        EXPECT_FALSE(keyer.ditHeld());
        EXPECT_TRUE(keyer.dahMemory());
        EXPECT_TRUE(keyer.paddles(false, false, bad).empty());
        // The list opens with a key up because the down at 0 was returned by the first press.
        EXPECT_TRUE(sameTransitions(keyer.tick(1), edges({0.06, 0.12, 0.30}, false)));
        EXPECT_TRUE(keyer.isIdle());

        // On an idle keyer nothing starts at a time that is not finite.
        EXPECT_TRUE(keyer.paddles(true, false, bad).empty());
        EXPECT_TRUE(keyer.isIdle());
        EXPECT_TRUE(sameTransitions(keyer.paddles(true, false, 2), {{true, 2}}));
    }
}

TEST(IambicKeyer, APressAtAnEarlierTimeWaitsForTheEndOfTheLastSpace) {
    IambicKeyer keyer(IambicMode::a, MorseTiming(20));
    keyer.paddles(true, false, 0);
    keyer.paddles(false, false, 0.01);
    EXPECT_TRUE(sameTransitions(keyer.tick(0.5), edges({0.06}, false)));
    // The space ended at 0.12; a press stamped before that cannot key into it.
    EXPECT_TRUE(sameTransitions(keyer.paddles(false, true, 0.08), {{true, 0.12}}));
}
