/*
 * Answers the edit commands' Clear from the instrument's current state and hands the clearing
 * itself to the instrument.
 */
#include "MorseApp/Home/StageText.h"

#include "MorseApp/Home/HomeInstrument.h"

namespace kestrune {

bool StageText::canClear() const {
    const InstrumentState& state = m_instrument.state().value();
    return state.stageHasMarks || state.canClear;
}

void StageText::clear() {
    m_instrument.clear();
}

} // namespace kestrune
