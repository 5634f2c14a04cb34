/*
 * Gathers the camera adjustments that hold a value into a map, so an explicit zero is kept while
 * an unset field has no entry.
 */
#include "MorseCore/StillCamera.h"

namespace kestrune {

std::map<std::string, double> StillCamera::terms() const {
    std::map<std::string, double> set;
    const auto add = [&](const char* name, const std::optional<double>& value) {
        if (value) {
            set.emplace(name, *value);
        }
    };
    add("yaw", yaw);
    add("elev", elev);
    add("dist", dist);
    add("tx", tx);
    add("ty", ty);
    add("tz", tz);
    add("shift", shift);
    add("lift", lift);
    return set;
}

} // namespace kestrune
