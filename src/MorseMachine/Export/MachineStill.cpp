/*
 * Turns printed paper into the page commands that set it up for a still, and picks how much of it
 * to show. Both jobs hang on head(): commands() ends by feeding the paper to that position, and
 * cut() measures back from it in centimetres. The marks have to be in order, oldest first, because
 * the first and last entries stand for the two ends of the print.
 */
#include "MorseMachine/Export/MachineStill.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace kestrune::MachineStill {

std::vector<MachineCommand> commands(const SessionTape::Paper& paper, Framing framing) {
    using C = MachineCommand;
    std::vector<C> list{C::makeClearTape(), C::makeRelease(), C::makeLight(C::LightMode::breathe),
                        C::makeFraming(framing)};
    if (paper.marks.empty()) {
        list.push_back(C::makeFeed(0, 0));
        return list;
    }
    const double at = head(paper);
    const double oldest = at - keptLength;
    for (const SessionTape::PaperSpan& mark : paper.marks) {
        // The end is tested, so a mark across the limit is kept whole: with the head at 100 the
        // limit is 40, and a mark from 39 to 41 stays.
        if (mark.end >= oldest) {
            list.push_back(C::makeMarkStart(mark.start));
            list.push_back(C::makeMarkEnd(mark.end));
        }
    }
    for (const TapeGlyph& glyph : paper.glyphs) {
        if (glyph.at >= oldest) {
            list.push_back(C::makeGlyph(glyph.text, glyph.at));
        }
    }
    list.push_back(C::makeFeed(at, 0));
    return list;
}

double head(const SessionTape::Paper& paper) {
    return paper.marks.empty() ? 0 : paper.marks.back().end + runOnLength;
}

double cut(const SessionTape::Paper& paper, const std::set<qsizetype>& letterStarts,
           const std::set<qsizetype>& wordStarts, double farthest, double clear) {
    const auto& marks = paper.marks;
    if (marks.empty()) {
        return farthest;
    }
    const double at = head(paper);
    const double tail = at - marks.back().end;

    // Measured back from the head, so `near` is the start of the newer mark and `far` the end of
    // the older one.
    struct Gap {
        double near = 0;
        double far = 0;
        int rank = 0;
        bool beforeFirst = false;
    };
    std::vector<Gap> gaps{
        {at - marks.front().start, std::numeric_limits<double>::infinity(), 2, true}};
    for (std::size_t i = 1; i < marks.size(); ++i) {
        const auto index = static_cast<qsizetype>(i);
        const bool word = wordStarts.contains(index);
        if (word || letterStarts.contains(index)) {
            gaps.push_back({at - marks[i].start, at - marks[i - 1].end, word ? 1 : 0, false});
        }
    }

    std::optional<std::pair<int, double>> best; // rank and cut
    for (const Gap& gap : gaps) {
        const double margin = std::min((gap.far - gap.near) / 2, clear);
        // For near 9, far 10 and clear 0.3 the range is 9.3 to 9.7 and the cut 9.5; a farthest of
        // 9.4 pulls it to 9.4, and 9.2 rules the gap out.
        const double low = std::max(gap.near + margin, tail + clear);
        const double high = std::min(gap.far - margin, farthest);
        if (low > high) {
            continue;
        }
        // The space before the first mark has no far end and so no middle; the longest reachable
        // length is taken.
        const double middle = gap.beforeFirst ? high : (gap.near + gap.far) / 2;
        const double chosen = std::clamp(middle, low, high);
        if (!best || gap.rank > best->first || (gap.rank == best->first && chosen > best->second)) {
            best = std::pair(gap.rank, chosen);
        }
    }
    if (best) {
        return best->second;
    }
    // No gap is in reach, so the cut falls in the blank run-on: 4.5875 less a clear of 0.3 gives
    // 4.2875.
    return std::max(clear + 1.25, tail - clear);
}

double cut(const SessionTape& tape, const SessionTape::Paper& paper, double farthest) {
    std::set<qsizetype> letterStarts;
    for (const SessionTape::Letter& letter : tape.letters) {
        letterStarts.insert(letter.first);
    }
    const std::set<qsizetype> wordStarts(tape.wordStarts.begin(), tape.wordStarts.end());
    return cut(paper, letterStarts, wordStarts, farthest, tapeClear);
}

} // namespace kestrune::MachineStill
