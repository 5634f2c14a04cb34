/*
 * Breaks one long strip of marks into rows for a picture. rowLength derives a row length from the
 * longest word, and rows fills one row after another, shifting marks and glyphs to count from the
 * row's left edge. Word and letter starts are indices into the marks, which must be in ascending
 * order, as must the glyphs.
 */
#include "MorseCore/TapeRows.h"

#include <algorithm>
#include <optional>

namespace kestrune {

double TapeRow::inkedLength() const {
    if (marks.empty()) {
        return lengthCm;
    }
    return std::min(marks.back().end + TapeRows::lead, lengthCm);
}

namespace TapeRows {

double rowLength(const std::vector<SessionTape::PaperSpan>& marks,
                 const std::set<qsizetype>& wordStarts) {
    if (marks.empty()) {
        return shortestRow;
    }
    const auto count = static_cast<qsizetype>(marks.size());
    // Mark 0 begins a word whether or not the set has it. The set is ascending, so each word ends
    // just before the next start.
    std::vector<qsizetype> starts{0};
    for (qsizetype start : wordStarts) {
        if (start > 0 && start < count) {
            starts.push_back(start);
        }
    }
    // A longest word of 30 cm gives a row of 30 + 1.2 + 0.2 + 0.001 = 31.401 cm; one of 10 cm
    // gives the minimum, 24.
    double longest = 0;
    for (std::size_t w = 0; w < starts.size(); ++w) {
        const qsizetype first = starts[w];
        const qsizetype last = w + 1 < starts.size() ? starts[w + 1] - 1 : count - 1;
        longest = std::max(longest, marks[static_cast<std::size_t>(last)].end -
                                        marks[static_cast<std::size_t>(first)].start);
    }
    // The extra thousandth keeps a word that is exactly as long as the row on it.
    return std::clamp(longest + lead + tail + 0.001, shortestRow, longestRow);
}

std::vector<TapeRow> rows(const SessionTape::Paper& paper, const std::set<qsizetype>& wordStarts,
                          const std::set<qsizetype>& letterStarts, double rowCm) {
    const auto& m = paper.marks;
    const std::size_t n = m.size();
    std::vector<TapeRow> result;
    std::size_t glyph = 0;
    std::size_t i = 0;
    while (i < n) {
        const double origin = m[i].start - lead;
        std::optional<std::size_t> overflow;
        // Starting at i + 1 gives every row its first mark, even one too long for the row, so the
        // outer loop always advances.
        for (std::size_t j = i + 1; j < n; ++j) {
            if (m[j].end > origin + rowCm - tail) {
                overflow = j;
                break;
            }
        }
        std::size_t next = n;
        if (overflow) {
            const std::size_t f = *overflow;
            auto latestIn = [&](const std::set<qsizetype>& starts) -> std::optional<std::size_t> {
                // Mark f is a candidate, since a word may start right at the mark that overflows.
                // Mark i is not: breaking there would leave an empty row.
                for (std::size_t k = f; k > i; --k) {
                    if (starts.contains(static_cast<qsizetype>(k))) {
                        return k;
                    }
                }
                return std::nullopt;
            };
            if (auto word = latestIn(wordStarts)) {
                next = *word;
            } else if (auto letter = latestIn(letterStarts)) {
                next = *letter;
            } else if (f == i + 1) {
                next = i + 1;
            } else {
                // With gaps of 0.3, 0.9 and 0.9 cm before marks i + 1 to i + 3, the row breaks
                // before i + 3.
                next = i + 1;
                double widest = m[i + 1].start - m[i].end;
                for (std::size_t k = i + 2; k <= f; ++k) {
                    const double gap = m[k].start - m[k - 1].end;
                    if (gap >= widest) { // a later gap wins a tie
                        widest = gap;
                        next = k;
                    }
                }
            }
        }
        TapeRow row;
        for (std::size_t k = i; k < next; ++k) {
            row.marks.push_back({m[k].start - origin, m[k].end - origin});
        }
        const bool last = next == n;
        // A glyph belongs to this row if its centre lies before the next row's first mark, and the
        // last row takes all that remain. The index carries over between rows, so no glyph is
        // printed twice.
        while (glyph < paper.glyphs.size() && (last || paper.glyphs[glyph].at < m[next].start)) {
            row.glyphs.push_back({paper.glyphs[glyph].text, paper.glyphs[glyph].at - origin});
            ++glyph;
        }
        const double end = m[next - 1].end - origin;
        // A row before the last exceeds rowCm only when its single mark is too long for it.
        row.lengthCm = last ? end + lead : std::max(end + tail, rowCm);
        result.push_back(std::move(row));
        i = next;
    }
    return result;
}

} // namespace TapeRows

} // namespace kestrune
