/*
 * Turns a Morse timeline into the timed inputs that key it, and measures how long such a script
 * lasts. The marks and glyphs are walked separately, so their inputs are gathered out of order
 * with a rank and sorted once at the end.
 */
#include "MorseCore/PlaybackScript.h"

#include "MorseCore/RankedEvents.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

QString labelOf(const TimedGlyph& glyph) {
    if (!glyph.glyph) {
        return QStringLiteral("?");
    }
    if (const auto prosign = glyph.glyph->prosignValue()) {
        // Any prosign other than `sk` prints as HH.
        return *prosign == Prosign::sk ? QStringLiteral("SK") : QStringLiteral("HH");
    }
    return glyph.glyph->characterText();
}

// At one instant a print comes first, then a word gap, then a mark's start, then a mark's end.
enum Rank { printRank = 0, wordGapRank = 1, downRank = 2, upRank = 3 };

} // namespace

std::vector<PlaybackEvent> PlaybackScript::events(const MorseTimeline& timeline,
                                                  const std::vector<QString>& labels, double start,
                                                  bool shown, const MorseTiming& timing) {
    const double unit = timing.hasUsableSpeed() ? timing.unit() : MorseTiming().unit();

    RankedEvents items;
    items.reserve(2 * timeline.marks.size() + 2 * timeline.glyphs.size());
    for (const TimedMark& mark : timeline.marks) {
        // With `start` 10, a mark at 1.0 lasting 0.06 goes down at 11.0 and up at 11.06. The ranks
        // keep down before up even for a mark of zero length.
        items.add(InstrumentInput::makeMachineDown(mark.start + start), downRank);
        items.add(InstrumentInput::makeMachineUp(mark.start + mark.duration + start), upRank);
    }
    for (std::size_t i = 0; i < timeline.glyphs.size(); ++i) {
        const TimedGlyph& glyph = timeline.glyphs[i];
        QString label = i < labels.size() ? labels[i] : labelOf(glyph);
        items.add(InstrumentInput::makePrintText(std::move(label), glyph.end + unit + start, shown),
                  printRank);
        // The first glyph gets no gap even when it starts a word, as nothing precedes it.
        if (i > 0 && glyph.wordStart) {
            items.add(InstrumentInput::makePrintWordGap(glyph.start + start), wordGapRank);
        }
    }
    return std::move(items).sorted();
}

std::vector<QString> PlaybackScript::tapeLabels(const MorseTimeline& timeline) {
    std::vector<QString> labels;
    labels.reserve(timeline.glyphs.size());
    for (const TimedGlyph& glyph : timeline.glyphs) {
        labels.push_back(labelOf(glyph));
    }
    return labels;
}

double PlaybackScript::duration(const std::vector<PlaybackEvent>& events) {
    bool any = false;
    double earliest = 0;
    double latest = 0;
    for (const PlaybackEvent& event : events) {
        if (std::isnan(event.at)) {
            continue;
        }
        // The first usable time replaces the initial zeros; otherwise events at 5 and 7 would last
        // 7 instead of 2.
        earliest = any ? std::min(earliest, event.at) : event.at;
        latest = any ? std::max(latest, event.at) : event.at;
        any = true;
    }
    // Written so that a script lying wholly at an infinite time still lasts 0.
    return any && latest != earliest ? latest - earliest : 0;
}

} // namespace kestrune
