// Text as a user types or pastes it to be sent, laid out at usable and unusable speeds.

#include "FuzzSupport.h"

#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTiming.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

using namespace kestrune;

namespace {

// Splits one text into tokens, words and glyph ranges, then lays it out at each timing of this
// fixed table. The timings mix ordinary speeds with zero, negative, NaN and infinite ones, and
// every timeline goes through one check that first asks whether its speed is usable.
const std::array timings = {
    MorseTiming(20),
    MorseTiming(18, 8),
    MorseTiming(40, 39.5),
    MorseTiming(5, 1e-3),
    MorseTiming(0),
    MorseTiming(-12),
    MorseTiming(std::numeric_limits<double>::quiet_NaN()),
    MorseTiming(std::numeric_limits<double>::infinity(), 8),
    MorseTiming(20, std::numeric_limits<double>::quiet_NaN()),
};

void checkTimeline(const MorseTimeline& timeline, const MorseTiming& timing) {
    if (!timing.hasUsableSpeed()) {
        fuzz::require(timeline.isEmpty(), "an unusable speed lays nothing out");
        return;
    }
    double previous = 0;
    for (const TimedMark& mark : timeline.marks) {
        fuzz::require(std::isfinite(mark.start) && std::isfinite(mark.duration),
                      "a mark's times are finite");
        // Equal starts pass, and overlap is not looked at: only starts are compared with each
        // other.
        fuzz::require(mark.start >= previous, "marks are in time order");
        fuzz::require(mark.duration > 0, "a mark lasts");
        fuzz::require(mark.end() <= timeline.duration, "a mark ends within the timeline");
        previous = mark.start;
    }
    for (const TimedGlyph& glyph : timeline.glyphs) {
        fuzz::require(glyph.start <= glyph.end, "a glyph ends after it starts");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::text(data, size);
    // The results are dropped, as only a crash counts here.
    static_cast<void>(Encoder::tokens(text));
    static_cast<void>(Encoder::words(text));

    qsizetype previousEnd = 0;
    for (const TextRange& range : Encoder::glyphRanges(text)) {
        // A range may begin where the last one ended: 0 to 1 then 1 to 2 passes, 0 to 2 then 1 to
        // 3 fails.
        fuzz::require(range.start >= previousEnd && range.start < range.end &&
                          range.end <= text.size(),
                      "glyph ranges are ordered, not empty and within the text");
        previousEnd = range.end;
    }

    for (const MorseTiming& timing : timings) {
        checkTimeline(Encoder::timeline(text, timing), timing);
    }
    return 0;
}
