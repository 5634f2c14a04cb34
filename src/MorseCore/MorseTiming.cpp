#include "MorseCore/MorseTiming.h"

#include <cmath>
#include <limits>

namespace kestrune {

bool MorseTiming::hasUsableSpeed() const {
    return std::isfinite(wpm) && wpm > 0;
}

double MorseTiming::unit() const {
    return hasUsableSpeed() ? 1.2 / wpm : std::numeric_limits<double>::infinity();
}

double MorseTiming::farnsworthUnit() const {
    if (!hasUsableSpeed()) {
        return std::numeric_limits<double>::infinity();
    }
    // An effective speed that is not a finite speed above zero has no gaps to stretch.
    if (effectiveWPM && std::isfinite(*effectiveWPM) && *effectiveWPM > 0 && *effectiveWPM < wpm) {
        const double s = *effectiveWPM;
        // The extra delay of a standard word, shared out over its 19 spacing units.
        return (60 * wpm - 37.2 * s) / (s * wpm) / 19;
    }
    return unit();
}

nlohmann::json MorseTiming::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["wpm"] = wpm;
    if (effectiveWPM) {
        json["effectiveWPM"] = *effectiveWPM;
    }
    return json;
}

Decoded<MorseTiming> MorseTiming::fromJson(const JsonReader& json) {
    auto wpm = json.number("wpm");
    if (!wpm) {
        return std::unexpected(wpm.error());
    }
    auto effective = json.optionalNumber("effectiveWPM");
    if (!effective) {
        return std::unexpected(effective.error());
    }
    return MorseTiming(*wpm, *effective);
}

} // namespace kestrune
