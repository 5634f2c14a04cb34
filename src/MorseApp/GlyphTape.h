#pragma once

#include "MorseCore/GlyphFace.h"
#include "MorseCore/TapeLayout.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace kestrune {

// A paper strip with the faces' marks and, when given a letter font, a band of letters above
// it, one over each character. Its size is its own: the tape's length plus the paper before and
// after it, by the letter band plus the paper's height. Announced as one element, the labels
// joined by blanks. Main thread only.
class GlyphTape final : public QWidget {
    Q_OBJECT

public:
    struct Model {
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

        friend bool operator==(const Model&, const Model&) = default;
    };

    static constexpr double markHeightRatio = 0.42;

    explicit GlyphTape(QWidget* parent = nullptr);
    explicit GlyphTape(Model model, QWidget* parent = nullptr);

    // Redraws, and tells the layout of a new size, only when the model differs.
    void setModel(Model model);
    const Model& model() const { return m_model; }

    QSize sizeHint() const override;

    // The tape's own frame: its width and its height.
    static QSizeF frame(const Model& model, const TapeLayout& layout);
    // The tape drawn with its frame's top-left corner at the origin, or centred in `size` when
    // `size` is larger than the frame.
    static void paint(QPainter& painter, QSizeF size, const Model& model);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static TapeLayout layoutOf(const Model& model);
    static void paint(QPainter& painter, QSizeF size, const Model& model, const TapeLayout& layout);

    Model m_model;
    TapeLayout m_layout;
};

} // namespace kestrune
