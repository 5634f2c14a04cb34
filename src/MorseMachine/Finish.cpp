#include "MorseMachine/Finish.h"

namespace kestrune {

const std::vector<Finish>& Finish::all() {
    static const std::vector<Finish> finishes{
        {"silver", "Silver", 0xE3E5E8},     {"black", "Space Black", 0x2C2D31},
        {"midnight", "Midnight", 0x26324A}, {"alpine", "Alpine Green", 0x3C5A49},
        {"sky", "Sky", 0xA9C4DC},           {"red", "Signal Red", 0xB0222B},
        {"blush", "Blush", 0xE6BCC3},
    };
    return finishes;
}

std::optional<Finish> Finish::named(QStringView id) {
    for (const Finish& finish : all()) {
        if (finish.id == id) {
            return finish;
        }
    }
    return std::nullopt;
}

QColor Finish::color() const {
    return QColor::fromRgb((swatch >> 16) & 0xFF, (swatch >> 8) & 0xFF, swatch & 0xFF);
}

} // namespace kestrune
