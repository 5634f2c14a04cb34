#pragma once

#include "MorseApp/GlyphTape.h"

#include <QWidget>

class QPainter;

namespace kestrune {

// A glyph tape whose paper runs across the whole width it is given, the marks placed along it
// by `anchor` (0 at the left after `inset`, 0.5 centred, 1 at the right). Marks wider than the
// view start at `inset` and run out on the right. Takes any width and a fixed height: the letter
// band and the paper. Announced as one element, the labels joined by blanks. Main thread only.
class BleedingTape final : public QWidget {
    Q_OBJECT

public:
    struct Model {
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

        friend bool operator==(const Model&, const Model&) = default;
    };

    explicit BleedingTape(QWidget* parent = nullptr);
    explicit BleedingTape(Model model, QWidget* parent = nullptr);

    // Redraws, and tells the layout of a new size, only when the model differs.
    void setModel(Model model);
    const Model& model() const { return m_model; }

    // The marks after the inset, by the tape's height; any width down to 0 will do.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The glyph tape the view shows when it is `width` wide.
    static GlyphTape::Model tape(const Model& model, double marksWidth, double width);
    static void paint(QPainter& painter, QSizeF size, const Model& model);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double marksWidth(const Model& model);
    int tapeHeight() const;

    Model m_model;
    double m_marksWidth = 0;
};

} // namespace kestrune
