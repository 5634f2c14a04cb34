#pragma once

#include "MorseCore/JsonReader.h"
#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <vector>

namespace kestrune {

// The small vocabulary of the learning model. Each enumeration is written as its raw value text
// (rawValue), read back case-sensitively (none for any other text), and coded in JSON as that
// text.

// A step of a chapter's lesson.
enum class LessonStep { meet, listen, send, words };

// Every step, in the order a lesson record writes them.
inline constexpr std::array<LessonStep, 4> allLessonSteps{LessonStep::meet, LessonStep::listen,
                                                          LessonStep::send, LessonStep::words};

// The steps a lesson runs, in order; all of them done completes the chapter's lesson. No lesson
// needs `listen`, though a record may hold it.
inline constexpr std::array<LessonStep, 3> lessonOrder{LessonStep::meet, LessonStep::send,
                                                       LessonStep::words};

// What a practice drill draws its texts from.
enum class DrillContent { single, letters, words, callsigns, sentences };

// In the order a content chooser lists them.
inline constexpr std::array<DrillContent, 5> allDrillContents{
    DrillContent::single, DrillContent::letters, DrillContent::words, DrillContent::callsigns,
    DrillContent::sentences};

// Which way a drill runs: the program sends and the learner types, or the learner keys.
enum class DrillMode { listening, sending };

// How a recorded attempt was answered: typed from what was played, or keyed.
enum class AttemptKind { listen, send };

QString rawValue(LessonStep step);
QString rawValue(DrillContent content);
QString rawValue(DrillMode mode);
QString rawValue(AttemptKind kind);

std::optional<LessonStep> lessonStep(QStringView raw);
std::optional<DrillContent> drillContent(QStringView raw);
std::optional<DrillMode> drillMode(QStringView raw);
std::optional<AttemptKind> attemptKind(QStringView raw);

nlohmann::json toJson(LessonStep step);
nlohmann::json toJson(DrillContent content);
nlohmann::json toJson(DrillMode mode);
nlohmann::json toJson(AttemptKind kind);

// A string holding one raw value; another string is an error naming the value, another kind a
// type mismatch.
Decoded<LessonStep> lessonStepFromJson(const JsonReader& json);
Decoded<DrillContent> drillContentFromJson(const JsonReader& json);
Decoded<DrillMode> drillModeFromJson(const JsonReader& json);
Decoded<AttemptKind> attemptKindFromJson(const JsonReader& json);

// The practice that would open the next chapter.
struct Focus {
    int chapter = 0;                // the chapter whose opening it serves
    std::vector<MorseGlyph> glyphs; // in the order of the previous chapter's new glyphs

    friend bool operator==(const Focus&, const Focus&) = default;
};

} // namespace kestrune
