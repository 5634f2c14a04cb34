/*
 * Joins the shared finish identifiers with display names and swatch colours in one list, built on
 * first use, which the lookup by identifier searches.
 */
#include "MorseMachine/Finish.h"

#include "MorseCore/FinishIds.h"

#include <iterator>

namespace kestrune {

const std::vector<Finish>& Finish::all() {
    struct Look {
        const char* name;
        std::uint32_t swatch;
    };
    static constexpr Look looks[] = {
        {"Silver", 0xE3E5E8},       {"Space Black", 0x2C2D31}, {"Midnight", 0x26324A},
        {"Alpine Green", 0x3C5A49}, {"Sky", 0xA9C4DC},         {"Signal Red", 0xB0222B},
        {"Blush", 0xE6BCC3},
    };
    // Names and swatches are paired with identifiers by position, so both lists must keep the same
    // order; this catches only a difference in length.
    static_assert(std::size(looks) == finishIds.size());
    static const std::vector<Finish> finishes = [] {
        std::vector<Finish> made;
        for (std::size_t i = 0; i < finishIds.size(); ++i) {
            made.push_back({QString::fromUtf16(finishIds[i]), QString::fromUtf8(looks[i].name),
                            looks[i].swatch});
        }
        return made;
    }();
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
    // Takes the bytes from the top down: 0x3C5A49 gives red 60, green 90 and blue 73.
    return QColor::fromRgb((swatch >> 16) & 0xFF, (swatch >> 8) & 0xFF, swatch & 0xFF);
}

} // namespace kestrune
