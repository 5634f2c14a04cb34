/*
 * Checks how a library item is built, written to JSON and read back, including from damaged files.
 * The tests share one valid sample item: some compare its round trip, others swap a single stored
 * value through a helper and look at the item that results and at the paths the reader reported as
 * dropped. Reading goes from JSON through a reader with a collector into an expected value, so a
 * refusal and a fallback can be told apart. Separate tables pin name cleaning, default names, date
 * writing and parsing, and which timings are usable.
 */
#include "MorseCore/LibraryItem.h"
#include "Support/CorePrinters.h"
#include "Support/LibraryItemPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace kestrune;
using namespace Qt::StringLiterals;

namespace {

using nlohmann::json;

// Written in upper case without braces because toJson produces that form, and a later test
// compares the stored id with this same text.
const QUuid fixedId = QUuid::fromString(QStringLiteral("0F8D3A52-6B1C-4E7F-9A20-3C5D7E9F1B24"));

// Builds instants directly in UTC, so expected values do not depend on the time zone of the
// machine running the tests.
QDateTime at(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// 2024-03-09T17:05:42.250Z
constexpr std::int64_t marchMs = 1710003942250;

// The parts refer to each other by index and must stay consistent. Letter A covers two marks from
// mark 0, a short one of 0.06 and a long one of 0.18, and E covers one mark from mark 2. The word
// starts 0 and 2 are mark indices too, so removing a mark can invalidate a letter and a word
// start.
SessionTape sampleTape() {
    SessionTape tape;
    tape.marks = {{0, 0.06, false}, {0.12, 0.18, false}, {0.6, 0.06, true}};
    tape.letters = {{QStringLiteral("A"), 0, 2, false}, {QStringLiteral("E"), 2, 1, true}};
    tape.wordStarts = {0, 2};
    return tape;
}

// Fills each field with a valid value that differs from its fallback where one is fixed. The name
// differs from the one the text would give, and modified is 61 seconds after created, so a test
// can see which source a fallback used.
LibraryItem sampleItem() {
    return LibraryItem(fixedId, LibraryKind::message, LibrarySource::mixed,
                       QStringLiteral("Field day"), QStringLiteral("CQ CQ DE K"), at(marchMs),
                       at(marchMs + 61000), sampleTape(), MorseTiming(25, 18));
}

// Keeps the outcome of one read together with the paths of the pieces it gave up, in the order
// they were reported.
struct Read {
    std::expected<LibraryItem, LibraryItem::ReadError> item;
    std::vector<std::string> dropped;
};

// The collector is handed over by pointer and filled while fromJson runs, so its names are taken
// after the read has finished. The default empty path makes dropped names start at the field
// itself, such as "kind".
Read read(const json& stored, std::string path = {}) {
    DroppedPieces dropped;
    auto item = LibraryItem::fromJson(JsonReader(stored, std::move(path), &dropped));
    return {std::move(item), dropped.names()};
}

// A sound file of the sample item with `key` replaced (or removed, for a discarded value).
json fileWith(const std::string& key, const json& value) {
    // Starts from a fresh sample on each call, so one case cannot leak its damage into the next.
    json stored = sampleItem().toJson();
    if (value.is_discarded()) {
        stored.erase(key);
    } else {
        stored[key] = value;
    }
    return stored;
}

// Marks a key to be erased. It has to differ from JSON null, which is a value a file can hold and
// which the tables test separately.
const json absent = json(json::value_t::discarded);

// What every item that reads must hold, however damaged its file was.
void expectSound(const LibraryItem& item, const std::string& context) {
    // Cleaning a name that was already cleaned must change nothing. Otherwise the name would shift
    // each time the item was written and read.
    EXPECT_FALSE(item.name.isEmpty()) << context;
    EXPECT_EQ(LibraryItem::cleanName(item.name), item.name) << context;
    EXPECT_TRUE(item.created.isValid() && item.modified.isValid()) << context;
    EXPECT_EQ(item.created.timeSpec(), Qt::UTC) << context;
    if (item.timing) {
        EXPECT_TRUE(LibraryItem::isUsable(*item.timing)) << context;
    }
    // Whatever was read writes and reads back unchanged, naming nothing.
    const Read again = read(item.toJson());
    // ASSERT leaves this helper but not the test that called it. It is needed here because the
    // next line dereferences the result.
    ASSERT_TRUE(again.item) << context;
    EXPECT_EQ(*again.item, item) << context;
    EXPECT_TRUE(again.dropped.empty()) << context;
}

} // namespace

TEST(LibraryItem, RawValuesReadBackAndNothingElseReads) {
    // Both constants are pinned as literal numbers because files and the expected names in these
    // tests depend on them; changing either should be a deliberate step that fails here first.
    EXPECT_EQ(LibraryItem::fileVersion, 1);
    EXPECT_EQ(LibraryItem::nameLimit, 80);

    std::vector<QString> kinds;
    // Each raw value must map back to its own enumerator, and the collected list fixes both
    // spelling and order. A new enumerator therefore fails here until the list is extended.
    for (const LibraryKind kind : allLibraryKinds) {
        kinds.push_back(rawValue(kind));
        EXPECT_EQ(libraryKind(rawValue(kind)), kind);
    }
    EXPECT_EQ(kinds, (std::vector<QString>{"message", "transcript"}));

    std::vector<QString> sources;
    std::vector<QString> retired;
    for (const LibrarySource source : allLibrarySources) {
        sources.push_back(rawValue(source));
        EXPECT_EQ(librarySource(rawValue(source)), source);
        // A retired source still has a raw value that reads back, as the check just above shows,
        // so items stored with it keep their source.
        if (isRetired(source)) {
            retired.push_back(rawValue(source));
        }
    }
    EXPECT_EQ(sources, (std::vector<QString>{"keyed", "typed", "mixed", "welcome", "microphone",
                                             "thisMac", "file", "pasted"}));
    EXPECT_EQ(retired, (std::vector<QString>{"microphone", "thisMac", "file"}));

    // Matching is exact: different case, or a blank before or after the word, gives no value
    // instead of a near match.
    for (const char* raw : {"", "Message", "message ", "MESSAGE", "poem"}) {
        EXPECT_EQ(libraryKind(QString::fromUtf8(raw)), std::nullopt) << raw;
    }
    for (const char* raw : {"", "Keyed", "thismac", "radio", " pasted"}) {
        EXPECT_EQ(librarySource(QString::fromUtf8(raw)), std::nullopt) << raw;
    }
}

TEST(LibraryItem, CleanNameTrimsAndCutsAtEightyGraphemes) {
    const QString letters79(79, u'a');
    const QString accented = (u"e\u0301"_s).repeated(85);           // 85 clusters of two units
    const QString flags = (u"\U0001F1E9\U0001F1EA"_s).repeated(81); // one flag per cluster
    struct Case {
        QString name;
        std::optional<QString> expected;
    };
    // Trimming covers Unicode blanks such as U+3000 and line separators, but blanks inside the
    // name stay, as in "two  words". The row of 79 letters, a space and 20 more shows the order of
    // steps: the cut at 80 leaves a trailing space, which must then be trimmed to give 79. The
    // limit counts grapheme clusters, so 80 accented letters keep 160 UTF-16 units and no cluster
    // is split. A name that looks like a path passes through unchanged.
    const std::vector<Case> cases{
        {u"  hello  "_s, u"hello"_s},
        {u"   "_s, std::nullopt},
        {QString(), std::nullopt},
        {u"\u00A0\u2003\n\t\u3000"_s, std::nullopt},
        {u"\u2028 two  words \u00A0\r\n"_s, u"two  words"_s},
        {letters79 + u' ' + QString(20, u'b'), letters79},
        {QString(80, u'x'), QString(80, u'x')},
        {QString(81, u'x'), QString(80, u'x')},
        {accented, (u"e\u0301"_s).repeated(80)},
        {flags, (u"\U0001F1E9\U0001F1EA"_s).repeated(80)},
        {u"../../etc/passwd"_s, u"../../etc/passwd"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryItem::cleanName(c.name), c.expected) << c.name.toStdString();
    }
}

TEST(LibraryItem, DefaultNameTakesTheFirstFourWords) {
    struct Case {
        QString text;
        LibraryKind kind;
        QString expected;
    };
    // Unlike name cleaning, this splits on any run of blanks and joins the words with single
    // spaces. Text without words falls back on a name for the kind. The word limit and the name
    // limit both apply: 100 letters plus "tail" is two words, yet the result is cut to 80 letters.
    const std::vector<Case> cases{
        {u"   hello  wide   world  of    Morse   "_s, LibraryKind::message,
         u"hello wide world of"_s},
        {u"one\ntwo\u2028three\tfour five"_s, LibraryKind::transcript, u"one two three four"_s},
        {u"CQ DE"_s, LibraryKind::message, u"CQ DE"_s},
        {QString(), LibraryKind::message, u"Message"_s},
        {QString(), LibraryKind::transcript, u"Transcript"_s},
        {u" \n\u3000 "_s, LibraryKind::transcript, u"Transcript"_s},
        {QString(100, u'z') + u" tail"_s, LibraryKind::message, QString(80, u'z')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryItem::defaultName(c.text, c.kind), c.expected) << c.text.toStdString();
    }
}

TEST(LibraryItem, InitialiserCleansNamesHoldsDatesAndRefusesUnusableTimings) {
    const QString text = u"  hello   wide world  of Morse "_s;
    // A name of blanks counts as no name, so the text supplies one, and a missing modified date
    // takes the created date.
    const LibraryItem blank(fixedId, LibraryKind::message, LibrarySource::typed, u"   "_s, text,
                            at(5), std::nullopt, SessionTape(), std::nullopt);
    EXPECT_EQ(blank.name, u"hello wide world of"_s);
    EXPECT_EQ(blank.modified, at(5));
    EXPECT_EQ(blank.timing, std::nullopt);

    const LibraryItem unnamed(fixedId, LibraryKind::transcript, LibrarySource::pasted, std::nullopt,
                              QString(), at(5), at(9), SessionTape(), std::nullopt);
    EXPECT_EQ(unnamed.name, u"Transcript"_s);
    EXPECT_EQ(unnamed.modified, at(9));

    // A date given in another zone is held as the same instant in UTC; an invalid one as 1970.
    const QDateTime berlin(QDate(2024, 3, 9), QTime(18, 5, 42, 250), Qt::OffsetFromUTC, 3600);
    // The modified date passed here is present but invalid. That is a different case from passing
    // none: it becomes 1970 and does not copy the created date.
    const LibraryItem zoned(fixedId, LibraryKind::message, LibrarySource::keyed, u"x"_s, u"x"_s,
                            berlin, QDateTime(), SessionTape(), std::nullopt);
    EXPECT_EQ(zoned.created.timeSpec(), Qt::UTC);
    EXPECT_EQ(zoned.created.toMSecsSinceEpoch(), marchMs);
    EXPECT_EQ(zoned.modified, at(0));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        MorseTiming timing;
        bool kept;
    };
    // Both speeds must be finite and above zero, with no lower bound beyond that, so 0.5 is kept.
    // NaN needs its own rows because it compares false with everything, and a test written as
    // "refuse if at most zero" would let it through. One bad speed costs the whole timing.
    const std::vector<Case> cases{
        {MorseTiming(20), true},       {MorseTiming(20, 12), true},   {MorseTiming(0.5), true},
        {MorseTiming(0), false},       {MorseTiming(-20), false},     {MorseTiming(inf), false},
        {MorseTiming(nan), false},     {MorseTiming(20, 0), false},   {MorseTiming(20, -5), false},
        {MorseTiming(20, nan), false}, {MorseTiming(20, inf), false},
    };
    for (const Case& c : cases) {
        const LibraryItem item(fixedId, LibraryKind::message, LibrarySource::keyed, u"x"_s, u"x"_s,
                               at(0), std::nullopt, SessionTape(), c.timing);
        // The constructor and isUsable must agree, since toJson and the reader are held to the
        // same rule in other tests.
        EXPECT_EQ(item.timing.has_value(), c.kept) << c.timing.wpm;
        EXPECT_EQ(LibraryItem::isUsable(c.timing), c.kept) << c.timing.wpm;
    }
}

