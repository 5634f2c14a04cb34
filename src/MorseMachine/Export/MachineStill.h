#pragma once

#include "MorseCore/SessionTape.h"
#include "MorseMachine/Framing.h"
#include "MorseMachine/MachineCommand.h"

#include <QtGlobal>

#include <set>
#include <vector>

namespace kestrune {

// A still picture of the machine holding a tape's printed paper: the page commands that set the
// machine up at rest with the paper on it, and how much paper to show so that the picture's edge
// falls between letters, preferably between words. Pure; any thread.
namespace MachineStill {

// The paper runs on this far after a mark ends (the motor's run-on at 4.6 cm/s).
inline constexpr double runOnLength = 4.5875;
// The most paper behind the print head the machine keeps (TapeLog::keepLength).
inline constexpr double keptLength = 60;
// The margin a cut keeps from the marks on either side.
inline constexpr double tapeClear = 0.3;

// clearTape, release, light(breathe), framing; then the marks and letters that the machine
// still holds, and the paper standing with the head just past the last mark's run-on.
std::vector<MachineCommand> commands(const SessionTape::Paper& paper, Framing framing);

// Where the print head stands: 0 without marks, else the end of the last mark + the run-on.
double head(const SessionTape::Paper& paper);

// How many centimetres of paper, back from the head, the still shows: all of it when it fits
// within `farthest`, else cut in the middle of the word gap (else letter gap) farthest back
// within reach, keeping `clear` (or half a narrower gap) from the marks on both sides and never
// reaching into the last mark. `letterStarts` and `wordStarts` are mark indices.
double cut(const SessionTape::Paper& paper, const std::set<qsizetype>& letterStarts,
           const std::set<qsizetype>& wordStarts, double farthest, double clear);

// The same for a tape: its letters' first marks, its word starts and `tapeClear`.
double cut(const SessionTape& tape, const SessionTape::Paper& paper, double farthest);

} // namespace MachineStill

} // namespace kestrune
