#include "MorseCore/PlaybackScript.h"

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
        return *prosign == Prosign::sk ? QStringLiteral("SK") : QStringLiteral("HH");
    }
    return glyph.glyph->characterText();
}

// At one instant a print comes first, then a word gap, then a mark's start, then a mark's end.
enum Rank { printRank = 0, wordGapRank = 1, downRank = 2, upRank = 3 };

struct Item {
    PlaybackEvent event;
    int rank = 0;
};

// A total order even for hostile times: a time that is not a number sorts after all others.
bool earlier(const Item& a, const Item& b) {
    const bool aNaN = std::isnan(a.event.at);
    const bool bNaN = std::isnan(b.event.at);
    if (aNaN != bNaN) {
        return bNaN;
    }
    if (!aNaN && a.event.at != b.event.at) {
        return a.event.at < b.event.at;
    }
    return a.rank < b.rank;
}

void add(std::vector<Item>& items, InstrumentInput input, int rank) {
    const double at = input.at;
    items.push_back({{at, std::move(input)}, rank});
}

} // namespace

std::vector<PlaybackEvent> PlaybackScript::events(const MorseTimeline& timeline,
                                                  const std::vector<QString>& labels, double start,
                                                  bool shown, const MorseTiming& timing) {
    const double unit = timing.hasUsableSpeed() ? timing.unit() : MorseTiming().unit();

    std::vector<Item> items;
    items.reserve(2 * timeline.marks.size() + 2 * timeline.glyphs.size());
    for (const TimedMark& mark : timeline.marks) {
        add(items, InstrumentInput::makeMachineDown(mark.start + start), downRank);
        add(items, InstrumentInput::makeMachineUp(mark.start + mark.duration + start), upRank);
    }
    for (std::size_t i = 0; i < timeline.glyphs.size(); ++i) {
        const TimedGlyph& glyph = timeline.glyphs[i];
        QString label = i < labels.size() ? labels[i] : labelOf(glyph);
        add(items,
            InstrumentInput::makePrintText(std::move(label), glyph.end + unit + start, shown),
            printRank);
        if (i > 0 && glyph.wordStart) {
            add(items, InstrumentInput::makePrintWordGap(glyph.start + start), wordGapRank);
        }
    }
    std::stable_sort(items.begin(), items.end(), earlier);

    std::vector<PlaybackEvent> events;
    events.reserve(items.size());
    for (Item& item : items) {
        events.push_back(std::move(item.event));
    }
    return events;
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
        earliest = any ? std::min(earliest, event.at) : event.at;
        latest = any ? std::max(latest, event.at) : event.at;
        any = true;
    }
    // Written so that a script lying wholly at an infinite time still lasts 0.
    return any && latest != earliest ? latest - earliest : 0;
}

} // namespace kestrune
