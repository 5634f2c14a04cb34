#pragma once

#include "MorseCore/GlyphFace.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QWidget>

#include <vector>

class QPainter;

namespace kestrune {

// A paper strip across the whole width it is given with the faces' marks centred on it, and
// each face's letter printed below its marks. Takes any width and a fixed height: the paper,
// the gap and the letters. Announced as one element, the labels joined without separator. Main
// thread only.
class MorseOnPaper final : public QWidget {
    Q_OBJECT

public:
    struct Model {
        std::vector<GlyphFace> faces{};
        double unit = 0;
        double minSlot = 0;
        double gapUnits = 0;
        double paperHeight = 0;
        QFont letterFont{};
        double letterHeight = 0;
        double gap = 0; // between the paper and the letters
        QColor letterColor{};

        friend bool operator==(const Model&, const Model&) = default;
    };

    static constexpr double markHeightRatio = 0.42;

    explicit MorseOnPaper(QWidget* parent = nullptr);
    explicit MorseOnPaper(Model model, QWidget* parent = nullptr);

    // Redraws, and tells the layout of a new size, only when the model differs.
    void setModel(Model model);
    const Model& model() const { return m_model; }

    // The marks' width by the paper, gap and letters; any width down to 0 will do.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static void paint(QPainter& painter, QSizeF size, const Model& model);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int viewHeight() const;

    Model m_model;
    double m_marksWidth = 0;
};

} // namespace kestrune
