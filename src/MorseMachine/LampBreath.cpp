/*
 * Computes the lamp's cosine level and the moments at which it crosses equal shares of its swing,
 * by inverting that cosine. The period must not be zero and steps must be at least 1, as isValid()
 * requires.
 */
#include "MorseMachine/LampBreath.h"

#include <cmath>
#include <numbers>

namespace kestrune {

bool LampBreath::isValid() const {
    return std::isfinite(low) && std::isfinite(high) && std::isfinite(period) && low >= 0 &&
           low < high && high <= 1 && period >= 0.5 && period <= 60 && steps >= 1 && steps <= 60;
}

double LampBreath::levelAt(double t) const {
    return low + (high - low) * (0.5 - 0.5 * std::cos(t * 2 * std::numbers::pi / period));
}

double LampBreath::stepAfter(double t) const {
    const int n = steps;
    const double start = std::floor(t / period) * period;
    // The second cycle covers a time at which rounding leaves no later step in the first. With the
    // defaults, k = 3 gives acos(0), a quarter period, so 1.05 s.
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int k = 1; k <= 2 * n; ++k) {
            // The phase at which the rising (then falling) level has covered k shares.
            const double theta = k <= n
                                     ? std::acos(1 - 2.0 * k / n)
                                     : 2 * std::numbers::pi - std::acos(1 - 2.0 * (2 * n - k) / n);
            const double at = start + (cycle + theta / (2 * std::numbers::pi)) * period;
            if (at > t) {
                return at;
            }
        }
    }
    return t + period / (2 * n);
}

} // namespace kestrune
