#pragma once

#include "MorseApp/Instrument/PaddleLevers.h"
#include "MorseCore/KeyBinding.h"
#include "MorseCore/KeyRouter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kestrune {

// What the key input thread must know of the main thread's state to route a key by itself, in
// one word, so that it is read whole without a lock and never waits for the main thread.
struct KeyingSnapshot {
    KeyBinding binding;
    bool paddles = false;
    KeyContext context = KeyContext::instrument;
    bool textHasFocus = false;        // a text view or control of the window has focus
    bool composeTextHasFocus = false; // it is the compose field
    bool recording = false;           // a key binding is being recorded: no key keys

    std::uint64_t pack() const;
    static KeyingSnapshot unpack(std::uint64_t word);

    friend bool operator==(const KeyingSnapshot&, const KeyingSnapshot&) = default;
};

// The main thread's state as the key input thread reads it. Written on the main thread.
using SharedKeyingSnapshot = std::shared_ptr<std::atomic<std::uint64_t>>;

// The keys of one window as the key input thread keys them: it routes each key event with the
// main thread's last snapshot and works the straight key or the paddles at once, without the main
// thread, which hears of each edge afterwards. It remembers the keys it pressed, so that each
// release goes where its press went and a lost focus lets go of them all.
//
// The key input thread only, after construction.
class ThreadKeying {
public:
    struct Targets {
        // The straight key: sounds the edge at once and hands it to the main thread.
        std::function<void(bool down, double at)> straight;
        // The paddles: their keyer sounds the elements on its own thread.
        PaddleLevers levers;
        // Tells the main thread of a paddle press (it cuts a send); posted, never waited for.
        std::function<void()> pressed;
    };

    ThreadKeying(SharedKeyingSnapshot snapshot, Targets targets);

    // One key event of the window. `menuModifier`: Control or Super is held (the pressed key
    // itself may be the one), so the press of any key but a modifier belongs to the menus.
    // Returns whether it worked the instrument.
    bool key(std::uint16_t keyCode, bool down, bool repeat, bool menuModifier, double at);
    // Lets go of every key pressed here: the window lost the focus, the thread stops.
    void releaseAll(double at);

    // The keys pressed here whose release is due, by key code.
    const std::map<std::uint16_t, RoutedKey>& held() const { return m_held; }

private:
    void deliver(const RoutedKey& key, double at);

    KeyRouter m_router;
    SharedKeyingSnapshot m_snapshot;
    Targets m_targets;
    std::map<std::uint16_t, RoutedKey> m_held;
};

} // namespace kestrune
