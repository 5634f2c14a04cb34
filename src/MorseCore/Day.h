#pragma once

#include "MorseCore/JsonReader.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// A calendar day of the proleptic Gregorian calendar (year 0 exists, years before it are
// negative), counted from 1970-01-01. The unit of the review schedule and of every stored
// attempt. Plain value; any thread.
struct Day {
    // Days since 1970-01-01; earlier days are negative.
    std::int64_t ordinal = 0;

    // The fields are taken as they are, without a range check (month 13 is the next January);
    // fromString() is the checking path. Dates too far out for 64 bits saturate.
    static Day fromDate(std::int64_t year, std::int64_t month, std::int64_t day);

    // "yyyy-mm-dd" exactly: four, two and two ASCII digits naming a real date.
    static std::optional<Day> fromString(QStringView text);

    // The day on which the instant falls in the process's local time zone (TZ as of the last
    // tzset(), which the C library also runs on first use).
    static Day of(std::chrono::system_clock::time_point instant);

    // Saturates instead of overflowing.
    Day adding(std::int64_t days) const;

    std::int64_t year() const;
    int month() const;      // 1...12
    int dayOfMonth() const; // 1...31

    // "%04d-%02d-%02d", e.g. 2026-03-07.
    QString description() const;

    // The description as one JSON string.
    nlohmann::json toJson() const;
    // A string that fromString() accepts; another kind is a type mismatch.
    static Decoded<Day> fromJson(const JsonReader& json);

    friend bool operator==(const Day&, const Day&) = default;
    friend auto operator<=>(const Day&, const Day&) = default;
};

inline size_t qHash(const Day& day, size_t seed = 0) noexcept {
    return ::qHash(day.ordinal, seed);
}

} // namespace kestrune

template <>
struct std::hash<kestrune::Day> {
    std::size_t operator()(const kestrune::Day& day) const noexcept {
        return std::hash<std::int64_t>{}(day.ordinal);
    }
};
