/*
 * Deals out endless practice items from the known glyphs or from course texts that those glyphs
 * can spell. The constructor prepares the glyph list, its set and the text pool; nextItem() draws
 * from whichever the content calls for and remembers the item, and submit() judges that item once.
 */
#include "MorseCore/DrillSession.h"

#include "MorseCore/RandomDraws.h"
#include "MorseCore/SplitMix64.h"

#include <QSet>

#include <algorithm>

namespace kestrune {

namespace {

// Keeps the order of first occurrence. A repeated glyph would otherwise be drawn more often than
// the others.
std::vector<MorseGlyph> withoutRepeats(const std::vector<MorseGlyph>& glyphs) {
    std::vector<MorseGlyph> kept;
    GlyphSet seen;
    for (const MorseGlyph& glyph : glyphs) {
        if (seen.insert(glyph).second) {
            kept.push_back(glyph);
        }
    }
    return kept;
}

} // namespace

// Members are initialised in the order the class declares them: the set is built from the cleaned
// list and the pool from the set, so those declarations must keep their order.
DrillSession::DrillSession(DrillMode mode, DrillContent content,
                           const std::vector<MorseGlyph>& known, const Course& course,
                           AnyGenerator random)
    : m_mode(mode)
    , m_content(content)
    , m_known(withoutRepeats(known))
    , m_knownSet(m_known.begin(), m_known.end())
    , m_pool(texts(content, m_knownSet, course))
    , m_random(std::move(random)) {}

// Words come from every chapter, filtered by glyphs and not by chapter number. A text listed twice
// is kept once, so it is no likelier to be drawn. Other kinds of content give an empty pool.
std::vector<QString> DrillSession::texts(DrillContent content, const GlyphSet& known,
                                         const Course& course) {
    QStringList all;
    if (content == DrillContent::words) {
        for (const Chapter& chapter : course.chapters) {
            all += chapter.words;
        }
    } else if (content == DrillContent::sentences) {
        all = course.sentences;
    }
    std::vector<QString> kept;
    QSet<QString> seen;
    for (const QString& text : all) {
        if (Course::canSend(text, known) && !seen.contains(text)) {
            seen.insert(text);
            kept.push_back(text);
        }
    }
    return kept;
}

bool DrillSession::available(DrillContent content, const std::vector<MorseGlyph>& known,
                             const Course& course) {
    const GlyphSet knownSet(known.begin(), known.end());
    switch (content) {
    case DrillContent::single:
    case DrillContent::letters:
        return !known.empty();
    case DrillContent::callsigns: {
        // Only whether a sign can be built matters, not which one.
        SplitMix64 any;
        return Course::callsign(knownSet, any).has_value();
    }
    case DrillContent::words:
    case DrillContent::sentences:
        return !texts(content, knownSet, course).empty();
    }
    return false;
}

LearnItem DrillSession::make(std::vector<MorseGlyph> glyphs) const {
    return m_mode == DrillMode::listening ? LearnItem::listening(std::move(glyphs))
                                          : LearnItem::sending(std::move(glyphs));
}

// Gives none when a character of the text has no code, so the caller must be ready for a missing
// item.
std::optional<LearnItem> DrillSession::make(const QString& text) const {
    auto glyphs = Course::glyphs(text);
    if (!glyphs) {
        return std::nullopt;
    }
    return m_mode == DrillMode::listening ? LearnItem::listen(text, std::move(*glyphs))
                                          : LearnItem::send(text, std::move(*glyphs));
}

std::optional<LearnItem> DrillSession::nextItem() {
    std::optional<LearnItem> item;
    switch (m_content) {
    case DrillContent::single: {
        if (m_known.empty()) {
            return std::nullopt;
        }
        std::vector<MorseGlyph> candidates = m_known;
        const std::size_t size = m_last.size();
        // Stops a third repeat in a row: after K, K with K and M known, K is removed and M must
        // follow. With a single known glyph the rule is dropped, since no candidate would be left.
        // The list has no repeats, so two known glyphs always leave one.
        if (size >= 2 && m_last[size - 1] == m_last[size - 2] && m_known.size() >= 2) {
            std::erase(candidates, m_last[size - 1]);
        }
        const MorseGlyph glyph = randomElement(m_random, candidates);
        m_last.push_back(glyph);
        if (m_last.size() > 2) {
            m_last.erase(m_last.begin());
        }
        // Built from the key so that a prosign is text "<SK>", as everywhere else.
        item = make(std::vector<MorseGlyph>{glyph});
        break;
    }
    case DrillContent::letters: {
        if (m_known.empty()) {
            return std::nullopt;
        }
        std::vector<MorseGlyph> group;
        // Draws are independent, so a group may contain the same glyph several times, and one
        // known glyph is enough to fill it.
        for (int index = 0; index < groupSize; ++index) {
            group.push_back(randomElement(m_random, m_known));
        }
        item = make(std::move(group));
        break;
    }
    case DrillContent::words:
    case DrillContent::sentences:
        if (m_pool.empty()) {
            return std::nullopt;
        }
        item = make(randomElement(m_random, m_pool));
        break;
    case DrillContent::callsigns:
        if (const auto sign = Course::callsign(m_knownSet, m_random)) {
            item = make(*sign);
        }
        break;
    }
    // When no call sign or text item could be built, the previous item stays current and can still
    // be submitted.
    if (item) {
        m_current = item;
    }
    return item;
}

std::vector<RecordedAttempt> DrillSession::submit(const ItemOutcome& outcome) {
    if (!m_current) {
        return {};
    }
    const LearnItem item = std::move(*m_current);
    // Clears the item so that a second submit() yields no attempts until nextItem() has supplied
    // another.
    m_current.reset();
    return item.judge(outcome).attempts;
}

} // namespace kestrune
