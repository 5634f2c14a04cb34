#pragma once

#include "MorseCore/AnyGenerator.h"
#include "MorseCore/Course.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// Open-ended practice of everything known, in one mode over one kind of material. Hands out one
// item at a time and never ends by itself. A plain value whose generator travels with it, so a
// seeded generator repeats the run; one owner at a time.
class DrillSession {
public:
    static constexpr int groupSize = 5;

    template <WordGenerator Generator>
    DrillSession(DrillMode mode, DrillContent content, const std::vector<MorseGlyph>& known,
                 const Course& course, Generator random)
        : DrillSession(mode, content, known, course, AnyGenerator(std::move(random))) {}
    DrillSession(DrillMode mode, DrillContent content, const std::vector<MorseGlyph>& known,
                 const Course& course, AnyGenerator random);

    // Whether a drill of that kind would have any material with these glyphs.
    static bool available(DrillContent content, const std::vector<MorseGlyph>& known,
                          const Course& course);

    DrillMode mode() const { return m_mode; }
    DrillContent content() const { return m_content; }
    // Repeats removed, first occurrence kept.
    const std::vector<MorseGlyph>& known() const { return m_known; }
    const GlyphSet& knownSet() const { return m_knownSet; }
    // The sendable texts of a words or sentences drill.
    const std::vector<QString>& pool() const { return m_pool; }
    const std::optional<LearnItem>& current() const { return m_current; }
    const std::vector<MorseGlyph>& last() const { return m_last; }

    // The next item, which becomes the current one; none without material, leaving the current
    // item as it was.
    std::optional<LearnItem> nextItem();
    // The attempts of the current item judged against the answer; nothing without one.
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);

private:
    static std::vector<QString> texts(DrillContent content, const GlyphSet& known,
                                      const Course& course);
    std::optional<LearnItem> make(const QString& text) const;
    LearnItem make(std::vector<MorseGlyph> glyphs) const;

    DrillMode m_mode;
    DrillContent m_content;
    std::vector<MorseGlyph> m_known;
    GlyphSet m_knownSet;
    std::vector<QString> m_pool;
    AnyGenerator m_random;
    std::optional<LearnItem> m_current;
    std::vector<MorseGlyph> m_last;
};

} // namespace kestrune
