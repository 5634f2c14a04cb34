/*
 * Makes, reads and writes a saved Library item, doing its own calendar arithmetic for the date
 * text. Values enter through the constructor, which cleans the name, clamps the dates and refuses
 * an unusable timing; fromJson ends in that constructor, so an item read from a file obeys the
 * same rules as a new one. The fields stay public, so toJson applies the rules again on the way
 * out. Dates travel between QDateTime and text as milliseconds since 1970, and isoString splits
 * them with floorDivide so that instants before 1970 come out right.
 */
#include "MorseCore/LibraryItem.h"

#include "MorseCore/Graphemes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Division rounding toward negative infinity.
constexpr std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // The plain quotient truncates toward zero, so a negative value with a remainder comes out one
    // too high: -1 by 1000 gives 0 and is corrected to -1. The divisor must be positive, as it is
    // at each call here.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar with a year 0.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end and lets one formula
    // cover the month lengths. January and February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    // March is month 0 and February month 11; (153 * m + 2) / 5 is the number of days before month
    // m: 0 for March, 31 for April, 306 for January.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // That last date has era 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil, with the same eras and the same years starting in March; the two
// must change together.
constexpr Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years. The last
    // term matters only on day 146096, the leap day that closes an era: without it that day would
    // fall in year 400 instead of 399.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day -1 has dayOfYear 305, hence shiftedMonth 1527 / 153 = 9 and day 305 - 275 + 1 = 31:
    // December 31.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The date texts have four-digit years, so the held dates stay within them.
constexpr std::int64_t earliestMs = daysFromCivil(0, 1, 1) * secondsPerDay * 1000;
// The last millisecond of 9999-12-31; both limits are inclusive.
constexpr std::int64_t latestMs = daysFromCivil(10000, 1, 1) * secondsPerDay * 1000 - 1;

// Checked at compile time, so a slip in the day offset of either conversion stops the build.
static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).day == 31);

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the array; date() checks it before calling.
constexpr int daysInMonth(std::int64_t year, int month) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Zero-padded decimal digits, without the locale.
void appendDigits(std::string& out, std::int64_t value, int width) {
    // A value wider than `width` is written in full, not cut. Callers pass no negative value,
    // whose minus sign would end up behind the padding.
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

// A cursor over a date text; every read checks its bounds.
class DateScanner {
public:
    // Only a view is kept, so the text must outlive the scanner.
    explicit DateScanner(QStringView text)
        : m_text(text) {}

    bool atEnd() const { return m_position == m_text.size(); }

    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // On failure the digits already read stay consumed; date() gives up at once, so it needs
        // no way back. Four digits at most are asked for here, far from overflowing an int.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const auto digit = peekDigit();
            if (!digit) {
                return std::nullopt;
            }
            value = value * 10 + *digit;
            ++m_position;
        }
        return value;
    }

    std::optional<int> peekDigit() const {
        if (atEnd()) {
            return std::nullopt;
        }
        const char16_t unit = m_text[m_position].unicode();
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        return unit - u'0';
    }

    // Moves on only when the unit matches, so a caller can try alternatives one after another,
    // such as 'T' and then 't'.
    bool accept(char16_t unit) {
        if (atEnd() || m_text[m_position].unicode() != unit) {
            return false;
        }
        ++m_position;
        return true;
    }

    // Call only after peekDigit() has found a digit, as this step does not look at the end itself.
    void skipDigit() { ++m_position; }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

// How the fraction digits beyond the millisecond compare with half a millisecond.
enum class Remainder { below, half, above };

// Clamps instead of failing. heldDate relies on that, while date() refuses an instant out of range
// before it gets here.
QDateTime fromMs(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(std::clamp(ms, earliestMs, latestMs), Qt::UTC);
}

