#pragma once

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace kestrune {

// A small done mark: a white check on an accent-coloured disc `size` points across. Announced
// as "Done". Main thread only.
class AccentCheck final : public QWidget {
    Q_OBJECT

public:
    struct Model {
        double size = 0;

        friend bool operator==(const Model&, const Model&) = default;
    };

    // The check's three points and its stroke, as fractions of the disc's diameter.
    static constexpr double checkStartX = 0.29, checkStartY = 0.52;
    static constexpr double checkCornerX = 0.44, checkCornerY = 0.67;
    static constexpr double checkEndX = 0.72, checkEndY = 0.35;
    static constexpr double checkStroke = 0.095; // a semibold stroke

    explicit AccentCheck(QWidget* parent = nullptr);
    explicit AccentCheck(Model model, QWidget* parent = nullptr);

    // Redraws, and tells the layout of a new size, only when the model differs.
    void setModel(Model model);
    const Model& model() const { return m_model; }

    QSize sizeHint() const override;

    // The disc drawn centred in `size`.
    static void paint(QPainter& painter, QSizeF size, const Model& model);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model m_model;
};

} // namespace kestrune
