#pragma once

#include "MorseCore/KeyingMode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune {

// One event of the session-wide key tap, as the tap reads it.
struct TapEvent {
    // Event types, numbered as the key codes' own system numbers them.
    static constexpr std::uint32_t leftMouseDown = 1;
    static constexpr std::uint32_t rightMouseDown = 3;
    static constexpr std::uint32_t keyDown = 10;
    static constexpr std::uint32_t keyUp = 11;
    static constexpr std::uint32_t flagsChanged = 12;
    static constexpr std::uint32_t otherMouseDown = 25;

    std::uint32_t type = keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0; // modifier flags, the side-specific bits of KeyRouter::modifierFlags
    bool isRepeat = false;
    // The key was posted by our own typing (the tap found it in the post ledger): the platform
    // tags nothing, so the tap has to tell.
    bool isOwn = false;
    std::uint64_t timestamp = 0; // nanoseconds of uptime, as a rule

    friend bool operator==(const TapEvent&, const TapEvent&) = default;
};

// Turns the tap's raw events into keying decisions: which Type Anywhere keys are held, and
// which other key, button or modifier breaks the typing run. A plain value; the tap keeps it
// under a lock and asks it once per event on its thread. Never allocates after construction.
class TapGate {
public:
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint16_t functionKey = 63;

    struct Config {
        bool enabled = false;
        KeyingMode mode = KeyingMode::makeStraight();
        std::uint16_t straightKey = 61;
        std::uint16_t ditKey = 58;
        std::uint16_t dahKey = 61;

        friend bool operator==(const Config&, const Config&) = default;
    };

    struct Decision {
        enum class Kind { straight, dit, dah, chord, breakRun, commandChord, ignore };

        Kind kind = Kind::ignore;
        bool down = false; // straight, dit, dah

        static Decision makeStraight(bool down) { return {Kind::straight, down}; }
        static Decision makeDit(bool down) { return {Kind::dit, down}; }
        static Decision makeDah(bool down) { return {Kind::dah, down}; }
        static Decision makeChord() { return {Kind::chord, false}; }
        static Decision makeBreakRun() { return {Kind::breakRun, false}; }
        static Decision makeCommandChord() { return {Kind::commandChord, false}; }
        static Decision makeIgnore() { return {Kind::ignore, false}; }

        bool isKey() const {
            return kind == Kind::straight || kind == Kind::dit || kind == Kind::dah;
        }

        friend bool operator==(const Decision& a, const Decision& b) {
            return a.kind == b.kind && (!a.isKey() || a.down == b.down);
        }
    };

    // At most this many keys are held at once: the modifier keys that can key.
    static constexpr std::size_t maxHeld = 10;

    TapGate() = default;
    explicit TapGate(Config config)
        : config(config) {}

    Config config;

    // Updates the held keys.
    Decision decide(const TapEvent& event, bool ownAppActive);
    // The releases of every held key, in ascending key code; nothing is held afterwards.
    std::vector<Decision> reset();
    // The same, written into `into` (cleared first) so that the tap's thread need not allocate.
    void reset(std::vector<Decision>& into);

    bool holds(std::uint16_t keyCode) const;
    bool holdsAny() const { return m_heldCount > 0; }

private:
    struct Held {
        std::uint16_t keyCode = 0;
        Decision release;
    };

    void hold(std::uint16_t keyCode, Decision release);

    std::array<Held, maxHeld> m_held{};
    std::size_t m_heldCount = 0;
};

} // namespace kestrune
