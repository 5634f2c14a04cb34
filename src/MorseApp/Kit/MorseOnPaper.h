#pragma once

#include "MorseApp/Kit/TapePrint.h"
#include "MorseApp/Kit/TapeView.h"
#include "MorseCore/GlyphFace.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <vector>

namespace kestrune {

// What a tape with its letters below shows.
struct MorseOnPaperModel {
    std::vector<GlyphFace> faces{};
    double unit = 0;
    double minSlot = 0;
    double gapUnits = 0;
    double paperHeight = 0;
    QFont letterFont{};
    double letterHeight = 0;
    double gap = 0; // between the paper and the letters
    QColor letterColor{};

    friend bool operator==(const MorseOnPaperModel&, const MorseOnPaperModel&) = default;
};

// A paper strip across the whole width it is given with the faces' marks centred on it, and
// each face's letter printed below its marks. Takes any width and a fixed height: the paper,
// the gap and the letters. Announced as one element, the labels joined without separator. Main
// thread only.
class MorseOnPaper final : public TapeView<MorseOnPaper, MorseOnPaperModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Expanding, QSizePolicy::Fixed};
    static constexpr double markHeightRatio = 0.42;

    using TapeView::TapeView;

    // The marks' width by the paper, gap and letters; any width down to 0 will do.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model& model);

private:
    friend TapeView;

    void relayout();
    int viewHeight() const;

    double m_marksWidth = TapePrint::layoutOf(model()).width;
};

} // namespace kestrune