// A raw value of one of the item's enumerations, looked up among all its cases.
template <typename Enum, std::size_t N>
std::optional<Enum> caseOf(QStringView raw, const std::array<Enum, N>& cases) {
    // The lookup goes through rawValue, so reading and writing share one set of texts. An
    // enumerator left out of `cases` would be written but never read back.
    for (const Enum value : cases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

// These texts are stored in item files: after a change to one, files holding the old text would
// read as having no usable value and take the fallback in fromJson.
QString rawValue(LibraryKind kind) {
    switch (kind) {
    case LibraryKind::message:
        return QStringLiteral("message");
    case LibraryKind::transcript:
        return QStringLiteral("transcript");
    }
    return {};
}

QString rawValue(LibrarySource source) {
    switch (source) {
    case LibrarySource::keyed:
        return QStringLiteral("keyed");
    case LibrarySource::typed:
        return QStringLiteral("typed");
    case LibrarySource::mixed:
        return QStringLiteral("mixed");
    case LibrarySource::welcome:
        return QStringLiteral("welcome");
    case LibrarySource::microphone:
        return QStringLiteral("microphone");
    case LibrarySource::thisMac:
        return QStringLiteral("thisMac");
    case LibrarySource::file:
        return QStringLiteral("file");
    case LibrarySource::pasted:
        return QStringLiteral("pasted");
    }
    return {};
}

std::optional<LibraryKind> libraryKind(QStringView raw) {
    return caseOf(raw, allLibraryKinds);
}

std::optional<LibrarySource> librarySource(QStringView raw) {
    return caseOf(raw, allLibrarySources);
}

bool isRetired(LibrarySource source) {
    return std::ranges::find(retiredLibrarySources, source) != retiredLibrarySources.end();
}

LibraryItem::LibraryItem(QUuid id, LibraryKind kind, LibrarySource source,
                         std::optional<QString> name, QString text, QDateTime created,
                         std::optional<QDateTime> modified, SessionTape tape,
                         std::optional<MorseTiming> timing)
    : id(id)
    , kind(kind)
    , source(source)
    , text(std::move(text))
    , created(heldDate(created))
    , modified(heldDate(modified ? *modified : created))
    , tape(std::move(tape)) {
    // The name waits for the body because its default is made from the text. That must be
    // `this->text`, as the parameter of the same name has been moved from.
    std::optional<QString> cleaned = name ? cleanName(*name) : std::nullopt;
    this->name = cleaned ? *std::move(cleaned) : defaultName(this->text, kind);
    // An unusable timing is left out silently here; fromJson checks it beforehand so that it can
    // also report it.
    if (timing && isUsable(*timing)) {
        this->timing = timing;
    }
}

std::optional<QString> LibraryItem::cleanName(QStringView name) {
    // QChar::isSpace is exactly Unicode White_Space, all of which lies in the BMP.
    const QStringView trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The boundaries include both the start and the end of the text, so there is one more of them
    // than there are clusters. bounds[80] is thus the end of the 80th cluster, and cutting there
    // never splits a character built from several code units.
    const std::vector<qsizetype> bounds = graphemeBoundaries(trimmed);
    const auto clusters = static_cast<qsizetype>(bounds.size()) - 1;
    if (clusters <= nameLimit) {
        return trimmed.toString();
    }
    // The cut can leave a blank at the end; the first cluster is no blank, so something stays.
    return trimmed.first(bounds[static_cast<std::size_t>(nameLimit)]).trimmed().toString();
}

QString LibraryItem::defaultName(QStringView text, LibraryKind kind) {
    constexpr int wordCount = 4;
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    QString joined;
    int words = 0;
    bool inWord = false;
    // Goes cluster by cluster and joins the words with single spaces, whatever blanks stood
    // between them: "cq  de\nab cd ef" gives "cq de ab cd".
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView cluster = text.sliced(bounds[i], bounds[i + 1] - bounds[i]);
        if (isWhitespace(cluster)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            // The check comes at the start of a fifth word, so the fourth one is kept whole.
            if (words == wordCount) {
                break;
            }
            if (words > 0) {
                joined += u' ';
            }
            ++words;
            inWord = true;
        }
        joined += cluster;
    }
    // Four words can still exceed the name limit, so the result is cut like any other name. It is
    // none when no word was found.
    if (auto cleaned = cleanName(joined)) {
        return *std::move(cleaned);
    }
    return kind == LibraryKind::message ? QStringLiteral("Message") : QStringLiteral("Transcript");
}

QDateTime LibraryItem::heldDate(const QDateTime& date) {
    return fromMs(date.isValid() ? date.toMSecsSinceEpoch() : 0);
}

QString LibraryItem::isoString(const QDateTime& date) {
    const std::int64_t ms = heldDate(date).toMSecsSinceEpoch();
    // Flooring keeps the fraction and the time of day from going negative. For ms = -1, seconds is
    // -1, fraction 999, days -1 and ofDay 86399, which writes 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = floorDivide(ms, 1000);
    const std::int64_t fraction = ms - seconds * 1000;
    const std::int64_t days = floorDivide(seconds, secondsPerDay);
    const std::int64_t ofDay = seconds - days * secondsPerDay;
    const Civil civil = civilFromDays(days);

    std::string out;
    // The text is exactly 24 characters long, since heldDate keeps the year within four digits.
    out.reserve(24);
    appendDigits(out, civil.year, 4);
    out += '-';
    appendDigits(out, civil.month, 2);
    out += '-';
    appendDigits(out, civil.day, 2);
    out += 'T';
    appendDigits(out, ofDay / 3600, 2);
    out += ':';
    appendDigits(out, ofDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, ofDay % 60, 2);
    out += '.';
    appendDigits(out, fraction, 3);
    out += 'Z';
    return QString::fromLatin1(out);
}

std::optional<QDateTime> LibraryItem::date(QStringView iso) {
    DateScanner scan(iso);
    const auto year = scan.digits(4);
    if (!year || !scan.accept(u'-')) {
        return std::nullopt;
    }
    const auto month = scan.digits(2);
    if (!month || *month < 1 || *month > 12 || !scan.accept(u'-')) {
        return std::nullopt;
    }
    const auto day = scan.digits(2);
    // The day is checked against its own month and year, so February 29 passes only in a leap
    // year. The month has to be checked first.
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    if (!scan.accept(u'T') && !scan.accept(u't')) {
        return std::nullopt;
    }
    const auto hour = scan.digits(2);
    if (!hour || *hour > 23 || !scan.accept(u':')) {
        return std::nullopt;
    }
    const auto minute = scan.digits(2);
    if (!minute || *minute > 59 || !scan.accept(u':')) {
        return std::nullopt;
    }
    // 60 is a leap second; it is held as the first second of the next minute.
    const auto second = scan.digits(2);
    if (!second || *second > 60) {
        return std::nullopt;
    }

    // The first three fraction digits are whole milliseconds; the rest only round.
    int milliseconds = 0;
    Remainder remainder = Remainder::below;
    if (scan.accept(u'.')) {
        // A point must be followed by at least one digit.
        if (!scan.peekDigit()) {
            return std::nullopt;
        }
        int position = 0;
        bool anyAfterHalfDigit = false;
        std::optional<int> halfDigit;
        // Reads the fraction to its end however long it is, keeping only what rounding needs:
        // three digits, the fourth, and whether a later one is not zero.
        while (const auto digit = scan.peekDigit()) {
            if (position < 3) {
                milliseconds = milliseconds * 10 + *digit;
            } else if (position == 3) {
                halfDigit = *digit;
            } else if (*digit != 0) {
                anyAfterHalfDigit = true;
            }
            ++position;
            scan.skipDigit();
        }
        // Fewer than three digits are scaled up: ".5" reads as 5 and becomes 500.
        for (int pad = position; pad < 3; ++pad) {
            milliseconds *= 10;
        }
        // With 250 milliseconds read, ".25049" is below half, ".2505" exactly half and ".25051"
        // above.
        if (halfDigit && (*halfDigit > 5 || (*halfDigit == 5 && anyAfterHalfDigit))) {
            remainder = Remainder::above;
        } else if (halfDigit && *halfDigit == 5) {
            remainder = Remainder::half;
        }
    }

    int offsetSeconds = 0;
    if (!scan.accept(u'Z') && !scan.accept(u'z')) {
        int sign = 0;
        if (scan.accept(u'+')) {
            sign = 1;
        } else if (scan.accept(u'-')) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        const auto offsetHour = scan.digits(2);
        if (!offsetHour || *offsetHour > 23 || !scan.accept(u':')) {
            return std::nullopt;
        }
        const auto offsetMinute = scan.digits(2);
        if (!offsetMinute || *offsetMinute > 59) {
            return std::nullopt;
        }
        // The offset is how far local time is ahead of UTC, so it is subtracted below: 12:00+02:00
        // is 10:00 UTC.
        offsetSeconds = sign * (*offsetHour * 3600 + *offsetMinute * 60);
    }
    if (!scan.atEnd()) {
        return std::nullopt;
    }

    const std::int64_t seconds = daysFromCivil(*year, *month, *day) * secondsPerDay + *hour * 3600 +
                                 *minute * 60 + *second - offsetSeconds;
    // The fraction is added forwards even before 1970, so `ms` is the exact instant rounded down,
    // and leaving it alone moves a negative half away from zero. 23:59:59.9995 on 1969-12-31 lies
    // at -0.5 and stays at -1; with .9996 it goes up to 0.
    std::int64_t ms = seconds * 1000 + milliseconds;
    // Halves away from zero: up at or after 1970, down before it.
    if (remainder == Remainder::above || (remainder == Remainder::half && ms >= 0)) {
        ++ms;
    }
    // Tested after the offset and the rounding, as either can push a date over the edge:
    // 9999-12-31T23:59:59.9996Z rounds into the year 10000 and is refused.
    if (ms < earliestMs || ms > latestMs) {
        return std::nullopt;
    }
    return fromMs(ms);
}

bool LibraryItem::isUsable(const MorseTiming& timing) {
    // The isfinite test is needed for infinity, which would pass the comparison with 0.
    const auto usable = [](double speed) { return std::isfinite(speed) && speed > 0; };
    return usable(timing.wpm) && (!timing.effectiveWPM || usable(*timing.effectiveWPM));
}

std::expected<nlohmann::json, LibraryItem::FileError> LibraryItem::migrate(nlohmann::json object,
                                                                           std::int64_t version) {
    if (version != fileVersion) {
        return std::unexpected(FileError::makeUnknownVersion(version));
    }
    return object;
}

nlohmann::json LibraryItem::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["version"] = fileVersion;
    json["id"] = id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    json["kind"] = rawValue(kind).toStdString();
    json["source"] = rawValue(source).toStdString();
    // The fields are public, so the written name is cleaned again: a file never holds a name
    // that would read back differently.
    const std::optional<QString> cleaned = cleanName(name);
    json["name"] = (cleaned ? *cleaned : defaultName(text, kind)).toStdString();
    json["text"] = text.toStdString();
    json["created"] = isoString(created).toStdString();
    json["modified"] = isoString(modified).toStdString();
    json["tape"] = tape.toJson();
    // The timing may have been changed since construction, so it is checked again and left out
    // when unusable.
    if (timing && isUsable(*timing)) {
        json["timing"] = timing->toJson();
    }
    return json;
}

