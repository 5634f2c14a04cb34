/*
 * Runs one chapter's lesson as a series of steps, each a queue of items. The constructor plans
 * every step up front and makes all random draws, then start() copies the first undone step's plan
 * into the queue. The caller alternates item() and submit(), which judges the outcome, puts some
 * missed items back at the end and starts the next step once the queue runs out. The plans stay
 * unchanged, since their sizes tell planned items from repeated ones.
 */
#include "MorseCore/LessonSession.h"

#include "MorseCore/RandomDraws.h"

#include <QSet>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace kestrune {

namespace {

bool contains(const std::vector<MorseGlyph>& glyphs, const MorseGlyph& glyph) {
    return std::ranges::find(glyphs, glyph) != glyphs.end();
}

} // namespace

LessonSession::LessonSession(Chapter chapter, const Course& course, AnyGenerator random,
                             std::set<LessonStep> resumingAfter)
    : m_chapter(std::move(chapter))
    , m_stepsDone(std::move(resumingAfter)) {
    // The parameter was moved from above, so the body reads m_chapter.
    const std::vector<MorseGlyph> known = course.known(m_chapter.number);

    std::vector<LearnItem>& meet = m_planned[LessonStep::meet];
    for (const MorseGlyph& glyph : m_chapter.newGlyphs) {
        meet.push_back(LearnItem::meet(glyph, meetPlays));
    }

    std::vector<LearnItem>& send = m_planned[LessonStep::send];
    // These draws come before those for the words and share one generator; swapping the two would
    // change the lesson a given generator state produces.
    for (const MorseGlyph& glyph : drawWith(sendItems, known, m_chapter.newGlyphs, random)) {
        send.push_back(LearnItem::send(glyph.key(), {glyph}));
    }

    const GlyphSet knownSet(known.begin(), known.end());
    m_planned[LessonStep::words] = wordsWith(m_chapter, course, knownSet, random);

    start(std::nullopt);
}

std::optional<LearnItem> LessonSession::item() const {
    if (m_isFinished || m_index >= static_cast<int>(m_queue.size())) {
        return std::nullopt;
    }
    return m_queue[static_cast<std::size_t>(m_index)];
}

LessonSession::Position LessonSession::position() const {
    return {m_index, static_cast<int>(m_queue.size())};
}

std::vector<LearnItem> LessonSession::items(LessonStep step) const {
    const auto found = m_planned.find(step);
    return found == m_planned.end() ? std::vector<LearnItem>{} : found->second;
}

