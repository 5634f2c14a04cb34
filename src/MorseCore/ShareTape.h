#pragma once

#include "MorseCore/SessionTape.h"

#include <QString>

namespace kestrune {

// The rules that sharing and saving apply to a recorded tape: its text, and which tapes get their
// long pauses shortened. Pure; any thread.
namespace ShareTape {

// The letters in order, a space before each that begins a word (never a leading one), the
// prosigns written "<SK>" and "<HH>".
QString text(const SessionTape& tape);

// The tape with its long pauses shortened to one word gap of the hand's unit.
SessionTape hand(const SessionTape& tape);

} // namespace ShareTape

} // namespace kestrune
