#pragma once

#include "MorseCore/LibraryItem.h"
#include "MorseCore/SessionTape.h"

#include <QString>

#include <array>

namespace kestrune {

// The rules that sharing and saving apply to a recorded tape: its text, and which tapes get their
// long pauses shortened. Pure; any thread.
namespace ShareTape {

// The sources whose tapes a hand keyed.
inline constexpr std::array<LibrarySource, 3> handSources{
    LibrarySource::keyed, LibrarySource::welcome, LibrarySource::mixed};

// The letters in order, a space before each that begins a word (never a leading one), the
// prosigns written "<SK>" and "<HH>".
QString text(const SessionTape& tape);

// The tape with its long pauses shortened to one word gap of the hand's unit.
SessionTape hand(const SessionTape& tape);

// The tape to share for a Library item: a hand-keyed one without a timing of its own gets its
// long pauses shortened; any other is shared as it is.
SessionTape item(const LibraryItem& item);

} // namespace ShareTape

} // namespace kestrune
