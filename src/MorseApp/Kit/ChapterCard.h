#pragma once

#include "MorseCore/GlyphFace.h"

#include <QString>

#include <utility>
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

// One chapter as a card: the course map's station, the home screen's suggestion.
struct ChapterCard {
    int number = 0;
    std::vector<GlyphFace> faces; // the chapter's new glyphs, in teaching order
    ChapterState state;

    friend bool operator==(const ChapterCard&, const ChapterCard&) = default;
};

// The practice that would open a chapter: the chapter and the characters still to practise.
struct FocusCard {
    int chapter = 0;
    std::vector<GlyphFace> faces;

    friend bool operator==(const FocusCard&, const FocusCard&) = default;
};

} // namespace kestrune
