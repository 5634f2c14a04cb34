// The derived forms of a session tape: from a typed text's timeline, to a playback script, the
// hand's unit, shortened pauses, chunks and the paper a replay prints.

#include "MorseCore/SessionTape.h"

#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseCore/RankedEvents.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace kestrune {

namespace {

// Slack for glyph spans computed with rounding.
constexpr double spanSlack = 1e-9;
// Marks shorter than this are contact bounce, not a dit.
constexpr double shortestDit = 0.005;

qsizetype sizeOf(const std::vector<SessionTape::Mark>& marks) {
    return static_cast<qsizetype>(marks.size());
}

// Where a mark's sound ends: never before it starts, whatever a damaged tape holds.
double releaseOf(const SessionTape::Mark& mark) {
    return mark.duration > 0 ? mark.start + mark.duration : mark.start;
}

// The letter's span lies wholly within `marks` marks. Written as a difference, so that a huge
// count cannot overflow first + count.
bool fitsTape(const SessionTape::Letter& letter, qsizetype marks) {
    return letter.count >= 1 && letter.first >= 0 && letter.count <= marks - letter.first;
}

std::optional<MorseCode> codeOfLetter(const QString& text) {
    if (text == QLatin1String("SK") || text == QLatin1String("<SK>")) {
        return MorseTable::code(Prosign::sk);
    }
    if (text == QLatin1String("HH") || text == QLatin1String("<HH>")) {
        return MorseCode(MorseTable::errorLength, MorseSymbol::dit);
    }
    // Takes one character whose upper case is one table character; anything else gives none.
    return MorseTable::code(text);
}

// Playback ranks of a tape: at one instant a mark's end, then the letter it completes, then a
// word gap, then the next mark's start.
enum Rank { upRank = 0, printRank = 1, wordGapRank = 2, downRank = 3 };

// The marks a ..< b of a tape as a piece of its own, starting at 0; empty when a = b. The caller
// adds the letters and word starts that begin in the piece.
SessionTape pieceMarks(const SessionTape& tape, qsizetype a, qsizetype b) {
    SessionTape piece;
    if (a >= b) {
        return piece;
    }
    piece.truncated = a == 0 && tape.truncated;
    piece.marks.assign(tape.marks.begin() + a, tape.marks.begin() + b);
    const double shift = tape.marks[a].start;
    for (SessionTape::Mark& mark : piece.marks) {
        mark.start -= shift;
    }
    return piece;
}

// A letter that begins in the piece a ..< b, cut at the piece's end. A letter of no marks, which
// only a damaged tape holds, is left out.
void keepLetter(SessionTape& piece, const SessionTape::Letter& letter, qsizetype a, qsizetype b) {
    if (letter.count < 1) {
        return;
    }
    piece.letters.push_back({letter.text, letter.first - a,
                             std::min(letter.count, b - letter.first), letter.uncertain});
}

} // namespace

SessionTape::SessionTape(const MorseTimeline& timeline, const std::vector<QString>& labels) {
    marks.reserve(timeline.marks.size());
    for (const TimedMark& mark : timeline.marks) {
        marks.push_back({mark.start, mark.duration, true});
    }
    const std::vector<QString> ownLabels = labels.size() < timeline.glyphs.size()
                                               ? PlaybackScript::tapeLabels(timeline)
                                               : std::vector<QString>{};

    const qsizetype count = sizeOf(marks);
    qsizetype cursor = 0;
    for (std::size_t i = 0; i < timeline.glyphs.size(); ++i) {
        const TimedGlyph& glyph = timeline.glyphs[i];
        qsizetype first = cursor;
        while (first < count && marks[first].start < glyph.start - spanSlack) {
            ++first;
        }
        qsizetype end = first;
        while (end < count && marks[end].start < glyph.end - spanSlack) {
            ++end;
        }
        cursor = end;
        if (end == first) {
            continue;
        }
        letters.push_back(
            {i < labels.size() ? labels[i] : ownLabels[i], first, end - first, false});
        if (i > 0 && glyph.wordStart && first != 0) {
            wordStarts.push_back(first);
        }
    }
}

SessionTape SessionTape::rebased() const {
    SessionTape copy = *this;
    if (!copy.marks.empty() && copy.marks.front().start > 0) {
        const double shift = copy.marks.front().start;
        for (Mark& mark : copy.marks) {
            mark.start -= shift;
        }
        if (copy.origin) {
            *copy.origin += shift;
        }
    }
    return copy;
}

