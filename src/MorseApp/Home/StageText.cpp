#include "MorseApp/Home/StageText.h"

#include "MorseApp/Instrument/InstrumentController.h"

namespace kestrune {

bool StageText::canClear() const {
    return m_controller.stageHasMarks() || m_controller.canClear();
}

void StageText::clear() {
    m_controller.clear();
}

} // namespace kestrune
