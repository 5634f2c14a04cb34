/*
 * Checks a calendar day stored as the number of days since 1970-01-01. The tests convert between
 * that ordinal, the year, month and day fields, the yyyy-mm-dd text and JSON, and compare the
 * results with a fixed table and a calendar walked day by day. Further tests reach the ends of the
 * 64-bit range, where results must saturate. The last ones turn instants into local dates by
 * switching the TZ variable, which belongs to the whole process and is therefore restored after
 * each test.
 */
#include "MorseCore/Day.h"

#include "Support/LearnPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace kestrune;

namespace {

// One date in all its forms. The table's calendar is Gregorian throughout: year 0 exists and is a
// leap year, since 0000-01-01 and 0001-01-01 lie 366 days apart, and 1582-10-04 and 1582-10-15 are
// a full 11 days apart.
struct KnownDay {
    const char* text;
    std::int64_t ordinal;
    std::int64_t year;
    int month;
    int day;
};

// Ordinals from an independent date library.
const KnownDay knownDays[] = {
    {"1970-01-01", 0, 1970, 1, 1},        {"1969-12-31", -1, 1969, 12, 31},
    {"2000-03-01", 11017, 2000, 3, 1},    {"0000-01-01", -719528, 0, 1, 1},
    {"0001-01-01", -719162, 1, 1, 1},     {"2024-02-29", 19782, 2024, 2, 29},
    {"2000-02-29", 11016, 2000, 2, 29},   {"1600-02-29", -135081, 1600, 2, 29},
    {"1582-10-04", -141438, 1582, 10, 4}, {"1582-10-15", -141427, 1582, 10, 15},
    {"2026-03-07", 20519, 2026, 3, 7},    {"9999-12-31", 2932896, 9999, 12, 31},
};

TEST(Day, KnownDatesReadAndPrintBack) {
    for (const KnownDay& known : knownDays) {
        SCOPED_TRACE(known.text);
        const auto parsed = Day::fromString(QString::fromLatin1(known.text));
        ASSERT_TRUE(parsed.has_value());
        // The ordinal is compared with the table before the conversions back, because two wrong
        // conversions that cancel out would still pass a round trip.
        EXPECT_EQ(parsed->ordinal, known.ordinal);
        EXPECT_EQ(Day::fromDate(known.year, known.month, known.day), *parsed);
        EXPECT_EQ(parsed->year(), known.year);
        EXPECT_EQ(parsed->month(), known.month);
        EXPECT_EQ(parsed->dayOfMonth(), known.day);
        EXPECT_EQ(parsed->description(), QString::fromLatin1(known.text));
    }
}

// Walks the calendar one day at a time with plain month lengths, as a second opinion on every
// date of the years 0 to 2400.
TEST(Day, EveryDayFollowsThePreviousOne) {
    // The Gregorian rule: 1900 is not a leap year, while 2000 and year 0 are, as both divide by
    // 400.
    auto leap = [](std::int64_t year) {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    };
    auto length = [&](std::int64_t year, int month) {
        constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return month == 2 && leap(year) ? 29 : lengths[month - 1];
    };
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    // Starts at the ordinal of 0000-01-01 from the table; the ordinal and the fields then advance
    // together, one day for each pass. The years 0 to 2400 make six cycles of 146097 days plus a
    // leap year, 876948 days in all.
    for (std::int64_t ordinal = -719528; year <= 2400; ++ordinal) {
        const Day walked{ordinal};
        if (Day::fromDate(year, month, day) != walked || walked.year() != year ||
            walked.month() != month || walked.dayOfMonth() != day) {
            // FAIL leaves the test, so the first wrong date is reported alone and not followed by
            // all the later ones.
            FAIL() << "ordinal " << ordinal << " against " << year << '-' << month << '-' << day;
        }
        if (++day > length(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

TEST(Day, RejectsTextsThatAreNotDays) {
    // A text must have four, two and two ASCII digits joined by hyphens and name a real date, with
    // nothing before or after. The full-width and Arabic digits are there because QChar::isDigit
    // would accept them.
    const char16_t* const texts[] = {
        u"2023-02-29",     u"1900-02-29",  u"2024-13-01",  u"2024-00-10", u"2024-04-31",
        u"2024-01-00",     u"2024-01-32",  u"2024-1-05",   u"24-01-05",   u"2024-01-05-",
        u"-2024-01-05",    u"2024/01/05",  u"+2024-01-05", u"2024-01-5",  u"20240-01-05",
        u"2024--01-05",    u"2024-01-05 ", u" 2024-01-05", u"",           u"--",
        u"２０２４-01-05", u"2024-٠١-05",  u"2024-01-0a",  u"2024-01",    u"2024-01-05\n",
    };
    for (const char16_t* text : texts) {
        const QString string = QString::fromUtf16(text);
        SCOPED_TRACE(string.toStdString());
        EXPECT_FALSE(Day::fromString(string).has_value());
    }
}

TEST(Day, AddsDaysAcrossMonthsAndYears) {
    const Day march = *Day::fromString(u"2024-03-01");
    EXPECT_EQ(march.adding(-1).description(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(march.adding(0), march);
    // March to December have 365 - 31 - 28 = 306 days, and February is already past, so the leap
    // day does not change the sum.
    EXPECT_EQ(march.adding(306).description(), QStringLiteral("2025-01-01"));
    EXPECT_EQ(Day{0}.adding(-1).description(), QStringLiteral("1969-12-31"));
    EXPECT_EQ(march.adding(-5).adding(5), march);
}

// Unlike fromString, fromDate accepts fields out of range and carries them over: month 13 is
// January of the next year, 30 February 2024 is one day past the 29th, and day 0 is the day before
// the first.
TEST(Day, FieldsOutOfRangeCarryOver) {
    EXPECT_EQ(Day::fromDate(2024, 13, 1).description(), QStringLiteral("2025-01-01"));
    EXPECT_EQ(Day::fromDate(2024, 2, 30).description(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(Day::fromDate(2024, 3, 0).description(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(Day::fromDate(-1, 12, 31).adding(1), Day::fromDate(0, 1, 1));
    EXPECT_EQ(Day::fromDate(-1, 12, 31).description(), QStringLiteral("-001-12-31"));
    // Longer years are printed in full. Such a text does not read back, since fromString insists
    // on a four-digit year.
    EXPECT_EQ(Day::fromDate(12345, 6, 7).description(), QStringLiteral("12345-06-07"));
}

TEST(Day, ExtremeValuesSaturateInsteadOfOverflowing) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(Day{most}.adding(1), Day{most});
    EXPECT_EQ(Day{least}.adding(-1), Day{least});
    // The largest value plus the smallest is exactly -1, which fits. Clamping may happen only when
    // the true sum is out of range, not whenever an operand is extreme.
    EXPECT_EQ(Day{most}.adding(least).ordinal, -1);
    EXPECT_EQ(Day::fromDate(most, most, most), Day{most});
    EXPECT_EQ(Day::fromDate(least, least, least), Day{least});

    // The calendar fields of the outermost days still come out in range.
    for (const Day day : {Day{most}, Day{least}}) {
        EXPECT_GE(day.month(), 1);
        EXPECT_LE(day.month(), 12);
        EXPECT_GE(day.dayOfMonth(), 1);
        EXPECT_LE(day.dayOfMonth(), 31);
        // The way through the fields must lead back to the same day, so the fields are the real
        // date and not just values forced into range.
        EXPECT_EQ(Day::fromDate(day.year(), day.month(), day.dayOfMonth()), day);
    }
}

TEST(Day, OrdersByDateAndHashesByValue) {
    std::vector<Day> days{*Day::fromString(u"2024-03-01"), *Day::fromString(u"1969-12-31"),
                          *Day::fromString(u"2024-02-29"), *Day::fromString(u"0000-01-01")};
    std::sort(days.begin(), days.end());
    QStringList texts;
    for (const Day& day : days) {
        texts.append(day.description());
    }
    EXPECT_EQ(texts, (QStringList{"0000-01-01", "1969-12-31", "2024-02-29", "2024-03-01"}));

    // The same day reached from text and from fields. Equal days must have equal hashes for both
    // std::hash and qHash, or hashed containers would keep duplicates; the set below therefore
    // ends up with 2 entries.
    const Day first = *Day::fromString(u"2024-02-29");
    const Day second = Day::fromDate(2024, 2, 29);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first < second);
    EXPECT_LT(first, first.adding(1));
    EXPECT_EQ(std::hash<Day>{}(first), std::hash<Day>{}(second));
    EXPECT_EQ(qHash(first), qHash(second));
    const std::unordered_set<Day> set{first, second, first.adding(1)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Day, JsonIsTheTextForm) {
    EXPECT_EQ(Day::fromDate(2026, 3, 7).toJson(), nlohmann::json("2026-03-07"));

    const nlohmann::json good = "1969-12-31";
    const auto read = Day::fromJson(JsonReader(good, "days.0"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->ordinal, -1);

    // Well formed, but not a real date. fromDate would carry it over to 1 March, whereas reading
    // must refuse it and report the path given to the reader.
    const nlohmann::json bad = "2024-02-30";
    const auto rejected = Day::fromJson(JsonReader(bad, "days.1"));
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().path, "days.1");
    EXPECT_EQ(rejected.error().message, "not a day of the form yyyy-mm-dd (four-digit year, "
                                        "two-digit month and day): 2024-02-30");

    // This number is the ordinal of 2024-02-29, yet numbers are not accepted as days. The error is
    // the one that string() gives for a value of the wrong type.
    const nlohmann::json number = 19782;
    const auto mismatch = Day::fromJson(JsonReader(number, "days.2"));
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error(), JsonReader(number, "days.2").string().error());
}

// Sets TZ for one test and puts the previous zone back afterwards. The zones are POSIX rules, so
// the tests do not depend on the zone database being installed.
class DayInZone : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_saved) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            // An absent TZ selects the system's default zone, which an empty one need not do, so
            // the variable is removed here and not set to an empty text.
            unsetenv("TZ");
        }
        tzset();
    }

    void useZone(const char* zone) {
        // Only the first call of a test saves the zone; a later one would save a zone the test
        // itself had set. The value is copied into a string because setenv may invalidate the
        // pointer from getenv.
        if (!m_touched) {
            const char* current = std::getenv("TZ");
            m_saved = current ? std::optional<std::string>(current) : std::nullopt;
            m_touched = true;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read the changed variable. POSIX does not require localtime_r to
        // notice it by itself.
        tzset();
    }

    // The milliseconds are added even to negative seconds: at(-1, 500) is half a second before the
    // epoch. Cutting that toward zero would land on 1970-01-01 and not on the day before.
    static std::chrono::system_clock::time_point at(std::int64_t seconds, int milliseconds = 0) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(seconds) +
                                                     std::chrono::milliseconds(milliseconds));
    }

private:
    // Needed beside m_saved, whose empty state can mean either that nothing was saved yet or that
    // TZ was not set.
    bool m_touched = false;
    std::optional<std::string> m_saved;
};

// POSIX offsets count westward, so CET-1 is one hour ahead of UTC. Summer time runs from the last
// Sunday in March, at the default hour of 2:00, to the last Sunday in October at 3:00.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// From the second Sunday in March to the first Sunday in November, both at the default hour of
// 2:00.
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";
// The angle brackets are needed because the zone's name contains a sign and digits.
constexpr const char* india = "<+0530>-5:30";

struct ZonedInstant {
    const char* zone;
    std::int64_t seconds; // since 1970-01-01 00:00 UTC
    int milliseconds;
    const char* day;
    const char* why;
};

TEST_F(DayInZone, TakesTheLocalDateOfAnInstant) {
    // The Berlin midnights around the clock changes are 1711922400 - 1711839600 = 82800 seconds
    // apart, 23 hours, and 1730070000 - 1729980000 = 90000 seconds, 25 hours. Adding one fixed
    // offset and dividing by 86400 would get dates near them wrong.
    const ZonedInstant cases[] = {
        {"UTC0", 0, 0, "1970-01-01", "the epoch"},
        {"UTC0", -1, 500, "1969-12-31", "half a second before the epoch"},
        {"UTC0", -5350363200, 0, "1800-06-15", "long before the epoch"},
        {berlin, 1710027000, 0, "2024-03-10", "00:30 in Berlin is still 23:30 in UTC"},
        {berlin, 1711839599, 0, "2024-03-30", "last second before midnight, winter time"},
        {berlin, 1711839600, 0, "2024-03-31", "midnight of the day the clocks go forward"},
        {berlin, 1711922399, 0, "2024-03-31", "23:59:59 summer time on the short day"},
        {berlin, 1711922400, 0, "2024-04-01", "midnight after the short day, one hour earlier"},
        {berlin, 1729979999, 0, "2024-10-26", "last second before the long day"},
        {berlin, 1729980000, 0, "2024-10-27", "midnight of the day the clocks go back"},
        {berlin, 1730069999, 0, "2024-10-27", "23:59:59 winter time on the long day"},
        {berlin, 1730070000, 0, "2024-10-28", "midnight after the long day"},
        {berlin, -1800, 0, "1970-01-01", "00:30 in Berlin, before the epoch in UTC"},
        {berlin, -299813400, 0, "1960-07-01", "summer before the epoch"},
        {newYork, 1704085199, 0, "2023-12-31", "west of UTC the date changes later"},
        {newYork, 1704085200, 0, "2024-01-01", "midnight in New York"},
        {newYork, -1800, 0, "1969-12-31", "the evening before the epoch"},
        {india, 1704133799, 0, "2024-01-01", "a half-hour zone just before midnight"},
        {india, 1704133800, 0, "2024-01-02", "a half-hour zone at midnight"},
    };
    for (const ZonedInstant& instant : cases) {
        SCOPED_TRACE(std::string(instant.zone) + ": " + instant.why);
        // The zone has to be in place before Day::of runs, as the date depends on the process's
        // local time. TearDown undoes all these switches at once.
        useZone(instant.zone);
        EXPECT_EQ(Day::of(at(instant.seconds, instant.milliseconds)).description(),
                  QString::fromLatin1(instant.day));
    }
}

} // namespace