std::vector<PlaybackEvent> SessionTape::events(double start) const {
    const qsizetype count = sizeOf(marks);
    RankedEvents items;
    items.reserve(2 * marks.size() + letters.size() + wordStarts.size());

    for (const Mark& mark : marks) {
        const double down = mark.start + start;
        const double up = releaseOf(mark) + start;
        items.add(InstrumentInput::makeMachineDown(down), downRank);
        items.add(InstrumentInput::makeMachineUp(up), up > down ? upRank : downRank);
    }

    // A letter prints just after its last mark, or as the next mark begins when that is sooner.
    const auto printTime = [&](qsizetype last) {
        double at = releaseOf(marks[last]) + start + printDelay;
        if (last + 1 < count) {
            at = std::min(at, marks[last + 1].start + start);
        }
        return at;
    };

    std::vector<bool> printed(marks.size(), false);
    for (const Letter& letter : letters) {
        if (!fitsTape(letter, count)) {
            continue;
        }
        std::fill_n(printed.begin() + letter.first, letter.count, true);
        items.add(InstrumentInput::makePrintText(letter.text,
                                                 printTime(letter.first + letter.count - 1), true),
                  printRank);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const bool runEnds = !printed[i] && (i + 1 == count || printed[i + 1]);
        if (runEnds) {
            items.add(InstrumentInput::makePrintText(QString(), printTime(i), true), printRank);
        }
    }

    for (const qsizetype word : wordStarts) {
        if (word >= 0 && word < count) {
            items.add(InstrumentInput::makePrintWordGap(marks[word].start + start), wordGapRank);
        }
    }

    return std::move(items).sorted();
}

std::optional<double> SessionTape::handUnit() const {
    const qsizetype count = sizeOf(marks);
    double totalTime = 0;
    double totalUnits = 0;
    for (const Letter& letter : letters) {
        if (letter.count < 1 || letter.first < 0 || letter.first >= count) {
            continue;
        }
        const qsizetype within = std::min(letter.count, count - letter.first);
        const auto code = codeOfLetter(letter.text);
        if (!code || static_cast<qsizetype>(code->size()) != within) {
            continue;
        }
        double time = 0;
        bool usable = true;
        for (qsizetype i = letter.first; i < letter.first + within; ++i) {
            const double duration = marks[i].duration;
            usable = usable && std::isfinite(duration) && duration >= 0;
            time += duration;
        }
        // A damaged mark would poison every other letter's measure.
        if (!usable) {
            continue;
        }
        totalTime += time;
        for (const MorseSymbol symbol : *code) {
            totalUnits += symbol == MorseSymbol::dit ? 1 : 3;
        }
    }
    if (totalTime > 0 && totalUnits > 0 && std::isfinite(totalTime)) {
        return totalTime / totalUnits;
    }

    std::optional<double> shortest;
    for (const Mark& mark : marks) {
        if (mark.duration > shortestDit && std::isfinite(mark.duration)) {
            shortest = std::min(shortest.value_or(mark.duration), mark.duration);
        }
    }
    return shortest;
}

SessionTape SessionTape::pausesShortened() const {
    const auto unit = handUnit();
    if (!unit) {
        return *this;
    }
    return shorteningSilences(std::max(10.5 * *unit, 1.0), 7 * *unit);
}

SessionTape SessionTape::shorteningSilences(double limit, double target) const {
    SessionTape copy = *this;
    double removed = 0;
    for (std::size_t i = 1; i < marks.size(); ++i) {
        const double silence = marks[i].start - (marks[i - 1].start + marks[i - 1].duration);
        if (silence > limit) {
            removed += silence - target;
        }
        copy.marks[i].start = marks[i].start - removed;
    }
    return copy;
}

MorseTimeline SessionTape::timeline() const {
    MorseTimeline timeline;
    timeline.marks.reserve(marks.size());
    for (const Mark& mark : marks) {
        timeline.marks.push_back({mark.start, mark.duration});
    }
    timeline.duration = duration();
    return timeline;
}

