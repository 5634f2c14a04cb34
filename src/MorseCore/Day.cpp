#include "MorseCore/Day.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

namespace kestrune {

namespace {

// Wide enough that no date made of 64-bit fields overflows on its way to an ordinal.
__extension__ using Wide = __int128;

std::int64_t saturated(Wide value) {
    constexpr Wide lowest = std::numeric_limits<std::int64_t>::min();
    constexpr Wide highest = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value < lowest ? lowest : value > highest ? highest : value);
}

constexpr Wide daysFromCivilZero = 719468; // 0000-03-01 to 1970-01-01
constexpr Wide daysPerEra = 146097;        // 400 Gregorian years

// Eras of 400 years starting on 1 March, so that the leap day ends the era year; every division
// truncates, and negative values are shifted first so that they round down.
Wide ordinalOf(Wide year, Wide month, Wide day) {
    const Wide y = month <= 2 ? year - 1 : year;
    const Wide era = (y >= 0 ? y : y - 399) / 400;
    const Wide yoe = y - 400 * era;
    const Wide mp = (month + 9) % 12;
    const Wide doy = (153 * mp + 2) / 5 + day - 1;
    const Wide doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    return daysPerEra * era + doe - daysFromCivilZero;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate civilOf(std::int64_t ordinal) {
    const Wide z = Wide(ordinal) + daysFromCivilZero;
    const Wide era = (z >= 0 ? z : z - (daysPerEra - 1)) / daysPerEra;
    const Wide doe = z - daysPerEra * era;
    const Wide yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const Wide doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const Wide mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const Wide year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    return {static_cast<std::int64_t>(year), month, day};
}

std::optional<int> digits(QStringView piece) {
    int value = 0;
    for (const QChar unit : piece) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (unit.unicode() - u'0');
    }
    return value;
}

} // namespace

Day Day::fromDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    return {saturated(ordinalOf(year, month, day))};
}

std::optional<Day> Day::fromString(QStringView text) {
    constexpr std::array<qsizetype, 3> widths{4, 2, 2};
    std::array<int, 3> fields{};
    qsizetype start = 0;
    for (std::size_t index = 0; index < widths.size(); ++index) {
        const qsizetype end = start + widths[index];
        if (end > text.size()) {
            return std::nullopt;
        }
        const bool last = index + 1 == widths.size();
        // Every piece between hyphens must have its exact width, and nothing may follow the day.
        if (last ? end != text.size() : (end == text.size() || text[end] != u'-')) {
            return std::nullopt;
        }
        const auto value = digits(text.sliced(start, widths[index]));
        if (!value) {
            return std::nullopt;
        }
        fields[index] = *value;
        start = end + 1;
    }
    const Day day = fromDate(fields[0], fields[1], fields[2]);
    const CivilDate back = civilOf(day.ordinal);
    if (back.year != fields[0] || back.month != fields[1] || back.day != fields[2]) {
        return std::nullopt;
    }
    return day;
}

Day Day::of(std::chrono::system_clock::time_point instant) {
    // Rounded down, so that an instant just before midnight stays on its day before 1970 too.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const auto time = static_cast<std::time_t>(seconds.time_since_epoch().count());
    std::tm local{};
    // Beyond the zone data the calendar gives no fields; 1970-01-01 stands in for them.
    if (localtime_r(&time, &local) == nullptr) {
        return fromDate(1970, 1, 1);
    }
    return fromDate(std::int64_t(local.tm_year) + 1900, std::int64_t(local.tm_mon) + 1,
                    local.tm_mday);
}

Day Day::adding(std::int64_t days) const {
    return {saturated(Wide(ordinal) + days)};
}

std::int64_t Day::year() const {
    return civilOf(ordinal).year;
}

int Day::month() const {
    return civilOf(ordinal).month;
}

int Day::dayOfMonth() const {
    return civilOf(ordinal).day;
}

QString Day::description() const {
    const CivilDate date = civilOf(ordinal);
    // Integer conversions never take the locale's digits or grouping.
    std::array<char, 48> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04lld-%02d-%02d",
                  static_cast<long long>(date.year), date.month, date.day);
    return QString::fromLatin1(buffer.data());
}

nlohmann::json Day::toJson() const {
    return description().toStdString();
}

Decoded<Day> Day::fromJson(const JsonReader& json) {
    const auto text = json.string();
    if (!text) {
        return std::unexpected(text.error());
    }
    if (auto day = fromString(*text)) {
        return *day;
    }
    return std::unexpected(json.error("not a day of the form yyyy-mm-dd (four-digit year, "
                                      "two-digit month and day): " +
                                      text->toStdString()));
}

} // namespace kestrune
