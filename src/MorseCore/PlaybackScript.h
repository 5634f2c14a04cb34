#pragma once

#include "MorseCore/InstrumentInput.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/MorseTiming.h"

#include <QString>

#include <vector>

namespace kestrune {

// The timed inputs with which the machine keys a typed text by itself: marks down and up, each
// letter printed one unit after its last mark, and word gaps. Pure; any thread.
namespace PlaybackScript {

// `labels` holds one printed text per glyph of the timeline; a glyph without one takes its own
// printed form (`tapeLabels`). `start` is the time of the timeline's 0. With `shown` false the
// model holds every letter back unprinted. A timing without a usable speed prints one 20 wpm unit
// after each glyph.
std::vector<PlaybackEvent> events(const MorseTimeline& timeline, const std::vector<QString>& labels,
                                  double start, bool shown, const MorseTiming& timing);

// The printed form of each glyph: the character, "SK", "HH", or "?" for a code that spells
// nothing.
std::vector<QString> tapeLabels(const MorseTimeline& timeline);

// The latest time minus the earliest; 0 for no events. Times that are not numbers are ignored.
double duration(const std::vector<PlaybackEvent>& events);

} // namespace PlaybackScript

} // namespace kestrune