TEST(LibraryItem, DatesAreWrittenInUtcWithThreeFractionDigits) {
    struct Case {
        QDateTime date;
        const char* expected;
    };
    // Instants before 1970 must be split by rounding down, so -1 ms is 23:59:59.999 of the
    // previous day and not a negative fraction. In the last row, 12:35:42.250 at -16200 seconds,
    // or -04:30, is 17:05:42.250 in UTC.
    const std::vector<Case> cases{
        {at(0), "1970-01-01T00:00:00.000Z"},
        {at(marchMs), "2024-03-09T17:05:42.250Z"},
        {at(12346), "1970-01-01T00:00:12.346Z"},
        {at(-1), "1969-12-31T23:59:59.999Z"},
        {at(-1000), "1969-12-31T23:59:59.000Z"},
        {at(951782400000), "2000-02-29T00:00:00.000Z"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01T00:00:00.000Z"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
         "9999-12-31T23:59:59.999Z"},
        // Beyond what four-digit years can write: held at the nearest end.
        {QDateTime(QDate(12000, 6, 1), QTime(0, 0), Qt::UTC), "9999-12-31T23:59:59.999Z"},
        {QDateTime(QDate(-500, 6, 1), QTime(0, 0), Qt::UTC), "0000-01-01T00:00:00.000Z"},
        {QDateTime(), "1970-01-01T00:00:00.000Z"},
        {QDateTime(QDate(2024, 3, 9), QTime(12, 35, 42, 250), Qt::OffsetFromUTC, -16200),
         "2024-03-09T17:05:42.250Z"},
    };
    for (const Case& c : cases) {
        // The comparison below uses heldDate and not the input, because out-of-range and invalid
        // dates are changed before they are written. For those rows the original date could not
        // come back.
        const QString written = LibraryItem::isoString(c.date);
        EXPECT_EQ(written, QString::fromLatin1(c.expected));
        // Every written date reads back as the held instant.
        EXPECT_EQ(LibraryItem::date(written), LibraryItem::heldDate(c.date)) << c.expected;
    }
}

