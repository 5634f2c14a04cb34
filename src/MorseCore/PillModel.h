#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// A label printed on the pill's tape, centred at `cm` of paper.
struct PillGlyph {
    QString text;
    double cm = 0;

    friend bool operator==(const PillGlyph&, const PillGlyph&) = default;
};

// What the pill shows: the last stretch of the tape keyed into another application.
struct PillModel {
    // A printed mark, start to end in cm of paper.
    struct Mark {
        double start = 0;
        double end = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    std::vector<Mark> marks;       // oldest first
    std::vector<PillGlyph> glyphs; // oldest first
    double feed = 0;               // paper fed so far, the position under the print head
    QString current;               // the code being keyed; empty when none
    bool paused = false;           // a password field has focus: nothing is typed
    std::optional<QString> typed;  // text beside a shortened tape; the machine leaves it none
    bool copied = false;           // the copied notice shows

    friend bool operator==(const PillModel&, const PillModel&) = default;
};

} // namespace kestrune
