#pragma once

#include "MorseCore/IambicMode.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTiming.h"

#include <limits>
#include <vector>

namespace kestrune {

// The electronic keyer behind the paddles: paddle states in, perfectly timed key edges out.
// A dit lasts one unit (1.2 / wpm s), a dah three, and every element is followed by one unit of
// space; letter and word gaps are the sender's own. A plain value with no clock: the owner calls
// it when a paddle changes and periodically with the time, and receives the edges that fall due,
// each stamped with its scheduled time (which may lie before the call). One thread at a time.
class IambicKeyer {
public:
    struct KeyTransition {
        bool isDown = false;
        double at = 0;

        friend bool operator==(const KeyTransition&, const KeyTransition&) = default;
    };

    // What the keyer is doing: keying an element, or the space after one, until `end`.
    struct Phase {
        enum class Kind { idle, element, space };

        Kind kind = Kind::idle;
        MorseSymbol symbol = MorseSymbol::dit; // element
        double end = 0;                        // element, space

        static Phase makeIdle() { return {}; }
        static Phase makeElement(MorseSymbol symbol, double end) {
            return {Kind::element, symbol, end};
        }
        static Phase makeSpace(double end) { return {Kind::space, MorseSymbol::dit, end}; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    IambicKeyer(IambicMode mode, const MorseTiming& timing);

    // Both paddles' state at a time. A time that is not finite starts and ends nothing, but the
    // paddles' state is still taken, so a release is never lost.
    std::vector<KeyTransition> paddles(bool dit, bool dah, double at);
    // Every edge due up to the time; a time that is not finite is ignored.
    std::vector<KeyTransition> tick(double at);

    // No element and no space is running.
    bool isIdle() const { return m_phase.kind == Phase::Kind::idle; }

    IambicMode mode() const { return m_mode; }
    const MorseTiming& timing() const { return m_timing; }
    // Takes effect from the next space or element. A speed that cannot time anything starts no
    // element, and the running element's space keeps that element's unit.
    void setTiming(const MorseTiming& timing) { m_timing = timing; }

    const Phase& phase() const { return m_phase; }
    MorseSymbol lastSymbol() const { return m_lastSymbol; }
    bool ditHeld() const { return m_ditHeld; }
    bool dahHeld() const { return m_dahHeld; }
    bool ditMemory() const { return m_ditMemory; }
    bool dahMemory() const { return m_dahMemory; }

private:
    void advance(double time, std::vector<KeyTransition>& transitions);
    bool startElement(MorseSymbol symbol, double time, std::vector<KeyTransition>& transitions);
    double spaceEnd(double elementEnd) const;
    void notePresses(bool newDit, bool newDah);
    bool held(MorseSymbol symbol) const;
    bool& memory(MorseSymbol symbol);

    IambicMode m_mode;
    MorseTiming m_timing;
    Phase m_phase;
    MorseSymbol m_lastSymbol = MorseSymbol::dit;
    bool m_ditHeld = false;
    bool m_dahHeld = false;
    bool m_ditMemory = false;
    bool m_dahMemory = false;
    // The unit the running element started with.
    double m_elementUnit = 0;
    // When the last space ended: no element starts earlier, even if a time runs backwards.
    double m_readyAt = -std::numeric_limits<double>::infinity();
};

} // namespace kestrune