TEST(LibraryItem, DatesReadFromAnyInternetDateTimeRoundedToTheMillisecond) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // Rounding works on the signed distance from 1970, with halves going away from zero. So
    // 12.3455 s gives 12346, while 23:59:59.9995 on the last day of 1969 is -0.5 ms and gives -1,
    // not 0. Second 60 is accepted and lands on the next midnight, but 61 is refused. The year
    // range is checked after the offset and the rounding: 9999-12-31T23:59:59.9996Z would round
    // into year 10000 and is refused.
    const std::vector<Case> cases{
        {"2024-03-09T17:05:42.250Z", marchMs},
        {"2024-03-09T17:05:42.25Z", marchMs},
        {"2024-03-09t17:05:42.250z", marchMs},
        {"2024-03-09T18:05:42.250+01:00", marchMs},
        {"2024-03-09T12:35:42.250-04:30", marchMs},
        {"2024-01-02T03:04:05Z", 1704164645000},
        {"1970-01-01T00:00:12.3456Z", 12346},
        {"1970-01-01T00:00:12.3455Z", 12346},
        {"1970-01-01T00:00:12.34549999Z", 12345},
        {"1970-01-01T00:00:00.0005Z", 1},
        {"1969-12-31T23:59:59.9995Z", -1},
        {"1969-12-31T23:59:59.0005Z", -1000},
        {"1969-12-31T23:59:59.00049Z", -1000},
        {"1969-12-31T23:59:59.00051Z", -999},
        {"2016-12-31T23:59:60Z", 1483228800000},
        {"2000-02-29T00:00:00Z", 951782400000},
        {"1970-01-01T00:00:00.9999999999999999999999Z", 1000},
        // Not internet date-times.
        {"", std::nullopt},
        {"2024-01-02", std::nullopt},
        {"2024-01-02T03:04:05", std::nullopt},
        {"2024-01-02 03:04:05Z", std::nullopt},
        {"2024-01-02T03:04:05.Z", std::nullopt},
        {"2024-01-02T03:04:05+0100", std::nullopt},
        {"2024-01-02T03:04:05Z ", std::nullopt},
        {" 2024-01-02T03:04:05Z", std::nullopt},
        {"2024-1-02T03:04:05Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-04-31T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-00-01T00:00:00Z", std::nullopt},
        {"2024-01-00T00:00:00Z", std::nullopt},
        {"2024-01-02T24:00:00Z", std::nullopt},
        {"2024-01-02T03:60:00Z", std::nullopt},
        {"2024-01-02T03:04:61Z", std::nullopt},
        {"2024-01-02T03:04:05+24:00", std::nullopt},
        {"+2024-01-02T03:04:05Z", std::nullopt},
        {"12024-01-02T03:04:05Z", std::nullopt},
        {"yesterday", std::nullopt},
        // Outside the years that can be written back.
        {"9999-12-31T23:59:59-01:00", std::nullopt},
        {"9999-12-31T23:59:59.9996Z", std::nullopt},
        {"0000-01-01T00:00:00+00:01", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto date = LibraryItem::date(QString::fromUtf8(c.text));
        if (c.ms) {
            // Stops the test on a failed parse, because the checks after it dereference the date.
            ASSERT_TRUE(date) << c.text;
            EXPECT_EQ(date->toMSecsSinceEpoch(), *c.ms) << c.text;
            EXPECT_EQ(date->timeSpec(), Qt::UTC) << c.text;
        } else {
            EXPECT_EQ(date, std::nullopt) << c.text;
        }
    }
    // Digits of other scripts are not digits here.
    EXPECT_EQ(LibraryItem::date(u"\u0662\u0660\u0662\u0664-01-02T03:04:05Z"_s), std::nullopt);
}

