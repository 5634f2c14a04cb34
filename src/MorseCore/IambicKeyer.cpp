#include "MorseCore/IambicKeyer.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

MorseSymbol opposite(MorseSymbol symbol) {
    return symbol == MorseSymbol::dit ? MorseSymbol::dah : MorseSymbol::dit;
}

} // namespace

IambicKeyer::IambicKeyer(IambicMode mode, const MorseTiming& timing)
    : m_mode(mode)
    , m_timing(timing) {}

bool IambicKeyer::held(MorseSymbol symbol) const {
    return symbol == MorseSymbol::dit ? m_ditHeld : m_dahHeld;
}

bool& IambicKeyer::memory(MorseSymbol symbol) {
    return symbol == MorseSymbol::dit ? m_ditMemory : m_dahMemory;
}

bool IambicKeyer::startElement(MorseSymbol symbol, double time,
                               std::vector<KeyTransition>& transitions) {
    // A speed that is not a finite number above zero keys nothing, and neither does a unit too
    // small to move the time on: either would leave the key down forever or never let the
    // advance finish.
    if (!m_timing.hasUsableSpeed()) {
        return false;
    }
    const double unit = m_timing.unit();
    const double end = time + (symbol == MorseSymbol::dit ? unit : 3 * unit);
    const double freeAt = end + unit;
    if (!(end > time) || !(freeAt > end) || !std::isfinite(freeAt)) {
        return false;
    }
    transitions.push_back({true, time});
    m_phase = Phase::makeElement(symbol, end);
    m_elementUnit = unit;
    m_lastSymbol = symbol;
    memory(symbol) = false;
    if (m_mode == IambicMode::b && m_ditHeld && m_dahHeld) {
        memory(opposite(symbol)) = true;
    }
    return true;
}

double IambicKeyer::spaceEnd(double elementEnd) const {
    if (m_timing.hasUsableSpeed()) {
        const double end = elementEnd + m_timing.unit();
        if (end > elementEnd && std::isfinite(end)) {
            return end;
        }
    }
    // Checked when the element started: it moves the time on.
    return elementEnd + m_elementUnit;
}

void IambicKeyer::advance(double time, std::vector<KeyTransition>& transitions) {
    // Every element ends strictly later than it starts and its space later still, so each turn
    // moves forward and the loop ends once nothing more falls due.
    for (;;) {
        if (m_phase.kind == Phase::Kind::element && m_phase.end <= time) {
            transitions.push_back({false, m_phase.end});
            m_phase = Phase::makeSpace(spaceEnd(m_phase.end));
            continue;
        }
        if (m_phase.kind != Phase::Kind::space || m_phase.end > time) {
            return;
        }
        const double end = m_phase.end;
        m_readyAt = end;
        m_phase = Phase::makeIdle();
        const MorseSymbol other = opposite(m_lastSymbol);
        if (held(other) || memory(other)) {
            startElement(other, end, transitions);
        } else if (held(m_lastSymbol) || memory(m_lastSymbol)) {
            startElement(m_lastSymbol, end, transitions);
        }
    }
}

void IambicKeyer::notePresses(bool newDit, bool newDah) {
    if (isIdle()) {
        return;
    }
    m_ditMemory = m_ditMemory || newDit;
    m_dahMemory = m_dahMemory || newDah;
}

std::vector<IambicKeyer::KeyTransition> IambicKeyer::paddles(bool dit, bool dah, double at) {
    std::vector<KeyTransition> transitions;
    const bool newDit = dit && !m_ditHeld;
    const bool newDah = dah && !m_dahHeld;
    if (!std::isfinite(at)) {
        m_ditHeld = dit;
        m_dahHeld = dah;
        notePresses(newDit, newDah);
        return transitions;
    }
    advance(at, transitions);
    m_ditHeld = dit;
    m_dahHeld = dah;
    if (!isIdle()) {
        notePresses(newDit, newDah);
        return transitions;
    }
    if (!dit && !dah) {
        return transitions;
    }
    MorseSymbol symbol = MorseSymbol::dit;
    if (!newDit && (newDah || !dit)) {
        symbol = MorseSymbol::dah;
    }
    if (startElement(symbol, std::max(at, m_readyAt), transitions) && newDit && newDah) {
        m_dahMemory = true;
    }
    return transitions;
}

std::vector<IambicKeyer::KeyTransition> IambicKeyer::tick(double at) {
    std::vector<KeyTransition> transitions;
    if (std::isfinite(at)) {
        advance(at, transitions);
    }
    return transitions;
}

} // namespace kestrune
