#pragma once

#include "MorseApp/Kit/ChapterCard.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// The course map: every chapter in ascending number, and a line for a learner who is done.
struct CourseModel {
    std::vector<ChapterCard> chapters;
    std::optional<QString> suggestion;

    friend bool operator==(const CourseModel&, const CourseModel&) = default;
};

} // namespace kestrune