TEST(LibraryItem, WrittenItemReadsBackEqualWithSortedKeys) {
    const LibraryItem item = sampleItem();
    const json written = item.toJson();
    std::vector<std::string> keys;
    // A nlohmann object iterates in key order by default, so this list shows sorted keys whatever
    // order toJson sets them in.
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"created", "id", "kind", "modified", "name", "source",
                                              "tape", "text", "timing", "version"}));
    EXPECT_EQ(written["version"], 1);
    EXPECT_EQ(written["id"], "0F8D3A52-6B1C-4E7F-9A20-3C5D7E9F1B24");
    EXPECT_EQ(written["kind"], "message");
    EXPECT_EQ(written["source"], "mixed");
    EXPECT_EQ(written["created"], "2024-03-09T17:05:42.250Z");
    // Created plus 61000 ms: 17:05:42.250 becomes 17:06:43.250.
    EXPECT_EQ(written["modified"], "2024-03-09T17:06:43.250Z");
    EXPECT_EQ(written["timing"], json::parse(R"({"effectiveWPM": 18.0, "wpm": 25.0})"));

    // Through the text of a pretty-printed file, as a store writes it.
    const Read back = read(json::parse(written.dump(2)));
    ASSERT_TRUE(back.item);
    EXPECT_EQ(*back.item, item);
    EXPECT_TRUE(back.dropped.empty());

    // Every kind and source, with and without a timing, an empty tape, and text of any script.
    for (const LibraryKind kind : allLibraryKinds) {
        for (const LibrarySource source : allLibrarySources) {
            // The two dates are one millisecond before 1970 and the last millisecond of year 9999,
            // so negative instants and the upper limit are covered too. The text holds quotes, a
            // newline and a backslash, which JSON must escape, and a character outside the basic
            // plane.
            const LibraryItem other(QUuid::createUuid(), kind, source, std::nullopt,
                                    u"\u00C9t\u00E9 \U0001F600 \"quoted\"\n\\ /"_s, at(-1),
                                    at(253402300799999), SessionTape(),
                                    source == LibrarySource::pasted
                                        ? std::nullopt
                                        : std::optional<MorseTiming>(MorseTiming(13.5)));
            const Read again = read(json::parse(other.toJson().dump(2)));
            ASSERT_TRUE(again.item) << rawValue(source).toStdString();
            EXPECT_EQ(*again.item, other);
            EXPECT_TRUE(again.dropped.empty());
        }
    }

    // Each difference of field counts for equality.
    LibraryItem changed = item;
    // Each change starts from a fresh copy, so one field alone differs. The timing differs just in
    // its effective speed, 25 against 18, and the modified date by a single millisecond.
    changed.tape.truncated = true;
    EXPECT_NE(changed, item);
    changed = item;
    changed.timing = MorseTiming(25);
    EXPECT_NE(changed, item);
    changed = item;
    changed.modified = at(marchMs + 61001);
    EXPECT_NE(changed, item);
}

