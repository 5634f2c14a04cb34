#pragma once

#include "MorseApp/Learn/CourseModel.h"
#include "MorseApp/Learn/ProgressModel.h"
#include "MorseCore/Course.h"
#include "MorseCore/Day.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseGlyph.h"

#include <map>
#include <vector>

namespace kestrune {

// The parts of the Learn tab's view models that follow from the learning record and the course
// alone. Pure; any thread.
struct LearnModels {
    LearnModels() = delete;

    // The glyph's course label and its code; no code for a glyph without one.
    static GlyphFace face(const MorseGlyph& glyph);
    static std::vector<GlyphFace> faces(const std::vector<MorseGlyph>& glyphs);

    // One card per chapter in ascending number: the suggested chapter current, then done, open
    // or locked with what opens it.
    static CourseModel course(const LearnProgress& progress, const Course& course);
    // One tile per glyph of the course, with the record's statistics where it has any.
    static ProgressModel heatMap(const LearnProgress& progress, const Course& course);
    // The chapters' new glyphs in course order that the record has statistics for.
    static std::vector<MorseGlyph> metGlyphs(const LearnProgress& progress, const Course& course);
    // Whether each kind of drill has material with the met glyphs.
    static std::map<DrillContent, bool> available(const std::vector<MorseGlyph>& met,
                                                  const Course& course);
    // How many glyphs today's review would ask.
    static int dailyCount(const LearnProgress& progress, const std::vector<MorseGlyph>& met,
                          const Course& course, Day today);
    // The faces of the glyphs whose label is longer than one character ("SK", "AR"), in order:
    // the buttons offered beside a typed answer.
    static std::vector<GlyphFace> prosigns(const std::vector<MorseGlyph>& known);
};

} // namespace kestrune
