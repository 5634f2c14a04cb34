#pragma once

#include "MorseCore/GlyphFace.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// Where a chapter stands for the learner, as the course map and the home screen draw it.
struct ChapterState {
    enum class Kind { locked, done, current, open };

    Kind kind = Kind::locked;
    QString hint; // locked: what opens the chapter

    static ChapterState locked(QString hint) { return {Kind::locked, std::move(hint)}; }
    static ChapterState done() { return {Kind::done, {}}; }
    static ChapterState current() { return {Kind::current, {}}; }
    static ChapterState open() { return {Kind::open, {}}; }

    friend bool operator==(const ChapterState&, const ChapterState&) = default;
};

// One station of the course map.
struct ChapterCard {
    int number = 0;
    std::vector<GlyphFace> faces; // the chapter's new glyphs, in teaching order
    ChapterState state;

    friend bool operator==(const ChapterCard&, const ChapterCard&) = default;
};

// The course map: every chapter in ascending number, and a line for a learner who is done.
struct CourseModel {
    std::vector<ChapterCard> chapters;
    std::optional<QString> suggestion;

    friend bool operator==(const CourseModel&, const CourseModel&) = default;
};

} // namespace kestrune