TEST(LibraryItem, WritingOmitsAnAbsentTimingAndCleansTheName) {
    LibraryItem item = sampleItem();
    item.timing = std::nullopt;
    EXPECT_FALSE(item.toJson().contains("timing"));
    // Assigned past the initialiser: still never written as a value the next read would drop.
    item.timing = MorseTiming(0);
    // Assigning to a field skips the constructor's cleaning, so toJson has to apply it again. A
    // blank name is replaced by the default from the text, whose four words are "CQ CQ DE K".
    item.name = u"   "_s;
    const json written = item.toJson();
    EXPECT_FALSE(written.contains("timing"));
    EXPECT_EQ(written["name"], "CQ CQ DE K");
}

TEST(LibraryItem, VersionOtherThanOneIsRefusedAndBadVersionsFailToDecode) {
    struct Case {
        json version;
        std::optional<LibraryItem::ReadError> error; // none: reads
    };
    // These helpers wrap each kind of failure in ReadError, so a row compares with the whole error
    // and not just its alternative.
    const auto unknown = [](std::optional<std::int64_t> version) {
        return LibraryItem::ReadError(LibraryItem::FileError::makeUnknownVersion(version));
    };
    const auto decodeError = [](const char* message) {
        return LibraryItem::ReadError(DecodeError{"version", message});
    };
    // Three outcomes are kept apart. A missing or null version is unknown with no number, an
    // integer other than 1 is unknown and carries that number, and any other type is a decode
    // error naming what was found. A 1.0 falls in the last group although it equals 1, because the
    // JSON type decides.
    const std::vector<Case> cases{
        {1, std::nullopt},
        {absent, unknown(std::nullopt)},
        {nullptr, unknown(std::nullopt)},
        {2, unknown(2)},
        {0, unknown(0)},
        {-1, unknown(-1)},
        {9223372036854775807, unknown(9223372036854775807)},
        {"1", decodeError("Expected to decode Int but found a string instead.")},
        {true, decodeError("Expected to decode Int but found a Boolean instead.")},
        {1.0, decodeError("Expected to decode Int but found a number with a fraction or an "
                          "exponent instead.")},
        {1.5, decodeError("Expected to decode Int but found a number with a fraction or an "
                          "exponent instead.")},
        {json::array({1}), decodeError("Expected to decode Int but found an array instead.")},
    };
    for (const Case& c : cases) {
        const Read result = read(fileWith("version", c.version));
        if (c.error) {
            ASSERT_FALSE(result.item) << c.version.dump();
            EXPECT_EQ(result.item.error(), *c.error) << c.version.dump();
        } else {
            EXPECT_TRUE(result.item) << c.version.dump();
        }
        // A refused version is reported through the error alone. It must not also appear among the
        // dropped pieces, which describe items that did read.
        EXPECT_TRUE(result.dropped.empty());
    }
    // The same through the text of a file: "1e0" and "1.0" are not integers as written.
    for (const char* text : {R"({"version": 1e0})", R"({"version": 1.0})"}) {
        const Read result = read(json::parse(text));
        ASSERT_FALSE(result.item) << text;
        EXPECT_TRUE(std::holds_alternative<DecodeError>(result.item.error())) << text;
    }

    // A top level that is not an object gives a decode error, even for null; it is not treated as
    // a file with a missing version.
    for (const json& top : {json::array(), json("item"), json(1), json(nullptr)}) {
        const Read result = read(top);
        ASSERT_FALSE(result.item) << top.dump();
        EXPECT_TRUE(std::holds_alternative<DecodeError>(result.item.error())) << top.dump();
    }

    const json object = sampleItem().toJson();
    EXPECT_EQ(LibraryItem::migrate(object, 1), object);
    // The version argument decides, not the one stored in the object: the object still says 1 in
    // each of these calls.
    for (const std::int64_t version : {0, 2, -1}) {
        EXPECT_EQ(LibraryItem::migrate(object, version),
                  std::unexpected(LibraryItem::FileError::makeUnknownVersion(version)));
    }
}