std::vector<qsizetype> SessionTape::chunkBounds(const std::vector<TimedMark>& marks,
                                                const std::set<qsizetype>& wordStarts,
                                                const std::set<qsizetype>& letterStarts,
                                                qsizetype limit) {
    limit = std::max(limit, qsizetype{1});
    const auto count = static_cast<qsizetype>(marks.size());
    std::vector<qsizetype> bounds{0};
    if (count <= limit) {
        bounds.push_back(count);
        return bounds;
    }
    const auto silent = [&marks](qsizetype i) {
        return marks[i].start - marks[i - 1].end() >= chunkSilence - spanSlack;
    };
    // The largest i from hi down to lo that passes; none when no index does.
    const auto largest = [](qsizetype lo, qsizetype hi, const auto& passes) {
        for (qsizetype i = hi; i >= lo; --i) {
            if (passes(i)) {
                return std::optional<qsizetype>(i);
            }
        }
        return std::optional<qsizetype>();
    };

    qsizetype start = 0;
    while (count - start > limit) {
        const qsizetype lo = start + 1;
        const qsizetype hi = start + limit;
        auto cut =
            largest(lo, hi, [&](qsizetype i) { return wordStarts.contains(i) && silent(i); });
        if (!cut) {
            cut =
                largest(lo, hi, [&](qsizetype i) { return letterStarts.contains(i) && silent(i); });
        }
        if (!cut) {
            cut = largest(lo, hi, silent);
        }
        start = cut.value_or(hi);
        bounds.push_back(start);
    }
    bounds.push_back(count);
    return bounds;
}

std::vector<SessionTape> SessionTape::chunks(qsizetype maxMarks) const {
    const std::set<qsizetype> words(wordStarts.begin(), wordStarts.end());
    std::set<qsizetype> letterStarts;
    for (const Letter& letter : letters) {
        letterStarts.insert(letter.first);
    }
    const std::vector<qsizetype> bounds =
        chunkBounds(timeline().marks, words, letterStarts, maxMarks);

    std::vector<SessionTape> pieces;
    pieces.reserve(bounds.size() - 1);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        pieces.push_back(pieceMarks(*this, bounds[p], bounds[p + 1]));
    }
    // Each letter and word start goes to the one piece that holds its first mark, in tape order;
    // found by search so that many small pieces stay cheap.
    const auto pieceOf = [&bounds](qsizetype i) -> std::optional<std::size_t> {
        if (i < 0 || i >= bounds.back()) {
            return std::nullopt;
        }
        const auto above = std::upper_bound(bounds.begin(), bounds.end(), i);
        return static_cast<std::size_t>(above - bounds.begin() - 1);
    };
    for (const Letter& letter : letters) {
        if (const auto p = pieceOf(letter.first)) {
            keepLetter(pieces[*p], letter, bounds[*p], bounds[*p + 1]);
        }
    }
    for (const qsizetype word : wordStarts) {
        if (const auto p = pieceOf(word)) {
            pieces[*p].wordStarts.push_back(word - bounds[*p]);
        }
    }
    return pieces;
}

SessionTape SessionTape::prefix(qsizetype marksKept) const {
    const qsizetype end = std::clamp(marksKept, qsizetype{0}, sizeOf(marks));
    SessionTape piece = pieceMarks(*this, 0, end);
    for (const Letter& letter : letters) {
        if (letter.first >= 0 && letter.first < end) {
            keepLetter(piece, letter, 0, end);
        }
    }
    for (const qsizetype word : wordStarts) {
        if (word >= 0 && word < end) {
            piece.wordStarts.push_back(word);
        }
    }
    return piece;
}

SessionTape::Paper SessionTape::paper() const {
    InstrumentModel model(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight()));
    Paper paper;
    // Not an optional: GCC 12 wrongly warns that its value may be used uninitialised here.
    bool spanOpen = false;
    double spanStart = 0;
    for (const PlaybackEvent& event : events(0)) {
        for (const InstrumentOutput& output : model.handle(event.input)) {
            switch (output.kind) {
            case InstrumentOutput::Kind::glyph:
                paper.glyphs.push_back({output.text, output.atCm});
                break;
            case InstrumentOutput::Kind::markStart:
                spanOpen = true;
                spanStart = output.cm;
                break;
            case InstrumentOutput::Kind::markEnd:
                if (spanOpen) {
                    paper.marks.push_back({spanStart, output.cm});
                    spanOpen = false;
                }
                break;
            default:
                break;
            }
        }
    }
    return paper;
}

} // namespace kestrune
