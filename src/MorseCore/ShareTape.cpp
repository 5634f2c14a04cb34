/*
 * Turns a recorded tape into what can be passed on: plain text built from its letters, and a tape
 * whose pauses are shortened only where a hand set them and no timing was given.
 */
#include "MorseCore/ShareTape.h"

#include <algorithm>
#include <set>

namespace kestrune {

QString ShareTape::text(const SessionTape& tape) {
    const std::set<qsizetype> wordStarts(tape.wordStarts.begin(), tape.wordStarts.end());
    QString text;
    for (const SessionTape::Letter& letter : tape.letters) {
        // A word start matches only when it equals a letter's own first index, so one that falls
        // elsewhere adds no space.
        if (!text.isEmpty() && wordStarts.contains(letter.first)) {
            text += QLatin1Char(' ');
        }
        if (letter.text == QLatin1String("SK")) {
            text += QLatin1String("<SK>");
        } else if (letter.text == QLatin1String("HH")) {
            text += QLatin1String("<HH>");
        } else {
            text += letter.text;
        }
    }
    return text;
}

SessionTape ShareTape::hand(const SessionTape& tape) {
    return tape.pausesShortened();
}

SessionTape ShareTape::item(const LibraryItem& item) {
    const bool keyedByHand = std::ranges::find(handSources, item.source) != handSources.end();
    if (!item.timing && keyedByHand) {
        return hand(item.tape);
    }
    return item.tape;
}

} // namespace kestrune
