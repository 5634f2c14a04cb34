/*
 * Estimates the length of a dit by turning each press and each gap into one estimate and taking
 * the median, so a few stray values move the result little. Both forms of unit admit only presses
 * that match their target, then pass the output of samples to median. The form for several runs
 * pools the samples first, so longer letters weigh more.
 */
#include "MorseCore/Calibration.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace kestrune {

std::vector<double> Calibration::samples(const std::vector<TimedMark>& presses,
                                         const MorseCode& code) {
    const std::size_t count = std::min(presses.size(), code.size());
    std::vector<double> result;
    if (count == 0) {
        return result;
    }
    // One sample per press and one per gap between presses. The early return for zero matters, as
    // this unsigned subtraction would wrap.
    result.reserve(2 * count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const TimedMark& press = presses[i];
        // For dit-dah keyed at 0 to 0.1 s and 0.2 to 0.5 s, the samples are 0.1, 0.3 / 3 = 0.1,
        // and the gap 0.2 - 0.1 = 0.1.
        result.push_back(code[i] == MorseSymbol::dah ? press.duration / 3 : press.duration);
        if (i > 0) {
            result.push_back(press.start - presses[i - 1].end());
        }
    }
    return result;
}

namespace {

bool matchesTarget(const std::vector<TimedMark>& presses, const MorseCode& target) {
    return !target.empty() && presses.size() == target.size();
}

} // namespace

std::optional<double> Calibration::unit(const std::vector<TimedMark>& presses,
                                        const MorseCode& target) {
    if (!matchesTarget(presses, target)) {
        return std::nullopt;
    }
    return median(samples(presses, target));
}

std::optional<double> Calibration::unit(const std::vector<Run>& runs) {
    std::vector<double> all;
    for (const Run& run : runs) {
        if (matchesTarget(run.presses, run.target)) {
            const std::vector<double> more = samples(run.presses, run.target);
            all.insert(all.end(), more.begin(), more.end());
        }
    }
    return median(std::move(all));
}

std::optional<double> median(std::vector<double> values) {
    // A NaN would break the strict ordering the sort relies on.
    std::erase_if(values, [](double value) { return std::isnan(value); });
    if (values.empty()) {
        return std::nullopt;
    }
    std::ranges::sort(values);
    // For 1, 2, 4, 9 this is 2, so the result is the mean of 2 and 4, which is 3.
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return values[middle];
    }
    // The mean, without overflowing where two huge values meet.
    return std::midpoint(values[middle - 1], values[middle]);
}

} // namespace kestrune