TEST(LibraryItem, DamagedFieldsFallBackAndAreNamed) {
    const LibraryItem sample = sampleItem();
    struct Case {
        std::string key;
        json value;
        std::vector<std::string> dropped;
        std::function<void(const LibraryItem&)> check;
    };
    // Captured by copy in the checks below. It is the value created takes when its own is missing
    // or damaged, while a damaged modified takes created, marchMs.
    const QDateTime modified = sample.modified;
    // An absent key or a null falls back without being named, while a wrong type or an unusable
    // value falls back and names the key. Cleaning a name is not damage, so a blank or overlong
    // one is not reported. An id must be in the hyphenated form without braces, in either case. A
    // timing is kept or lost as a whole: a bad effective speed drops it under "timing", but a null
    // effective speed counts as not given.
    const std::vector<Case> cases{
        {"kind", "poem", {"kind"}, [](auto& i) { EXPECT_EQ(i.kind, LibraryKind::message); }},
        {"kind", 3, {"kind"}, [](auto& i) { EXPECT_EQ(i.kind, LibraryKind::message); }},
        {"kind", "transcript", {}, [](auto& i) { EXPECT_EQ(i.kind, LibraryKind::transcript); }},
        {"kind", nullptr, {}, [](auto& i) { EXPECT_EQ(i.kind, LibraryKind::message); }},
        {"source", "radio", {"source"}, [](auto& i) { EXPECT_EQ(i.source, LibrarySource::keyed); }},
        {"source", false, {"source"}, [](auto& i) { EXPECT_EQ(i.source, LibrarySource::keyed); }},
        {"source", absent, {}, [](auto& i) { EXPECT_EQ(i.source, LibrarySource::keyed); }},
        {"source", "thisMac", {}, [](auto& i) { EXPECT_EQ(i.source, LibrarySource::thisMac); }},
        {"name", nullptr, {}, [](auto& i) { EXPECT_EQ(i.name, u"CQ CQ DE K"_s); }},
        {"name", absent, {}, [](auto& i) { EXPECT_EQ(i.name, u"CQ CQ DE K"_s); }},
        {"name", 5, {"name"}, [](auto& i) { EXPECT_EQ(i.name, u"CQ CQ DE K"_s); }},
        {"name", " \n ", {}, [](auto& i) { EXPECT_EQ(i.name, u"CQ CQ DE K"_s); }},
        {"name",
         std::string(90, 'n') + " ",
         {},
         [](auto& i) { EXPECT_EQ(i.name, QString(80, u'n')); }},
        {"text",
         json::object(),
         {"text"},
         [](auto& i) {
             // The stored name is still good, so losing the text does not change it. The text
             // matters to the name just when the name itself has to be derived.
             EXPECT_EQ(i.text, QString());
             EXPECT_EQ(i.name, u"Field day"_s);
         }},
        {"id",
         "../../etc/passwd",
         {"id"},
         [](auto& i) {
             // The replacement must be a usable id, not the null one.
             EXPECT_NE(i.id, fixedId);
             EXPECT_FALSE(i.id.isNull());
         }},
        {"id",
         "{0F8D3A52-6B1C-4E7F-9A20-3C5D7E9F1B24}",
         {"id"},
         [](auto& i) { EXPECT_NE(i.id, fixedId); }},
        {"id",
         "0F8D3A52-6B1C-4E7F-9A20-3C5D7E9F1B2",
         {"id"},
         [](auto& i) { EXPECT_NE(i.id, fixedId); }},
        {"id",
         "0F8D3A52-6B1C-4E7F-9A20+3C5D7E9F1B24",
         {"id"},
         [](auto& i) { EXPECT_NE(i.id, fixedId); }},
        {"id", 42, {"id"}, [](auto& i) { EXPECT_NE(i.id, fixedId); }},
        {"id",
         "0f8d3a52-6b1c-4e7f-9a20-3c5d7e9f1b24",
         {},
         [](auto& i) { EXPECT_EQ(i.id, fixedId); }},
        {"created",
         absent,
         {},
         [=](auto& i) {
             EXPECT_EQ(i.created, modified);
             EXPECT_EQ(i.modified, modified);
         }},
        {"created", "yesterday", {"created"}, [=](auto& i) { EXPECT_EQ(i.created, modified); }},
        {"created", 1710003942, {"created"}, [=](auto& i) { EXPECT_EQ(i.created, modified); }},
        {"modified",
         "2024-02-30T00:00:00Z",
         {"modified"},
         [=](auto& i) { EXPECT_EQ(i.modified, at(marchMs)); }},
        {"tape", "marks", {"tape"}, [](auto& i) { EXPECT_EQ(i.tape, SessionTape()); }},
        {"tape", nullptr, {}, [](auto& i) { EXPECT_EQ(i.tape, SessionTape()); }},
        {"tape", json::object(), {}, [](auto& i) { EXPECT_EQ(i.tape, SessionTape()); }},
        {"timing",
         json::parse(R"({"wpm": 0})"),
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         json::parse(R"({"wpm": -20})"),
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         {{"wpm", std::numeric_limits<double>::infinity()}},
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         json::parse(R"({"wpm": 20, "effectiveWPM": -5})"),
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         json::parse(R"({"wpm": 20, "effectiveWPM": "slow"})"),
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         json::parse(R"({"effectiveWPM": 10})"),
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         {{"wpm", std::numeric_limits<double>::quiet_NaN()}},
         {"timing"},
         [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing", "fast", {"timing"}, [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing", nullptr, {}, [](auto& i) { EXPECT_EQ(i.timing, std::nullopt); }},
        {"timing",
         json::parse(R"({"wpm": 30, "effectiveWPM": null})"),
         {},
         [](auto& i) { EXPECT_EQ(i.timing, MorseTiming(30)); }},
    };
    for (const Case& c : cases) {
        // dump prints an infinite or NaN speed as null, so such rows look alike in a failure
        // message. The reader still receives the real number, because the value is passed in
        // memory and not as text.
        const std::string context = c.key + " = " + c.value.dump();
        const Read result = read(fileWith(c.key, c.value));
        ASSERT_TRUE(result.item) << context;
        EXPECT_EQ(result.dropped, c.dropped) << context;
        c.check(*result.item);
        // Runs for undamaged rows too, so a fallback that could not be written and read back again
        // would show up here.
        expectSound(*result.item, context);
    }
}

TEST(LibraryItem, DatesFallBackOnEachOtherThenOn1970) {
    json stored = sampleItem().toJson();
    stored.erase("created");
    stored.erase("modified");
    const Read neither = read(stored);
    ASSERT_TRUE(neither.item);
    // With neither date to lean on, both become the epoch. Missing keys are not damage, so nothing
    // is named.
    EXPECT_EQ(LibraryItem::isoString(neither.item->created), u"1970-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(neither.item->modified, at(0));
    EXPECT_TRUE(neither.dropped.empty());

    stored["created"] = "2024-01-02T03:04:05Z";
    const Read onlyCreated = read(stored);
    ASSERT_TRUE(onlyCreated.item);
    EXPECT_EQ(onlyCreated.item->modified, at(1704164645000));
    // Read without a fraction, written with three digits: the output form does not depend on how
    // the date was stored.
    EXPECT_EQ(onlyCreated.item->toJson()["created"], "2024-01-02T03:04:05.000Z");
}

TEST(LibraryItem, DamageAcrossTheFileIsNamedInFieldOrderUnderTheReadersPath) {
    // The damage is applied in a different order from the one expected below, so the result shows
    // that the names follow the order of reading and not that of the changes or of the keys.
    json stored = sampleItem().toJson();
    stored["timing"] = {{"wpm", 0}};
    stored["id"] = "not-an-id";
    stored["modified"] = "later";
    stored["kind"] = "poem";
    // One bad member costs its whole letter or mark, while the rest of the tape survives.
    stored["tape"]["letters"][1]["count"] = "many";
    stored["tape"]["marks"][2]["start"] = true;
    stored["text"] = nullptr;
    stored["comment"] = "kept by nobody";

    const Read result = read(stored, "items.3");
    ASSERT_TRUE(result.item);
    // Word start 1 was not touched, but its value is 2 and just marks 0 and 1 are left, so it is
    // dropped as well. The null text and the unknown "comment" key are not named. Numbers in the
    // paths are positions in the stored arrays.
    EXPECT_EQ(result.dropped,
              (std::vector<std::string>{"items.3.id", "items.3.kind", "items.3.modified",
                                        "items.3.tape.marks.2", "items.3.tape.letters.1",
                                        "items.3.tape.wordStarts.1", "items.3.timing"}));
    const LibraryItem& item = *result.item;
    EXPECT_EQ(item.kind, LibraryKind::message);
    EXPECT_EQ(item.source, LibrarySource::mixed);
    EXPECT_EQ(item.name, u"Field day"_s);
    EXPECT_EQ(item.text, QString());
    EXPECT_EQ(item.modified, item.created);
    EXPECT_EQ(item.tape.marks.size(), 2u);
    EXPECT_EQ(item.tape.letters, (std::vector<SessionTape::Letter>{{u"A"_s, 0, 2, false}}));
    EXPECT_EQ(item.timing, std::nullopt);
    EXPECT_FALSE(item.toJson().contains("comment"));
    expectSound(item, "damaged");

    // Without a collector the same fallbacks apply and nothing is named.
    const auto alone = LibraryItem::fromJson(JsonReader(stored));
    ASSERT_TRUE(alone);
    // The damaged id gets a new value on each read, so the two results can be compared only after
    // one id has been copied to the other.
    LibraryItem withSameId = *result.item;
    withSameId.id = alone->id;
    EXPECT_EQ(*alone, withSameId);
}

// Every top-level value replaced by values of every kind: the read never fails but for the
// version, every result is sound, and whatever is not absent and not usable is named.
TEST(LibraryItem, AnyValueOfAnyKindReadsSoundly) {
    const std::vector<json> values{
        nullptr,
        true,
        0,
        -1,
        1.5,
        1e308,
        -1e308,
        "",
        "x",
        "2024-01-02T03:04:05Z",
        json::array(),
        json::array({1, "a"}),
        json::object(),
        json::parse(R"({"wpm": 20})"),
        json::parse(R"({"marks": 3, "letters": {}, "wordStarts": "x", "truncated": 1})")};
    const json sample = sampleItem().toJson();
    for (const auto& [key, original] : sample.items()) {
        // Skipped because a bad version is meant to make the read fail, which its own test covers.
        if (key == "version") {
            continue;
        }
        for (const json& value : values) {
            const std::string context = key + " = " + value.dump();
            const Read result = read(fileWith(key, value));
            ASSERT_TRUE(result.item) << context;
            // The bound is reached by the last value when it is stored as the tape, where marks,
            // letters, wordStarts and truncated are all of the wrong type.
            EXPECT_LE(result.dropped.size(), 4u) << context;
            for (const std::string& name : result.dropped) {
                // A prefix is compared, not the whole name, since pieces of the tape are named
                // below it, as in "tape.marks". It also shows that damage to one field does not
                // cause another to be reported.
                EXPECT_EQ(name.rfind(key, 0), 0u) << context << ": " << name;
            }
            expectSound(*result.item, context);
        }
    }
}
