#pragma once

#include <QString>

namespace kestrune {

// What the instrument shows of itself, published as one value (InstrumentController::state()).
struct InstrumentState {
    // The decoded text.
    QString text;
    // The code being keyed, "·" for a dit and "–" for a dah.
    QString current;
    // Whether Clear has anything to clear: text, a letter being keyed or marks on the paper.
    bool canClear = false;
    // Whether the stage's session tape has marks (what the stage shares).
    bool stageHasMarks = false;

    bool operator==(const InstrumentState&) const = default;
};

} // namespace kestrune
