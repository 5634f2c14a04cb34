/*
 * Checks how X key codes and raw key events become the stored key codes, flags and event types
 * that the tap works with. X11TapKeys looks up a layout's modifiers in both directions, and
 * X11TapEvents uses it while remembering which keys and modifiers are down. The lookups run on a
 * US keymap compiled in the test, so no X server is needed. Events are fed in order to one
 * X11TapEvents, since each result depends on the keys that came before.
 */
#include "MorseApp/TypeAnywhere/Linux/X11TapKeys.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>

namespace kestrune {
namespace {

// Keymaps are reference counted, and this gives up the one reference that the unique_ptr owns.
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The keymap X servers build by default: evdev key codes, a PC keyboard, the US layout.
std::unique_ptr<xkb_keymap, KeymapFree> usKeymap() {
    // The flag keeps xkbcommon from reading the XKB_DEFAULT variables, so the environment of the
    // machine cannot change the layout.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = "us";
    std::unique_ptr<xkb_keymap, KeymapFree> keymap(
        xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    // The keymap holds a reference of its own to the context, so the test's reference can go at
    // once.
    xkb_context_unref(context);
    return keymap;
}

TEST(X11TapKeys, MapsTheStoredModifierCodesToTheLayoutsKeysBothWays) {
    const auto keymap = usKeymap();
    ASSERT_TRUE(keymap);
    const X11TapKeys keys(keymap.get());
    struct Case {
        std::uint16_t stored;
        std::optional<std::uint8_t> x11;
    };
    // Stored 62 is Right Control; X key code 62 is Right Shift, whose stored code is 60.
    for (const Case& c :
         {Case{61, 108}, Case{54, 134}, Case{62, 105}, Case{58, 64}, Case{55, 133}, Case{59, 37},
          Case{56, 50}, Case{60, 62}, Case{57, 66}, Case{63, std::nullopt}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(keys.x11KeyCode(c.stored), c.x11);
        // Stored 63 has no key in this layout, so there is nothing to look up on the way back.
        if (c.x11) {
            EXPECT_EQ(keys.systemKeyCode(*c.x11), c.stored);
        }
    }
    EXPECT_EQ(keys.systemKeyCode(62), 60) << "X 62 is Right Shift, not Right Control";
    EXPECT_NE(keys.x11KeyCode(62), 62);
    EXPECT_EQ(keys.systemKeyCode(43), 4) << "other keys follow the key layer's table (H)";
    EXPECT_EQ(keys.x11KeyCode(4), std::nullopt) << "only modifiers are looked up by name";
}

TEST(X11TapKeys, AModifierTheLayoutLacksIsNoModifier) {
    // Built without a keymap, it knows no modifiers. Key 108, which is stored 61 in the US layout,
    // therefore counts as an ordinary key with an unknown code and leaves the flags at 0.
    const X11TapKeys none;
    EXPECT_EQ(none.x11KeyCode(61), std::nullopt);
    EXPECT_EQ(none.systemKeyCode(108), std::nullopt);
    X11TapEvents events(none);
    const TapEvent press = events.key(108, true, false, 5);
    EXPECT_EQ(press.type, TapEvent::keyDown);
    EXPECT_EQ(press.keyCode, X11TapKeys::unknownKey);
    EXPECT_EQ(events.flags(), 0u);
}

TEST(X11TapEvents, TracksTheModifiersRawEventsDoNotCarry) {
    const auto keymap = usKeymap();
    ASSERT_TRUE(keymap);
    X11TapEvents events{X11TapKeys(keymap.get())};
    struct Step {
        std::uint8_t x11;
        bool down;
        std::uint32_t type;
        std::uint16_t keyCode;
        std::uint64_t flags;
        bool repeat;
    };
    // Each modifier adds two bits, one from each side of the "or", and its release takes both away
    // again. The last two steps show the sum: 0x42000 after key 105, then 0x62004 once key 62 is
    // down as well.
    const std::uint64_t rightOption = 0x40 | 0x80000;
    const std::uint64_t command = 0x8 | TapGate::commandFlag;
    // The steps are one history, not separate cases: moving or dropping one changes the flags and
    // repeats expected of those after it.
    for (const Step& s : {
             Step{108, true, TapEvent::flagsChanged, 61, rightOption, false},
             Step{108, true, TapEvent::flagsChanged, 61, rightOption, false}, // held: no change
             Step{133, true, TapEvent::flagsChanged, 55, rightOption | command, false},
             Step{108, false, TapEvent::flagsChanged, 61, command, false},
             Step{54, true, TapEvent::keyDown, 8, command, false}, // C with Super
             Step{54, true, TapEvent::keyDown, 8, command, true},  // no release: a repeat
             Step{54, false, TapEvent::keyUp, 8, command, false},
             Step{133, false, TapEvent::flagsChanged, 55, 0, false},
             Step{105, true, TapEvent::flagsChanged, 62, 0x2000 | 0x40000, false},
             Step{62, true, TapEvent::flagsChanged, 60, 0x2000 | 0x40000 | 0x4 | 0x20000, false},
         }) {
        SCOPED_TRACE(testing::Message() << int(s.x11) << (s.down ? " down" : " up"));
        const TapEvent event = events.key(s.x11, s.down, false, 9);
        EXPECT_EQ(event.type, s.type);
        EXPECT_EQ(event.keyCode, s.keyCode);
        EXPECT_EQ(event.flags, s.flags);
        EXPECT_EQ(event.isRepeat, s.repeat);
        EXPECT_EQ(event.timestamp, 9u);
    }
    // Keys 105 and 62 are still down here, so the flags reach 0 through clear() and not through
    // releases.
    events.clear();
    EXPECT_EQ(events.flags(), 0u);
    EXPECT_FALSE(events.key(54, true, false, 0).isRepeat) << "a new connection knows no key";
    // Key 43 has not been pressed before, so the repeat can come only from the third argument.
    EXPECT_TRUE(events.key(43, true, true, 0).isRepeat) << "the server's repeat flag counts";
}

TEST(X11TapEvents, ClicksButNotTheWheel) {
    // button() gives an optional event. X reports wheel movement as presses of buttons 4 to 7,
    // which must yield none, while button 8 lies beyond them and is a click again.
    const X11TapEvents events;
    EXPECT_EQ(events.button(1, 0)->type, TapEvent::leftMouseDown);
    EXPECT_EQ(events.button(3, 0)->type, TapEvent::rightMouseDown);
    EXPECT_EQ(events.button(2, 0)->type, TapEvent::otherMouseDown);
    EXPECT_EQ(events.button(8, 0)->type, TapEvent::otherMouseDown);
    for (const std::uint32_t wheel : {4u, 5u, 6u, 7u}) {
        EXPECT_FALSE(events.button(wheel, 0)) << wheel;
    }
}

} // namespace
} // namespace kestrune
