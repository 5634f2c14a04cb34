/*
 * Turns each tap event into one decision, keeping a small table of held keys, each with the
 * release to report for it. A press that keys adds an entry, and the next flagsChanged event that
 * shows the key up removes it and returns the stored release. While the table has entries, a fresh
 * press of something else counts as a chord.
 */
#include "MorseCore/TapGate.h"

#include "MorseCore/KeyRouter.h"

#include <algorithm>

namespace kestrune {

TapGate::Decision TapGate::decide(const TapEvent& event, bool ownAppActive) {
    if (event.isOwn) {
        return Decision::makeIgnore();
    }
    const std::uint16_t k = event.keyCode;
    switch (event.type) {
    case TapEvent::flagsChanged: {
        const auto modifierDown = KeyRouter::modifierDown(k, event.flags);
        if (!modifierDown) {
            return Decision::makeIgnore();
        }
        const bool down = *modifierDown;
        // The table is searched before the configuration is consulted, so a key pressed before the
        // gate was disabled, its mode changed or our own app became active still gets the release
        // that matches its press.
        const auto held = std::find_if(m_held.begin(), m_held.begin() + m_heldCount,
                                       [k](const Held& entry) { return entry.keyCode == k; });
        if (held != m_held.begin() + m_heldCount) {
            if (down) {
                return Decision::makeIgnore();
            }
            // Copied first, because the entry is then overwritten by the last one to close the
            // gap: with A, B, C held, releasing A leaves C, B.
            const Decision release = held->release;
            *held = m_held[m_heldCount - 1];
            --m_heldCount;
            return release;
        }
        if (!config.enabled || ownAppActive || !down) {
            return Decision::makeIgnore();
        }
        if (config.mode.isPaddles()) {
            if (k == config.ditKey) {
                hold(k, Decision::makeDit(false));
                return Decision::makeDit(true);
            }
            if (k == config.dahKey) {
                hold(k, Decision::makeDah(false));
                return Decision::makeDah(true);
            }
        } else if (k == config.straightKey) {
            hold(k, Decision::makeStraight(false));
            return Decision::makeStraight(true);
        }
        if (holdsAny()) {
            return Decision::makeChord();
        }
        return k == functionKey ? Decision::makeBreakRun() : Decision::makeIgnore();
    }
    case TapEvent::keyDown:
    case TapEvent::leftMouseDown:
    case TapEvent::rightMouseDown:
    case TapEvent::otherMouseDown:
        if (!config.enabled || ownAppActive) {
            return Decision::makeIgnore();
        }
        // A repeat during a hold adds no second chord. With nothing held it breaks the run, even
        // with command down, because this test comes before the command one.
        if (event.isRepeat) {
            return holdsAny() ? Decision::makeIgnore() : Decision::makeBreakRun();
        }
        if (holdsAny()) {
            return Decision::makeChord();
        }
        if (event.type == TapEvent::keyDown && (event.flags & commandFlag) != 0) {
            return Decision::makeCommandChord();
        }
        return Decision::makeBreakRun();
    // A keyUp event ends here: the keying keys are released through flagsChanged, so it changes
    // nothing.
    default:
        return Decision::makeIgnore();
    }
}

void TapGate::hold(std::uint16_t keyCode, Decision release) {
    // Only the keying keys are held, and a key is held once, so the table cannot fill.
    if (m_heldCount < maxHeld) {
        m_held[m_heldCount++] = Held{keyCode, release};
    }
}

bool TapGate::holds(std::uint16_t keyCode) const {
    return std::any_of(m_held.begin(), m_held.begin() + m_heldCount,
                       [keyCode](const Held& entry) { return entry.keyCode == keyCode; });
}

void TapGate::reset(std::vector<Decision>& into) {
    into.clear();
    // Removals move entries about, so table order says nothing about press order; sorting makes
    // the result independent of it.
    std::sort(m_held.begin(), m_held.begin() + m_heldCount,
              [](const Held& a, const Held& b) { return a.keyCode < b.keyCode; });
    for (std::size_t i = 0; i < m_heldCount; ++i) {
        into.push_back(m_held[i].release);
    }
    m_heldCount = 0;
}

std::vector<TapGate::Decision> TapGate::reset() {
    std::vector<Decision> releases;
    reset(releases);
    return releases;
}

} // namespace kestrune
