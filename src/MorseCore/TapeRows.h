#pragma once

#include "MorseCore/SessionTape.h"

#include <set>
#include <vector>

namespace kestrune {

// One row of a tape image's paper, in centimetres from the row's own left edge: its length, its
// marks (ascending) and its printed letters (centres).
struct TapeRow {
    double lengthCm = 0;
    std::vector<SessionTape::PaperSpan> marks;
    std::vector<TapeGlyph> glyphs;

    // Where the paper of the row visibly ends: 1.2 cm past its last mark, never past its length.
    double inkedLength() const;

    friend bool operator==(const TapeRow&, const TapeRow&) = default;
};

// A tape's printed paper broken into rows at word boundaries for one picture. Pure; any thread.
namespace TapeRows {

// Paper before the first mark of a row, and the blank that the last mark of a full row keeps
// from the row's end.
inline constexpr double lead = 1.2;
inline constexpr double tail = 0.2;
inline constexpr double shortestRow = 24;
inline constexpr double longestRow = 48;

// The row length that keeps the longest word on one row, between 24 and 48 cm.
double rowLength(const std::vector<SessionTape::PaperSpan>& marks,
                 const std::set<qsizetype>& wordStarts);

// The rows of `paper` at `rowCm`: each breaks before the first mark that no longer fits, at the
// latest word start, else letter start, else the widest gap, among the marks up to that one.
std::vector<TapeRow> rows(const SessionTape::Paper& paper, const std::set<qsizetype>& wordStarts,
                          const std::set<qsizetype>& letterStarts, double rowCm);

} // namespace TapeRows

} // namespace kestrune
