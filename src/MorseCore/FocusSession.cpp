/*
 * Draws practice items from two glyph lists and judges the answers. The constructor fills the
 * lists, nextItem draws an item and keeps it as the current one, and submit judges that item and
 * clears it.
 */
#include "MorseCore/FocusSession.h"

#include "MorseCore/DailySession.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/RandomDraws.h"

#include <algorithm>

namespace kestrune {

FocusSession::FocusSession(Focus focus, const std::vector<MorseGlyph>& known, const Course&,
                           AnyGenerator random)
    : m_focus(std::move(focus))
    , m_random(std::move(random)) {
    // Shared by both loops: it drops duplicates, and since the focused glyphs go in first, a known
    // glyph that is also focused stays out of the others.
    GlyphSet seen;
    for (const MorseGlyph& glyph : m_focus.glyphs) {
        if (seen.insert(glyph).second) {
            m_focused.push_back(glyph);
        }
    }
    for (const MorseGlyph& glyph : known) {
        if (seen.insert(glyph).second) {
            m_others.push_back(glyph);
        }
    }
}

bool FocusSession::opened(const LearnProgress& progress, const Course& course) const {
    return progress.isUnlocked(m_focus.chapter, course);
}

std::optional<LearnItem> FocusSession::nextItem() {
    if (m_focused.empty()) {
        return std::nullopt;
    }
    const int size =
        DailySession::cycle[static_cast<std::size_t>(m_turn) % DailySession::cycle.size()];
    m_turn += 1;
    std::vector<MorseGlyph> glyphs;
    for (int index = 0; index < size; ++index) {
        // Without others, no random number is drawn for the choice of list.
        if (m_others.empty() || randomReal(m_random, 1.0) < focusShare) {
            glyphs.push_back(randomElement(m_random, m_focused));
        } else {
            glyphs.push_back(randomElement(m_random, m_others));
        }
    }
    m_current = LearnItem::sending(std::move(glyphs));
    return m_current;
}

std::vector<RecordedAttempt> FocusSession::submit(const ItemOutcome& outcome) {
    if (!m_current) {
        return {};
    }
    const LearnItem item = std::move(*m_current);
    // Cleared so that a second submit for the same item records no attempts.
    m_current.reset();
    return item.judge(outcome).attempts;
}

} // namespace kestrune
