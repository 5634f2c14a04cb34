/*
 * Packs the main thread's keying state into one 64-bit word and back, and routes key events by it.
 * A press loads the word, is routed and, if it is an edge, has its release stored before it is
 * delivered. A release is not routed: it plays back what its press stored, so later changes of the
 * word do not touch it.
 */
#include "MorseApp/Instrument/ThreadKeying.h"

#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseCore/KeyingMode.h"

#include <utility>

namespace kestrune {

namespace {

// Bits of the packed word: three 16-bit key codes, then the flags.
constexpr int paddlesBit = 48;
constexpr int contextShift = 49; // two bits
constexpr int textBit = 51;
constexpr int composeBit = 52;
constexpr int recordingBit = 53;

std::uint64_t bit(bool on, int at) {
    // The one is 64 bits wide because a plain int cannot be shifted by 48 or more.
    return on ? std::uint64_t{1} << at : 0;
}

bool has(std::uint64_t word, int at) {
    return ((word >> at) & 1U) != 0;
}

} // namespace

std::uint64_t KeyingSnapshot::pack() const {
    // Each code is widened before its shift for the same reason: dahKey moves up by 32.
    return std::uint64_t{binding.straightKey} | (std::uint64_t{binding.ditKey} << 16) |
           (std::uint64_t{binding.dahKey} << 32) | bit(paddles, paddlesBit) |
           (static_cast<std::uint64_t>(context) << contextShift) | bit(textHasFocus, textBit) |
           bit(composeTextHasFocus, composeBit) | bit(recording, recordingBit);
}

KeyingSnapshot KeyingSnapshot::unpack(std::uint64_t word) {
    KeyingSnapshot snapshot;
    snapshot.binding.straightKey = static_cast<std::uint16_t>(word & 0xFFFF);
    snapshot.binding.ditKey = static_cast<std::uint16_t>((word >> 16) & 0xFFFF);
    snapshot.binding.dahKey = static_cast<std::uint16_t>((word >> 32) & 0xFFFF);
    snapshot.paddles = has(word, paddlesBit);
    // pack writes the enumerator's own number, so these cases must agree with KeyContext's values.
    // Bit 50 alone reads as 2, compose; 0 and 3 both read as instrument.
    switch ((word >> contextShift) & 3U) {
    case 1:
        snapshot.context = KeyContext::answer;
        break;
    case 2:
        snapshot.context = KeyContext::compose;
        break;
    default:
        snapshot.context = KeyContext::instrument;
        break;
    }
    snapshot.textHasFocus = has(word, textBit);
    snapshot.composeTextHasFocus = has(word, composeBit);
    snapshot.recording = has(word, recordingBit);
    return snapshot;
}

ThreadKeying::ThreadKeying(SharedKeyingSnapshot snapshot, Targets targets)
    : m_snapshot(std::move(snapshot))
    , m_targets(std::move(targets)) {}

bool ThreadKeying::key(std::uint16_t keyCode, bool down, bool repeat, bool menuModifier,
                       double at) {
    if (!down) {
        // A release goes where its press went: here only for a key pressed here.
        const auto found = m_held.find(keyCode);
        if (found == m_held.end()) {
            return false;
        }
        // Copied first, since the erase destroys the map's entry.
        const RoutedKey release = found->second;
        m_held.erase(found);
        deliver(release, at);
        return true;
    }
    if (m_held.contains(keyCode)) {
        return false; // one press edge per hold
    }
    // One load serves the whole press, so binding, context and focus belong to the same snapshot.
    const KeyingSnapshot snapshot = KeyingSnapshot::unpack(m_snapshot->load());
    // A modifier's own press is no chord: a bound Control or Super keys while it is held.
    const bool chord = menuModifier && !KeyRouter::isModifier(keyCode);
    if (snapshot.recording || chord) {
        qCDebug(keyingLog, "key thread: key %d left to %s", keyCode,
                snapshot.recording ? "the key recorder" : "the menus");
        return false;
    }
    // The word tells only paddles from straight key, so mode A is passed whatever iambic mode is
    // set.
    const KeyingMode mode =
        snapshot.paddles ? KeyingMode::makePaddles(IambicMode::a) : KeyingMode::makeStraight();
    const RoutedKey verdict =
        m_router.route(keyCode, true, repeat, std::nullopt, snapshot.textHasFocus,
                       snapshot.composeTextHasFocus, mode, snapshot.binding, snapshot.context);
    if (!verdict.isEdge()) {
        if (keyCode == snapshot.binding.straightKey) {
            qCDebug(keyingLog, "key thread: the straight key is no key here%s",
                    snapshot.textHasFocus ? " (a text or a control has the focus)" : "");
        }
        return false;
    }
    // Fixed at the press: if key 49 went down as dit and the binding changes during the hold, its
    // release still lifts dit.
    RoutedKey release = verdict;
    release.down = false;
    m_held[keyCode] = release;
    deliver(verdict, at);
    return true;
}

void ThreadKeying::releaseAll(double at) {
    // The map is emptied before the first delivery, so a release event that comes later for one of
    // these keys finds no entry and returns false.
    const auto held = std::exchange(m_held, {});
    for (const auto& entry : held) {
        deliver(entry.second, at);
    }
}

void ThreadKeying::deliver(const RoutedKey& key, double at) {
    switch (key.kind) {
    case RoutedKey::Kind::straight:
        if (m_targets.straight) {
            m_targets.straight(key.down, at);
        }
        break;
    case RoutedKey::Kind::dit:
    case RoutedKey::Kind::dah:
        key.kind == RoutedKey::Kind::dit ? m_targets.levers.leverDit(key.down, at)
                                         : m_targets.levers.leverDah(key.down, at);
        // Told of presses only, and after the lever has moved.
        if (key.down && m_targets.pressed) {
            m_targets.pressed();
        }
        break;
    case RoutedKey::Kind::consume:
    case RoutedKey::Kind::pass:
        break;
    }
}

} // namespace kestrune
