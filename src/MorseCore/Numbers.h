#pragma once

#include <QString>

#include <string>

namespace kestrune {

// Locale-free numbers for everything that leaves the process: JSON, page commands, wording.
// The decimal separator is always "." and digits are never grouped, whatever LC_NUMERIC says.
namespace Numbers {

// The shortest text that reads back as the same double ("0.06", "2.58", "1e-07").
std::string shortest(double value);

// A fixed number of decimals, rounded half away from zero ("0.5" with 0 decimals gives "1").
std::string fixed(double value, int decimals);

// Rounded half away from zero to a whole number and written without grouping.
std::string whole(double value);

inline QString shortestText(double value) {
    return QString::fromStdString(shortest(value));
}
inline QString fixedText(double value, int decimals) {
    return QString::fromStdString(fixed(value, decimals));
}
inline QString wholeText(double value) {
    return QString::fromStdString(whole(value));
}

} // namespace Numbers

} // namespace kestrune
