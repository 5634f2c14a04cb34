/*
 * Picks the glyphs for one day's review and deals them out as sending items. The constructor
 * gathers the course glyphs that have a learning record, lets Leitner::dailySet choose among them
 * and queues the chosen set. nextItem() empties that queue before it draws by weight, and submit()
 * judges the outstanding item and adds to the tally. Everything random comes from one generator,
 * so changing the order of draws changes what a seeded run produces.
 */
#include "MorseCore/DailySession.h"

#include "MorseCore/Leitner.h"
#include "MorseCore/RandomDraws.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kestrune {

namespace {

// A glyph with the parts of its record that the sorting needs. The defaults describe a glyph
// without a record: first box, due, and ahead of answered glyphs in the same box.
struct Card {
    MorseGlyph glyph;
    QString key;
    int box = Leitner::firstBox;
    double accuracy = -1.0; // never answered sorts before every real accuracy
    bool due = true;
};

// Fisher and Yates from the front, one Lemire draw per place: the order the owed passes are
// pinned to. Indices are shuffled rather than glyphs, which swap poorly as variants.
std::vector<MorseGlyph> shuffledFromFront(AnyGenerator& random,
                                          const std::vector<MorseGlyph>& glyphs) {
    std::vector<std::size_t> order(glyphs.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::size_t first = 0;
    // Three glyphs take two draws, one below 3 and one below 2; the last place needs none.
    for (std::uint64_t left = order.size(); left > 1; --left, ++first) {
        const auto offset = static_cast<std::size_t>(randomBelow(random, left));
        std::swap(order[first], order[first + offset]);
    }
    std::vector<MorseGlyph> shuffled;
    shuffled.reserve(glyphs.size());
    for (const std::size_t index : order) {
        shuffled.push_back(glyphs[index]);
    }
    return shuffled;
}

} // namespace

// Builds the set in three steps: priority glyphs in the given order, then due cards, then, if the
// set is still below the minimum, cards that are not due yet.
std::vector<MorseGlyph> Leitner::dailySet(const LearnProgress& progress,
                                          const std::vector<MorseGlyph>& known, Day today,
                                          int limit, int minimum,
                                          const std::vector<MorseGlyph>& priority) {
    std::vector<Card> cards;
    GlyphSet carded;
    for (const MorseGlyph& glyph : known) {
        if (!carded.insert(glyph).second) {
            continue;
        }
        Card card{glyph, glyph.key()};
        const auto stats = progress.characters.find(card.key);
        if (stats != progress.characters.end()) {
            card.box = clamped(stats->second.box);
            card.accuracy = stats->second.accuracy().value_or(-1.0);
            card.due = stats->second.due <= today;
        }
        cards.push_back(std::move(card));
    }
    const auto cardOf = [&](const MorseGlyph& glyph) -> const Card* {
        const auto found = std::ranges::find(cards, glyph, &Card::glyph);
        return found == cards.end() ? nullptr : &*found;
    };

    std::vector<MorseGlyph> chosen;
    GlyphSet taken;
    for (const MorseGlyph& glyph : priority) {
        // A priority glyph that is not among the known ones is passed over, and a repeated one
        // counts once.
        if (cardOf(glyph) && taken.insert(glyph).second) {
            chosen.push_back(glyph);
        }
    }

    std::vector<Card> due;
    for (const Card& card : cards) {
        if (card.due && !taken.contains(card.glyph)) {
            due.push_back(card);
        }
    }
    // Lowest box first, then lowest accuracy; the key settles ties, so the result does not depend
    // on the order of the known glyphs.
    std::ranges::stable_sort(due, [](const Card& a, const Card& b) {
        if (a.box != b.box) {
            return a.box < b.box;
        }
        if (a.accuracy != b.accuracy) {
            return a.accuracy < b.accuracy;
        }
        return a.key < b.key;
    });
    for (const Card& card : due) {
        chosen.push_back(card.glyph);
    }
    // Priority glyphs come first and so survive the cut longest, but they count towards the limit
    // too. A negative limit acts as zero.
    const auto kept = std::min(chosen.size(), static_cast<std::size_t>(std::max(limit, 0)));
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(kept), chosen.end());

