#pragma once

#include "MorseCore/PillModel.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// Where each part of the pill goes for a model, in the pill's points with y down: which notices
// show, the paper's width, the marks and labels on the paper (in the paper's own points) and the
// typed text. The view draws only this; tests read it.
struct PillLayout {
    static constexpr double width = 300;
    static constexpr double height = 40;
    static constexpr double cornerRadius = 20;
    static constexpr double pointsPerCm = 8;
    static constexpr double paperX = 10;
    static constexpr double paperY = 9;
    static constexpr double paperHeight = 22;
    static constexpr double paperWide = 236;  // without typed text
    static constexpr double paperShort = 100; // beside typed text
    static constexpr double markTop = 6;      // 3 high, its bottom 13 above the paper's bottom
    static constexpr double markHeight = 3;
    static constexpr double markCorner = 1.2;
    static constexpr double labelBottom = 12.5; // from the paper's bottom edge
    static constexpr int typedKept = 24;        // characters
    static constexpr double typedWidth = 120;   // points, its frame's width
    static constexpr QRectF noticeFrame{20, 12, 260, 16};
    static constexpr QRectF currentFrame{246, 11.5, 44, 17};

    struct Mark {
        QRectF frame;
        double cornerWidth = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct Label {
        int glyph = 0; // index into the model's glyphs
        QRectF frame;
        bool hidden = false;
        friend bool operator==(const Label&, const Label&) = default;
    };

    bool pausedShown = false;
    bool copiedShown = false;
    bool tapeShown = false;
    bool typedShown = false;
    double paperWidth = paperWide;
    std::vector<Mark> marks;
    std::vector<Label> labels;
    QString typed; // the last characters of the typed text
    QRectF typedFrame;

    QRectF paperFrame() const { return {paperX, paperY, paperWidth, paperHeight}; }

    // `labelSize` answers a label's size in points, rounded up.
    static PillLayout of(const PillModel& model,
                         const std::function<QSizeF(const QString&)>& labelSize);
};

// Where the pill goes on a screen: centred on the screen, its top at the top of the area free of
// panels, and kept inside the screen.
namespace PillPlacement {
inline constexpr int margin = 16; // around the capsule, for its shadow
// The capsule's rectangle on a screen with this frame and free area.
QRect capsule(const QRect& screen, const QRect& available);
// The panel's frame: the capsule grown by the margin.
QRect panel(const QRect& screen, const QRect& available);
} // namespace PillPlacement

// The pill of a text printed at 15 words per minute: the settings and the permission window
// show it.
PillModel printedPill(const QString& text);

} // namespace kestrune
