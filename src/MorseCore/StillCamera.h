#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrune {

// Optional adjustments of the camera of a machine still, handed to the page as they are: the
// program gives the numbers no meaning of its own.
struct StillCamera {
    std::optional<double> yaw;
    std::optional<double> elev;
    std::optional<double> dist;
    std::optional<double> tx;
    std::optional<double> ty;
    std::optional<double> tz;
    std::optional<double> shift;
    std::optional<double> lift;

    // The adjustments that are set, by field name; empty when none is.
    std::map<std::string, double> terms() const;

    friend bool operator==(const StillCamera&, const StillCamera&) = default;
};

} // namespace kestrune