    // Due cards cut off by the limit stay out; the filling comes from cards not yet due. It
    // ignores the limit, so a limit below the minimum can be exceeded. A negative minimum adds
    // nothing.
    if (std::cmp_less(chosen.size(), minimum)) {
        std::vector<Card> rest;
        for (const Card& card : cards) {
            if (!card.due && std::ranges::find(chosen, card.glyph) == chosen.end()) {
                rest.push_back(card);
            }
        }
        std::ranges::stable_sort(rest, [](const Card& a, const Card& b) {
            if (a.accuracy != b.accuracy) {
                return a.accuracy < b.accuracy;
            }
            return a.key < b.key;
        });
        const auto wanted = static_cast<std::size_t>(minimum) - chosen.size();
        for (std::size_t index = 0; index < rest.size() && index < wanted; ++index) {
            chosen.push_back(rest[index].glyph);
        }
    }
    return chosen;
}

DailySession::DailySession(const LearnProgress& progress, const Course& course, Day today,
                           AnyGenerator random, const std::vector<MorseGlyph>& priority)
    : m_random(std::move(random)) {
    std::vector<const Chapter*> chapters;
    for (const Chapter& chapter : course.chapters) {
        chapters.push_back(&chapter);
    }
    // Stable, so chapters with equal numbers keep their course order. Pointers are sorted to leave
    // the course untouched.
    std::ranges::stable_sort(chapters, {}, &Chapter::number);
    std::vector<MorseGlyph> known;
    for (const Chapter* chapter : chapters) {
        for (const MorseGlyph& glyph : chapter->newGlyphs) {
            if (progress.characters.contains(glyph.key())) {
                known.push_back(glyph);
            }
        }
    }

    m_set = Leitner::dailySet(progress, known, today, setLimit, setMinimum, priority);
    for (const MorseGlyph& glyph : m_set) {
        const auto stats = progress.characters.find(glyph.key());
        // Entry i belongs to m_set[i], which the weighted draw relies on. A box of 2 weighs 4 and
        // a box of 4 weighs 2, so the lower box comes up twice as often.
        m_weights.push_back(
            stats == progress.characters.end() ? 5.0 : 6.0 - Leitner::clamped(stats->second.box));
    }

    // Draws from the member, since the parameter has been moved from. With four glyphs the queue
    // holds eight, and the fourth item pairs places four and five, so the seam between the passes
    // can put the same glyph in one pair.
    m_owed = shuffledFromFront(m_random, m_set);
    const std::vector<MorseGlyph> second = shuffledFromFront(m_random, m_set);
    m_owed.insert(m_owed.end(), second.begin(), second.end());
}

std::optional<LearnItem> DailySession::nextItem(double elapsed) {
    // Written as a negation because a comparison with NaN is false, which ends the session as
    // well.
    if (!(elapsed < length) || m_set.empty()) {
        return std::nullopt;
    }
    const int size = cycle[static_cast<std::size_t>(m_turn) % cycle.size()];
    m_turn += 1;
    std::vector<MorseGlyph> glyphs;
    for (int index = 0; index < size; ++index) {
        if (!m_owed.empty()) {
            glyphs.push_back(m_owed.front());
            m_owed.erase(m_owed.begin());
        } else {
            // The queue can run out in the middle of a pair, which then gets one owed and one
            // drawn glyph.
            glyphs.push_back(m_set[weightedIndex(m_random, m_weights)]);
        }
    }
    // Replaces an item that was never submitted; that one leaves no trace in the tally.
    m_current = LearnItem::sending(std::move(glyphs));
    return m_current;
}

std::vector<RecordedAttempt> DailySession::submit(const ItemOutcome& outcome) {
    if (!m_current) {
        return {};
    }
    const LearnItem item = std::move(*m_current);
    // Moving the item out leaves the optional engaged, so it is reset here; a second submit() for
    // the same item then returns nothing.
    m_current.reset();
    std::vector<RecordedAttempt> attempts = item.judge(outcome).attempts;
    if (attempts.empty()) {
        // An unanswered glyph counts against the glyph in the review, though nothing is
        // recorded.
        for (const MorseGlyph& glyph : item.glyphs()) {
            m_tally[glyph].attempts += 1;
        }
        return attempts;
    }
    for (const RecordedAttempt& attempt : attempts) {
        ReviewTally& count = m_tally[attempt.glyph];
        count.attempts += 1;
        if (attempt.correct) {
            count.correct += 1;
        }
    }
    return attempts;
}

} // namespace kestrune
