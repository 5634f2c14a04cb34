#pragma once

#include "MorseApp/Kit/TapePrint.h"
#include "MorseApp/Kit/TapeView.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/TapeLayout.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kestrune {

// What a glyph tape shows.
struct GlyphTapeModel {
    std::vector<GlyphFace> faces{};
    double unit = 0;
    double minSlot = 0;
    double gapUnits = 0;
    std::optional<QFont> letterFont{}; // none: no letter band
    double letterHeight = 0;           // the letter band's height
    bool printsLabels = false;         // small labels on the paper under the marks
    double paperHeight = 0;
    double leadingPaper = 0;
    double trailingPaper = 0;
    std::set<int> faint{};
    std::map<int, QColor> letterColors{}; // by character index; ink for the others

    friend bool operator==(const GlyphTapeModel&, const GlyphTapeModel&) = default;
};

// A paper strip with the faces' marks and, when given a letter font, a band of letters above
// it, one over each character. Its size is its own: the tape's length plus the paper before and
// after it, by the letter band plus the paper's height. Announced as one element, the labels
// joined by blanks. Main thread only.
class GlyphTape final : public TapeView<GlyphTape, GlyphTapeModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Fixed, QSizePolicy::Fixed};
    static constexpr double markHeightRatio = 0.42;

    using TapeView::TapeView;

    QSize sizeHint() const override;

    // The tape's own frame: its width and its height.
    static QSizeF frame(const Model& model, const TapeLayout& layout);
    // The tape drawn with its frame's top-left corner at the origin, or centred in `size` when
    // `size` is larger than the frame.
    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model& model);

private:
    friend TapeView;

    static void paint(QPainter& painter, QSizeF size, const Model& model, const TapeLayout& layout);
    void relayout();
    void paintView(QPainter& painter) const;

    TapeLayout m_layout = TapePrint::layoutOf(model());
};

} // namespace kestrune