int LessonSession::plannedCount(LessonStep step) const {
    const auto found = m_planned.find(step);
    return found == m_planned.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<RecordedAttempt> LessonSession::submit(const ItemOutcome& outcome) {
    // An outcome handed in after the end changes nothing and records no attempt.
    if (m_isFinished || m_index >= static_cast<int>(m_queue.size())) {
        return {};
    }
    // A copy, because push_back below may reallocate the queue and leave a reference dangling.
    const LearnItem item = m_queue[static_cast<std::size_t>(m_index)];
    LearnItem::Judgement judgement = item.judge(outcome);

    // Come-backs are recorded but never counted, so a second chance cannot raise the score.
    if (m_index < plannedCount(m_step)) {
        Tally& tally = m_tally[m_step];
        // With 12 items planned, indices 0 to 11 count here, while a repeated item at index 12
        // does not.
        tally.total += 1;
        if (judgement.correct) {
            tally.correct += 1;
        } else if (m_comeBacks < comeBackLimit) {
            // An item missed again on its repeat is not queued a second time, so a queue grows by
            // at most comeBackLimit.
            m_queue.push_back(item);
            m_comeBacks += 1;
        }
    }

    m_index += 1;
    // Tested after the requeue, so a miss on the last planned item still gets its repeat before
    // the step counts as done.
    if (m_index >= static_cast<int>(m_queue.size())) {
        m_stepsDone.insert(m_step);
        start(m_step);
    }
    return std::move(judgement.attempts);
}

// Looks for the next undone step behind `after` in lessonOrder: after send, at position 1, the
// search begins at 2 with words. No value, or a step outside lessonOrder, begins at the front.
void LessonSession::start(std::optional<LessonStep> after) {
    std::size_t first = 0;
    if (after) {
        const auto* found = std::ranges::find(lessonOrder, *after);
        if (found != lessonOrder.end()) {
            first = static_cast<std::size_t>(std::distance(lessonOrder.begin(), found)) + 1;
        }
    }
    for (std::size_t position = first; position < lessonOrder.size(); ++position) {
        const LessonStep step = lessonOrder[position];
        if (m_stepsDone.contains(step)) {
            continue;
        }
        // An empty plan counts as done at once. Queued instead, it would stall the lesson, because
        // submit() returns early on an empty queue and never advances.
        if (plannedCount(step) == 0) {
            m_stepsDone.insert(step);
            continue;
        }
        m_step = step;
        // Copied, not moved: plannedCount() and items() still need the plan.
        m_queue = m_planned[step];
        m_index = 0;
        m_comeBacks = 0;
        return;
    }
    m_isFinished = true;
    m_queue.clear();
    m_index = 0;
}

// Draws with replacement. The new glyphs share newWeight between them and the others share the
// rest: with 10 known glyphs, 2 of them new, each new one weighs newWeight / 2 and each other (1 -
// newWeight) / 8.
std::vector<MorseGlyph> LessonSession::weightedDraw(int count, const std::vector<MorseGlyph>& known,
                                                    const std::vector<MorseGlyph>& newGlyphs,
                                                    AnyGenerator& random) {
    std::vector<MorseGlyph> drawn;
    if (known.empty() || count <= 0) {
        return drawn;
    }
    const auto n = static_cast<double>(known.size());
    const auto k = static_cast<double>(
        std::ranges::count_if(known, [&](const MorseGlyph& g) { return contains(newGlyphs, g); }));
    std::vector<double> weights;
    weights.reserve(known.size());
    for (const MorseGlyph& glyph : known) {
        if (contains(newGlyphs, glyph)) {
            // When all known glyphs are new, or none is, equal shares keep the sum of the weights
            // at 1.
            weights.push_back(k == n ? 1 / k : newWeight / k);
        } else {
            weights.push_back(k == 0 ? 1 / n : (1 - newWeight) / (n - k));
        }
    }

    drawn.reserve(static_cast<std::size_t>(count));
    for (int turn = 0; turn < count; ++turn) {
        // A fresh copy each turn, so a glyph barred below is only barred for that turn.
        std::vector<double> these = weights;
        const std::size_t size = drawn.size();
        if (size >= 2 && drawn[size - 1] == drawn[size - 2] && known.size() > 1) {
            // No glyph three times running.
            const auto repeated = std::ranges::find(known, drawn[size - 1]);
            these[static_cast<std::size_t>(std::distance(known.begin(), repeated))] = 0;
        }
        // Weights and known glyphs run in parallel, so the drawn index fits both.
        drawn.push_back(known[weightedIndex(random, these)]);
    }
    return drawn;
}

// Takes a weighted draw, then swaps in each known new glyph that chance left out, as far as there
// is room.
std::vector<MorseGlyph> LessonSession::drawWith(int count, const std::vector<MorseGlyph>& known,
                                                const std::vector<MorseGlyph>& newGlyphs,
                                                AnyGenerator& random) {
    std::vector<MorseGlyph> drawn = weightedDraw(count, known, newGlyphs, random);
    for (const MorseGlyph& glyph : newGlyphs) {
        if (!contains(known, glyph) || contains(drawn, glyph)) {
            continue;
        }
        // Only a place whose glyph is old, or new but drawn twice, can give way.
        std::vector<std::size_t> candidates;
        // Counted afresh for each missing glyph, so one whose duplicate has just been replaced
        // keeps its last place.
        for (std::size_t position = 0; position < drawn.size(); ++position) {
            if (!contains(newGlyphs, drawn[position]) ||
                std::ranges::count(drawn, drawn[position]) > 1) {
                candidates.push_back(position);
            }
        }
        if (candidates.empty()) {
            // Here each drawn glyph is new and stands once, as when three new glyphs compete for
            // two places; the remaining ones could not fit either.
            break;
        }
        // The glyph was absent from the draw, so placing it once cannot make a run of three.
        drawn[randomElement(random, candidates)] = glyph;
    }
    return drawn;
}

// Picks up to sendWords distinct words: first those that cover the chapter's new glyphs, then
// others of the chapter, then words of earlier chapters.
std::vector<LearnItem> LessonSession::wordsWith(const Chapter& chapter, const Course& course,
                                                const GlyphSet& known, AnyGenerator& random) {
    const auto wanted = static_cast<std::size_t>(sendWords);
    QSet<QString> seen;
    std::vector<QString> shuffled;
    for (const QString& word : chapter.words) {
        if (Course::canSend(word, known) && !seen.contains(word)) {
            seen.insert(word);
            shuffled.push_back(word);
        }
    }
    // Shuffling first makes ties random, because the search below keeps the earliest word among
    // equal covers.
    randomShuffle(random, shuffled);

    GlyphSet uncovered(chapter.newGlyphs.begin(), chapter.newGlyphs.end());
    std::vector<bool> taken(shuffled.size(), false);
    std::vector<QString> chosen;
    const auto coverOf = [&](const QString& word) {
        int cover = 0;
        if (const auto glyphs = Course::glyphs(word)) {
            GlyphSet counted;
            for (const MorseGlyph& glyph : *glyphs) {
                // A glyph repeated within a word counts once, so length alone gains nothing.
                if (uncovered.contains(glyph) && counted.insert(glyph).second) {
                    cover += 1;
                }
            }
        }
        return cover;
    };
    while (!uncovered.empty() && chosen.size() < wanted) {
        std::optional<std::size_t> best;
        int bestCover = 0;
        for (std::size_t index = 0; index < shuffled.size(); ++index) {
            if (taken[index]) {
                continue;
            }
            const int cover = coverOf(shuffled[index]);
            if (!best || cover > bestCover) {
                best = index;
                bestCover = cover;
            }
        }
        // No word left holds an uncovered glyph; the free places go to the plain fill below.
        if (!best || bestCover == 0) {
            break;
        }
        taken[*best] = true;
        chosen.push_back(shuffled[*best]);
        if (const auto glyphs = Course::glyphs(shuffled[*best])) {
            for (const MorseGlyph& glyph : *glyphs) {
                uncovered.erase(glyph);
            }
        }
    }
    for (std::size_t index = 0; index < shuffled.size() && chosen.size() < wanted; ++index) {
        if (!taken[index]) {
            taken[index] = true;
            chosen.push_back(shuffled[index]);
        }
    }

    if (chosen.size() < wanted) {
        std::vector<QString> earlier;
        for (const Chapter& other : course.chapters) {
            if (other.number >= chapter.number) {
                continue;
            }
            for (const QString& word : other.words) {
                // Shares `seen` with the chapter's own words, so a word listed in both is not
                // chosen twice.
                if (Course::canSend(word, known) && !seen.contains(word)) {
                    seen.insert(word);
                    earlier.push_back(word);
                }
            }
        }
        randomShuffle(random, earlier);
        for (std::size_t index = 0; index < earlier.size() && chosen.size() < wanted; ++index) {
            chosen.push_back(earlier[index]);
        }
    }

    // Mixes the words again, since the covering ones were all chosen first.
    randomShuffle(random, chosen);
    std::vector<LearnItem> items;
    for (const QString& word : chosen) {
        if (auto glyphs = Course::glyphs(word)) {
            items.push_back(LearnItem::send(word, std::move(*glyphs)));
        }
    }
    return items;
}

} // namespace kestrune
