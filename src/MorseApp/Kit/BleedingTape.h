#pragma once

#include "MorseApp/Kit/GlyphTape.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseApp/Kit/TapeView.h"

namespace kestrune {

// What a bleeding tape shows.
struct BleedingTapeModel {
    std::vector<GlyphFace> faces{};
    double unit = 0;
    double minSlot = 0;
    double gapUnits = 0;
    std::optional<QFont> letterFont{};
    double letterHeight = 0;
    bool printsLabels = false;
    double paperHeight = 0;
    std::set<int> faint{};
    std::map<int, QColor> letterColors{};
    double anchor = 0; // where the marks sit in the spare width, 0 to 1
    double inset = 0;  // least paper before the marks

    friend bool operator==(const BleedingTapeModel&, const BleedingTapeModel&) = default;
};

// A glyph tape whose paper runs across the whole width it is given, the marks placed along it
// by `anchor` (0 at the left after `inset`, 0.5 centred, 1 at the right). Marks wider than the
// view start at `inset` and run out on the right. Takes any width and a fixed height: the letter
// band and the paper. Announced as one element, the labels joined by blanks. Main thread only.
class BleedingTape final : public TapeView<BleedingTape, BleedingTapeModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Expanding, QSizePolicy::Fixed};

    using TapeView::TapeView;

    // The marks after the inset, by the tape's height; any width down to 0 will do.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The glyph tape the view shows when it is `width` wide.
    static GlyphTape::Model tape(const Model& model, double marksWidth, double width);
    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model& model);

private:
    friend TapeView;

    void relayout();
    void paintView(QPainter& painter) const;
    int tapeHeight() const;

    double m_marksWidth = TapePrint::layoutOf(model()).width;
};

} // namespace kestrune
