#pragma once

#include "MorseApp/Learn/LessonModel.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/MorseTiming.h"

#include <QString>

#include <map>
#include <optional>

namespace kestrune {

// The running daily review, drill or focus practice, as the run screen shows it.
struct PracticeRun {
    QString title;
    double elapsed = 0;          // seconds since the run began
    std::optional<double> limit; // the daily review's length
    LessonContent content;
    int item = 0;
    bool finished = false;
    std::optional<int> opened; // the chapter a finished focus run opened
    std::optional<QString> hint;
    std::optional<AdvanceCue> advance;

    friend bool operator==(const PracticeRun&, const PracticeRun&) = default;
};

// The practice chooser and the run on screen.
struct PracticeModel {
    std::optional<DrillMode> mode;
    DrillContent content = DrillContent::single;
    std::map<DrillContent, bool> available;
    bool earOnly = false;
    int dailyCount = 0;
    MorseTiming speed;
    std::optional<PracticeRun> running;

    friend bool operator==(const PracticeModel&, const PracticeModel&) = default;
};

} // namespace kestrune
