/*
 * Checks how KeyRouter turns one key event into a verdict: an edge of the straight key, dit or
 * dah, or else consume or pass. The route helper feeds an Event to a fresh router, so no state
 * carries over between cases. The tables vary the binding and mode first, then context, focus and
 * repeat. The last tests cover modifier keys, whose edge comes from the flags, and the equality
 * that the other tests rely on.
 */
#include "MorseCore/KeyRouter.h"

#include "Support/KeyRouterPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrune {
namespace {

const KeyingMode straightMode = KeyingMode::makeStraight();
const KeyingMode paddleMode = KeyingMode::makePaddles(IambicMode::b);

// The defaults describe a first press of the straight key with no text focus, so a case names just
// what differs. Designated initializers must follow the order of these fields.
struct Event {
    std::uint16_t keyCode = 49;
    bool isDown = true;
    bool isRepeat = false;
    std::optional<bool> modifierDown = std::nullopt;
    bool textHasFocus = false;
    bool composeTextHasFocus = false;
    KeyingMode mode = straightMode;
    KeyBinding binding = KeyBinding{};
    KeyContext context = KeyContext::instrument;
};

RoutedKey route(const Event& e) {
    return KeyRouter().route(e.keyCode, e.isDown, e.isRepeat, e.modifierDown, e.textHasFocus,
                             e.composeTextHasFocus, e.mode, e.binding, e.context);
}

TEST(KeyRouter, MatchesTheBindingOfTheMode) {
    struct Case {
        const char* name;
        Event event;
        RoutedKey expected;
    };
    // With both paddles on key 12 the dit is matched first, so the expected verdict is a dit and
    // never a dah.
    const KeyBinding sameKey{49, 12, 12};
    // Only the keys of the current mode are compared. In paddle mode the straight key's code
    // passes, on press and on release, unless a paddle shares it, as in {49, 58, 49}, where 49 is
    // the dah.
    const Case cases[] = {
        {"straight key", {.keyCode = 49}, RoutedKey::makeStraight(true)},
        {"dit key in straight mode", {.keyCode = 58}, RoutedKey::makePass()},
        {"other key", {.keyCode = 0}, RoutedKey::makePass()},
        {"dit", {.keyCode = 58, .mode = paddleMode}, RoutedKey::makeDit(true)},
        {"dah", {.keyCode = 61, .mode = paddleMode}, RoutedKey::makeDah(true)},
        {"straight key in paddle mode", {.keyCode = 49, .mode = paddleMode}, RoutedKey::makePass()},
        {"straight key release in paddle mode",
         {.keyCode = 49, .isDown = false, .mode = paddleMode},
         RoutedKey::makePass()},
        {"both paddles on one key",
         {.keyCode = 12, .mode = paddleMode, .binding = sameKey},
         RoutedKey::makeDit(true)},
        {"straight key that is also the dah paddle",
         {.keyCode = 49, .mode = paddleMode, .binding = {49, 58, 49}},
         RoutedKey::makeDah(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route(c.event), c.expected);
    }
}

TEST(KeyRouter, PressesFollowContextFocusAndRepeat) {
    struct Case {
        KeyContext context;
        bool text;    // a text view or control has focus
        bool compose; // and it is the compose field
        bool repeat;
        RoutedKey expected;
    };
    const RoutedKey pressed = RoutedKey::makeStraight(true);
    const RoutedKey pass = RoutedKey::makePass();
    const RoutedKey consume = RoutedKey::makeConsume();
    // Answer passes presses through, instrument passes them while text has focus, and compose
    // passes them when the focused text is not the compose field. A repeat is consumed just where
    // a first press would key; elsewhere it passes like any other press.
    const Case cases[] = {
        {KeyContext::answer, false, false, false, pass},
        {KeyContext::answer, true, false, true, pass},
        {KeyContext::answer, true, true, false, pass},
        {KeyContext::instrument, true, false, false, pass},
        {KeyContext::instrument, true, true, false, pass},
        {KeyContext::instrument, true, false, true, pass},
        {KeyContext::instrument, false, false, false, pressed},
        {KeyContext::instrument, false, false, true, consume},
        {KeyContext::compose, true, true, false, pressed},
        {KeyContext::compose, false, false, false, pressed},
        {KeyContext::compose, true, true, true, consume},
        {KeyContext::compose, false, false, true, consume},
        {KeyContext::compose, true, false, false, pass},
        {KeyContext::compose, true, false, true, pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "context " << static_cast<int>(c.context) << " text " << c.text
                     << " compose " << c.compose << " repeat " << c.repeat);
        const Event press{.isRepeat = c.repeat,
                          .textHasFocus = c.text,
                          .composeTextHasFocus = c.compose,
                          .context = c.context};
        EXPECT_EQ(route(press), c.expected);
        // The release of a bound key always reaches the instrument.
        Event release = press;
        release.isDown = false;
        EXPECT_EQ(route(release), RoutedKey::makeStraight(false));
    }
}

TEST(KeyRouter, AModifierEventTakesItsEdgeFromTheFlags) {
    for (const bool repeat : {false, true}) {
        // The event says isDown = false while the flags say the key is held, so a dit press can
        // come only from modifierDown.
        Event held{.keyCode = 58, .isDown = false, .modifierDown = true, .mode = paddleMode};
        held.isRepeat = repeat;
        Event freed = held;
        freed.modifierDown = false;
        EXPECT_EQ(route(freed), RoutedKey::makeDit(false));
        if (!repeat) {
            EXPECT_EQ(route(held), RoutedKey::makeDit(true));
        }
    }
    // The flags feed the edge: Left Option's own bit, not Right Option's.
    const auto left = KeyRouter::modifierDown(58, 0x20);
    const auto right = KeyRouter::modifierDown(58, 0x40);
    // This tests that both optionals hold a value, not that the value is true: right holds false,
    // because 0x40 is not the bit for code 58.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(route({.keyCode = 58, .isDown = false, .modifierDown = left, .mode = paddleMode}),
              RoutedKey::makeDit(true));
    EXPECT_EQ(route({.keyCode = 58, .isDown = true, .modifierDown = right, .mode = paddleMode}),
              RoutedKey::makeDit(false));
}

TEST(KeyRouter, ModifierTableUsesTheSideSpecificBits) {
    // A key that is no modifier gives nullopt even with all the bits set, which keeps "not a
    // modifier" apart from "released".
    EXPECT_EQ(KeyRouter::modifierDown(49, 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(KeyRouter::modifierDown(63, 0x800000), true);
    EXPECT_EQ(KeyRouter::modifierDown(54, 0x8), false);
    EXPECT_EQ(KeyRouter::modifierDown(54, 0x10), true);
    EXPECT_EQ(KeyRouter::modifierDown(57, 0x10000), true);
    // Bit 0x2000 belongs to code 62 and an extra bit does not disturb it. The next check shows
    // that the same bit says nothing about code 59.
    EXPECT_EQ(KeyRouter::modifierDown(62, 0x2000 | 0x1), true);
    EXPECT_EQ(KeyRouter::modifierDown(59, 0x2000), false);
    for (int code = 0; code < 70; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyRouter::isModifier(static_cast<std::uint16_t>(code)),
                  code >= 54 && code <= 63);
    }
    // The code is 54 + 32768 = 32822, whose low byte is again 54. A lookup that dropped the high
    // bits would wrongly match it.
    EXPECT_FALSE(KeyRouter::isModifier(54 + 65536 / 2));
}

TEST(KeyRouter, VerdictsCompareCaseAndEdge) {
    EXPECT_EQ(RoutedKey::makeDit(true), RoutedKey::makeDit(true));
    EXPECT_NE(RoutedKey::makeDit(true), RoutedKey::makeDit(false));
    EXPECT_NE(RoutedKey::makeDit(true), RoutedKey::makeDah(true));
    EXPECT_NE(RoutedKey::makeConsume(), RoutedKey::makePass());
    // A pass has no edge, so a stray down value must not make two passes differ.
    RoutedKey odd = RoutedKey::makePass();
    odd.down = true;
    EXPECT_EQ(odd, RoutedKey::makePass());
}

} // namespace
} // namespace kestrune
