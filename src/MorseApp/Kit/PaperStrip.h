#pragma once

#include "MorseApp/Kit/TapeView.h"
#include "MorseCore/TapeLayout.h"

#include <QSizeF>
#include <QStringList>

#include <optional>
#include <set>

namespace kestrune {

// What a paper strip shows.
struct PaperStripModel {
    TapeLayout layout{};
    double unit = 0;
    std::optional<QStringList> labels{}; // by character index; a short list labels the first
    std::set<int> faint{};               // character indices drawn faint
    double leadingPaper = 0;             // paper before the first slot
    double markHeightRatio = 0;          // of the strip's height, for the marks

    friend bool operator==(const PaperStripModel&, const PaperStripModel&) = default;
};

// A strip of white paper, with a soft shadow and a hairline along both edges, carrying the ink
// marks of a laid-out tape and, when given labels, a small label under each character. Takes
// the frame it is given, and is not announced on its own. Main thread only.
class PaperStrip final : public TapeView<PaperStrip, PaperStripModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Expanding, QSizePolicy::Expanding};
    static constexpr double markHeightPerUnit = 1.15;
    static constexpr double minimumMarkHeight = 2;
    static constexpr double cornerRatio = 0.4; // of the mark height
    static constexpr double faintInk = 0.16;   // the ink's opacity for a faint character
    static constexpr double edgeLine = 0.5;
    static constexpr double labelledMarkCentre = 0.36; // of the height
    static constexpr double labelCentre = 0.74;        // of the height
    static constexpr double labelSizeRatio = 0.26;     // of the height
    static constexpr double minimumLabelSize = 7;
    static constexpr double labelOpacity = 0.55;
    static constexpr double faintLabelOpacity = 0.18;
    struct Shadow {
        double opacity;
        double blur;
        double offsetY;
    };
    static constexpr Shadow shadow{0.1, 1.5, 1};

    using TapeView::TapeView;

    // The strip drawn into (0, 0, size).
    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model&) { return {}; }
};

} // namespace kestrune