std::expected<LibraryItem, LibraryItem::ReadError> LibraryItem::fromJson(const JsonReader& json) {
    // The version comes first: a file of another version is refused before any field is read or
    // named as dropped.
    if (auto refused = checkFileVersion(json, fileVersion)) {
        return std::unexpected(std::move(*refused));
    }

    // A string member through `parse`; a value of another kind, or one that `parse` refuses, is
    // named and reads as absent.
    const auto readString = [&json](std::string_view key, auto parse) {
        using Value = typename std::invoke_result_t<decltype(parse), QStringView>::value_type;
        const std::optional<QString> stored = json.orDropped(json.optionalString(key));
        if (!stored) {
            return std::optional<Value>();
        }
        std::optional<Value> value = parse(*stored);
        if (!value) {
            json.noteDropped(json.pathOf(key));
        }
        return value;
    };
    const auto asText = [](QStringView text) { return std::optional<QString>(text.toString()); };

    const std::optional<QUuid> id = readString("id", plainUuid);
    const LibraryKind kind = readString("kind", libraryKind).value_or(LibraryKind::message);
    const LibrarySource source = readString("source", librarySource).value_or(LibrarySource::keyed);
    QString text = readString("text", asText).value_or(QString());
    // A blank name is no damage: it takes the default name without being named.
    const std::optional<QString> name = readString("name", asText);
    const std::optional<QDateTime> created = readString("created", date);
    const std::optional<QDateTime> modified = readString("modified", date);

    SessionTape tape;
    // A tape that cannot be read leaves the empty one in place, and the rest of the item survives.
    if (const auto stored = json.orDropped(json.optionalObject("tape"))) {
        if (auto read = SessionTape::fromJson(*stored)) {
            tape = *std::move(read);
        } else {
            json.noteDropped(json.pathOf("tape"));
        }
    }

    std::optional<MorseTiming> timing;
    // A missing timing is no damage, so presence is tested first. Whatever then fails, be it the
    // member's kind, its decoding or its speeds, is reported under the one path.
    if (json.has("timing")) {
        const auto stored = json.member("timing");
        const Decoded<MorseTiming> read =
            stored ? MorseTiming::fromJson(*stored) : std::unexpected(stored.error());
        if (read && isUsable(*read)) {
            timing = *read;
        } else {
            json.noteDropped(json.pathOf("timing"));
        }
    }

    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // An item without a usable id gets a new random one, different at each read. A missing date
    // takes the other one's value, and 1970 stands in only when both are missing.
    return LibraryItem(id ? *id : QUuid::createUuid(), kind, source, name, std::move(text),
                       created ? *created : (modified ? *modified : epoch),
                       modified ? *modified : (created ? *created : epoch), std::move(tape),
                       timing);
}

} // namespace kestrune
