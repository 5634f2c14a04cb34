#pragma once

#include "MorseApp/Kit/TapeView.h"

#include <QSizeF>

namespace kestrune {

// What an accent check shows.
struct AccentCheckModel {
    double size = 0;

    friend bool operator==(const AccentCheckModel&, const AccentCheckModel&) = default;
};

// A small done mark: a white check on an accent-coloured disc `size` points across. Announced
// as "Done". Main thread only.
class AccentCheck final : public TapeView<AccentCheck, AccentCheckModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Fixed, QSizePolicy::Fixed};
    // The check's three points and its stroke, as fractions of the disc's diameter.
    static constexpr double checkStartX = 0.29, checkStartY = 0.52;
    static constexpr double checkCornerX = 0.44, checkCornerY = 0.67;
    static constexpr double checkEndX = 0.72, checkEndY = 0.35;
    static constexpr double checkStroke = 0.095; // a semibold stroke

    using TapeView::TapeView;

    QSize sizeHint() const override;

    // The disc drawn centred in `size`.
    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model&) { return QStringLiteral("Done"); }
};

} // namespace kestrune
