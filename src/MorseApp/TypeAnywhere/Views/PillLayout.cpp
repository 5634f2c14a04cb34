/*
 * Turns a pill model into rectangles, finds the capsule's place on a screen, and builds the model
 * of a fixed text. The layout first picks a single face, paused, copied or tape, and only the tape
 * goes on to marks, labels and typed text. Distances on the tape become points measured back from
 * the print head at the paper's right edge.
 */
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"

#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/TapeLog.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

PillLayout PillLayout::of(const PillModel& model,
                          const std::function<QSizeF(const QString&)>& labelSize) {
    PillLayout layout;
    // Paused wins over copied when both are set, and either one leaves the marks and labels empty.
    layout.pausedShown = model.paused;
    layout.copiedShown = !model.paused && model.copied;
    layout.tapeShown = !model.paused && !model.copied;
    if (!layout.tapeShown) {
        return layout;
    }
    layout.typedShown = model.typed.has_value();
    const double paper = layout.typedShown ? paperShort : paperWide;
    layout.paperWidth = paper;
    // With the wide paper and a feed of 10 cm, a mark from 9 to 9.5 cm runs from 236 - 8 = 228 to
    // 236 - 4 = 232.
    const auto x = [&](double cm) { return paper - (model.feed - cm) * pointsPerCm; };

    for (const PillModel::Mark& mark : model.marks) {
        const double left = std::max(x(mark.start), 0.0);
        const double right = std::min(x(mark.end), paper);
        if (left < right) {
            // A mark cut to a sliver by the paper's edge still shows one point wide, with its
            // corner limited to half of that.
            const double markWidth = std::max(right - left, 1.0);
            layout.marks.push_back(Mark{QRectF(left, markTop, markWidth, markHeight),
                                        std::min(markWidth / 2, markCorner)});
        }
    }

    for (int i = 0; i < static_cast<int>(model.glyphs.size()); ++i) {
        const PillGlyph& glyph = model.glyphs[static_cast<std::size_t>(i)];
        // Asked exactly once a glyph and in order: the view's callback counts its calls and
        // ignores the text.
        const QSizeF size = labelSize(glyph.text);
        // A label never sticks out past the print head.
        const double centre = std::min(x(glyph.cm), paper - size.width() / 2);
        const double left = centre - size.width() / 2;
        const QRectF frame(left, paperHeight - labelBottom, size.width(), size.height());
        // A label that runs off the left edge is kept but flagged, since the view pairs labels
        // with pictures by position.
        layout.labels.push_back(Label{i, frame, left < 0});
    }

    if (layout.typedShown) {
        layout.typed = model.typed->right(typedKept);
        // Beside the short paper, which ends at 110, the text spans 118 to 238, 8 points clear of
        // it and of the current code at 246.
        layout.typedFrame = QRectF(paper + 18, 12, typedWidth, 16);
    }
    return layout;
}

namespace PillPlacement {

QRect capsule(const QRect& screen, const QRect& available) {
    const double middle = screen.x() + screen.width() / 2.0;
    int left = static_cast<int>(std::round(middle - PillLayout::width / 2));
    int top = available.isValid() ? available.top() : screen.top();
    // A screen narrower than the pill keeps its left end on screen.
    left = std::max(std::min(left, screen.right() + 1 - static_cast<int>(PillLayout::width)),
                    screen.left());
    // QRect::bottom() is the last row inside, hence the + 1. The outer maximum comes last, so on a
    // screen too low for the pill its top edge wins.
    top = std::max(std::min(top, screen.bottom() + 1 - static_cast<int>(PillLayout::height)),
                   screen.top());
    return QRect(left, top, static_cast<int>(PillLayout::width),
                 static_cast<int>(PillLayout::height));
}

QRect panel(const QRect& screen, const QRect& available) {
    return capsule(screen, available).adjusted(-margin, -margin, margin, margin);
}

} // namespace PillPlacement

PillModel printedPill(const QString& text) {
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(15));
    TapeLog tape;
    tape.advance(0);
    constexpr double lead = 0.5;
    constexpr double epsilon = 0.000000001;
    PillModel model;
    for (const TimedGlyph& timed : timeline.glyphs) {
        std::optional<double> first;
        double last = 0;
        for (const TimedMark& mark : timeline.marks) {
            // A mark belongs to the glyph whose span holds its start. The small tolerance on both
            // bounds keeps a rounding error from giving a mark on the border to the wrong glyph.
            if (mark.start < timed.start - epsilon || mark.start >= timed.end - epsilon) {
                continue;
            }
            const double start = tape.markStart(mark.start + lead);
            const double end = tape.markEnd(mark.start + lead + mark.duration);
            model.marks.push_back(PillModel::Mark{start, end});
            if (!first) {
                first = start;
            }
            last = end;
        }
        // A glyph without marks has no centre on the paper, so it gets no label.
        if (!first) {
            continue;
        }
        const QString label = timed.glyph ? Course::label(*timed.glyph) : QStringLiteral("?");
        model.glyphs.push_back(PillGlyph{label, (*first + last) / 2});
    }
    tape.advance(timeline.duration + lead + 367.0 / 368.0);
    model.feed = tape.feed();
    return model;
}

} // namespace kestrune
