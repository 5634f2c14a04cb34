/*
 * Pins down how an application settings record is turned into JSON and read back. Text goes
 * through AppSettings::read, or a JSON value built in the test goes straight to fromJson; both are
 * handed the same finish check. In the big table of files, a readable row expects the defaults,
 * either untouched or altered by one small change function, so a row shows just what its file
 * changed. The cases together draw the line between values that are repaired or ignored and values
 * that make a whole file unreadable. Numbers with no JSON form must fail the write instead.
 */
#include "MorseCore/AppSettings.h"

#include "Support/SettingsPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace kestrune;

namespace {

// NaN is unequal even to itself, so the cases that feed it in expect a plain number or no value in
// its place.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Decides which finish ids a read may keep. "graphite" passes and ends up in the record; "gold
// leaf" does not, and the record keeps the default "silver" without the read failing.
bool knownFinish(const QString& id) {
    return id == u"silver" || id == u"brass" || id == u"graphite";
}

// The conversion takes the string's own length, so truncated and empty texts reach the reader
// exactly as written. The finish check is the same one the other reads here use, so results differ
// by text alone.
std::expected<AppSettings, AppSettings::ReadError> readText(const std::string& text) {
    return AppSettings::read(QByteArray::fromStdString(text), &knownFinish);
}

// Each call starts from a fresh default record, so one case cannot leak into the next. Fields the
// change leaves alone stay at their defaults, which is also what a file that omits them is
// expected to read as.
AppSettings with(const std::function<void(AppSettings&)>& change) {
    AppSettings settings;
    change(settings);
    return settings;
}

} // namespace

// The speed is settled first, within 5 to 40, and the effective speed is then raised to at least 5
// and compared with the settled speed. It is kept when it lies one or more below: 12 with 3 gives
// 12 with 5, while 5 with 4 raises the 4 to 5 and drops it. The order matters for 60 with 50: 50
// is below 60, but not below the clamped 40, so no effective speed remains.
TEST(AppSettings, PlayableClampsTheSpeedAndKeepsOnlyAUsefulEffectiveSpeed) {
    struct Case {
        double wpm;
        std::optional<double> effective;
        double wantWPM;
        std::optional<double> wantEffective;
    };
    // A speed that is NaN or infinite becomes 15, not the nearest bound, and a usable effective
    // speed beside it survives: infinity with 8 gives 15 with 8. A non-finite effective speed is
    // dropped and leaves the speed alone.
    const Case cases[] = {
        {18, 8, 18, 8},
        {50, 30, 40, 30},
        {3, std::nullopt, 5, std::nullopt},
        {12, 3, 12, 5},
        {12, 11.5, 12, std::nullopt},
        {12, 11, 12, 11}, // exactly one below stays
        {5, 4, 5, std::nullopt},
        {40, 50, 40, std::nullopt},
        {notANumber, std::nullopt, 15, std::nullopt},
        {infinity, 8, 15, 8},
        {-infinity, 8, 15, 8},
        {0, std::nullopt, 5, std::nullopt},
        {-7, 2, 5, std::nullopt},
        {20, notANumber, 20, std::nullopt},
        {20, infinity, 20, std::nullopt},
        {20, -infinity, 20, std::nullopt},
        {60, 50, 40, std::nullopt},
    };
    for (const Case& c : cases) {
        const MorseTiming got = AppSettings::playable(MorseTiming(c.wpm, c.effective));
        // In the failure message -1 stands for "no effective speed"; no row uses -1 as a real
        // value.
        EXPECT_EQ(got, MorseTiming(c.wantWPM, c.wantEffective))
            << c.wpm << " with " << c.effective.value_or(-1);
    }
}

// The file is compared as exact text, so sorted keys, two-space indents, the fraction in 8.0 and
// the final line break are all part of the format. A new field or a changed default has to be
// added to the expected text here as well.
TEST(AppSettings, DefaultsRoundTripAndTheFileListsItsKeysSorted) {
    const AppSettings defaults;
    EXPECT_EQ(defaults.instrument.timing, MorseTiming(18, 8));
    EXPECT_EQ(defaults.instrument.keying, KeyingMode::makeStraight());
    EXPECT_EQ(defaults.sound, SoundSettings(600, 0.5, false));
    EXPECT_EQ(defaults.binding, (KeyBinding{49, 58, 61}));
    EXPECT_EQ(defaults.finish, u"silver");
    EXPECT_EQ(defaults.anywhere, (AnywhereSettings{false, 61, 58, 61, false, true}));
    EXPECT_EQ(defaults.transcribeDirection, TranscribeDirection::morseToText);

    const auto bytes = defaults.encode();
    // ASSERT leaves the test at this point on failure, because the lines below dereference the
    // result and that needs a value.
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string expected = R"({
  "anywhere": {
    "dahKey": 61,
    "ditKey": 58,
    "enabled": false,
    "showInMenuBar": true,
    "sound": false,
    "straightKey": 61
  },
  "binding": {
    "dahKey": 61,
    "ditKey": 58,
    "straightKey": 49
  },
  "finish": "silver",
  "instrument": {
    "keying": {
      "straight": {}
    },
    "timing": {
      "effectiveWPM": 8.0,
      "wpm": 18.0
    }
  },
  "sound": {
    "muted": false,
    "pitch": 600.0,
    "volume": 0.5
  },
  "transcribeDirection": "morseToText",
  "version": 1
}
)";
    EXPECT_EQ(bytes->toStdString(), expected);
    // Reads the bytes that encode has just produced, so writer and reader are checked against each
    // other and not only against the literal above.
    const auto back = AppSettings::read(*bytes, &knownFinish);
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(*back, defaults);
}

TEST(AppSettings, EveryFieldRoundTripsAndNoEffectiveSpeedWritesNoKey) {
    // Each field differs from its default. A field lost on the way out or skipped on the way in
    // would come back as the default and break the final comparison. The numbers also lie within
    // the playable and clamped ranges, and 25.5, 812.5 and 0.25 are exact in binary, so plain
    // equality holds.
    const AppSettings changed = with([](AppSettings& s) {
        s.instrument =
            InstrumentSettings(MorseTiming(25.5), KeyingMode::makePaddles(IambicMode::b));
        s.sound = SoundSettings(812.5, 0.25, true);
        s.binding = KeyBinding{36, 59, 62};
        s.finish = QStringLiteral("brass");
        s.anywhere = AnywhereSettings{true, 54, 55, 59, true, false};
        s.transcribeDirection = TranscribeDirection::textToMorse;
    });
    const auto json = changed.toJson();
    ASSERT_TRUE(json) << json.error();
    // An absent effective speed is left out, not written as null. The JSON here is const, so the
    // index operator cannot add a key and needs one that exists; contains is the way to ask about
    // a key that may be missing.
    EXPECT_FALSE((*json)["instrument"]["timing"].contains("effectiveWPM"));
    // The keying object has one key, which names the case, and the paddle mode sits inside it
    // under "_0".
    EXPECT_EQ((*json)["instrument"]["keying"].dump(), R"({"paddles":{"_0":"b"}})");
    EXPECT_EQ((*json)["transcribeDirection"], "textToMorse");
    const auto back = AppSettings::fromJson(JsonReader(*json), &knownFinish);
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(*back, changed);
}

// JSON has no notation for NaN or infinity, and the JSON library's dump would put null in their
// place, losing the speed without notice. The write has to fail instead, with the dotted path of
// the field in its error text.
TEST(AppSettings, NumbersJsonCannotHoldFailTheWriteNamingTheField) {
    struct Case {
        std::function<void(AppSettings&)> change;
        std::string field;
    };
    const Case cases[] = {
        {[](AppSettings& s) { s.instrument.timing.wpm = notANumber; }, "instrument.timing.wpm"},
        {[](AppSettings& s) { s.instrument.timing.effectiveWPM = infinity; },
         "instrument.timing.effectiveWPM"},
    };
    for (const Case& c : cases) {
        const auto bytes = with(c.change).encode();
        ASSERT_FALSE(bytes) << c.field;
        EXPECT_NE(bytes.error().find(c.field), std::string::npos) << bytes.error();
    }
}

// What each damaged or unusual file reads as: the record, or why the file is unreadable.
TEST(AppSettings, ReadsEachFileByItsOwnRules) {
    using Kind = AppSettings::ReadError::Kind;
    struct Case {
        const char* name;
        std::string text;
        std::optional<AppSettings> want; // none: unreadable
        // Compared only when want is empty.
        Kind kind;
        // The version an error must report: set when the file names a whole number other than 1,
        // as with 2 or 0, and empty when the version is absent, null or of the wrong type, or when
        // something else failed.
        std::optional<std::int64_t> version;

        // The default arguments let a row stop after want. A row that expects failure and says no
        // more means undecodable without a version.
        Case(const char* name, std::string text, std::optional<AppSettings> want,
             Kind kind = Kind::undecodable, std::optional<std::int64_t> version = std::nullopt)
            : name(name)
            , text(std::move(text))
            , want(std::move(want))
            , kind(kind)
            , version(version) {}
    };
    // An instrument that is present has to be complete: a timing with its speed, and a keying with
    // exactly one case. Sound and binding are instead merged field by field over the defaults, so
    // a binding that gives only straightKey 36 keeps 58 and 61 for the other two keys.
    const AppSettings defaults;
    // A wrong type usually fails the whole file: text for a speed, a number for the finish or for
    // muted, or a key code of 70000 or -1 in the binding. The fields inside anywhere and the
    // transcribe direction are more lenient: a wrong type or an unaccepted value leaves that one
    // field at its default, and the rest of the file still counts. That is why direction 7 beside
    // finish "brass" reads as brass with the default direction, while finish 5 yields no record.
    const Case cases[] = {
        {"only a version", R"({"version":1})", defaults},
        {"nulls everywhere",
         R"({"version":1,"instrument":null,"sound":null,"binding":null,"finish":null,
             "anywhere":null,"transcribeDirection":null})",
         defaults},
        {"no version", R"({"finish":"brass"})", std::nullopt, Kind::unknownVersion},
        {"null version", R"({"version":null})", std::nullopt, Kind::unknownVersion},
        {"newer version", R"({"version":2,"finish":"brass"})", std::nullopt, Kind::unknownVersion,
         2},
        {"version zero", R"({"version":0})", std::nullopt, Kind::unknownVersion, 0},
        {"version as text", R"({"version":"1"})", std::nullopt},
        {"version with a fraction", R"({"version":1.5})", std::nullopt},
        {"not JSON", "settings", std::nullopt},
        {"truncated", R"({"version":1,"finish":"bra)", std::nullopt},
        {"an array", "[1]", std::nullopt},
        {"empty", "", std::nullopt},
        {"fast speed made playable",
         R"({"version":1,"instrument":{"timing":{"wpm":60,"effectiveWPM":50},
             "keying":{"straight":{}}}})",
         with([](AppSettings& s) { s.instrument.timing = MorseTiming(40); })},
        {"effective too close",
         R"({"version":1,"instrument":{"timing":{"wpm":12,"effectiveWPM":11.5},
             "keying":{"straight":{}}}})",
         with([](AppSettings& s) { s.instrument.timing = MorseTiming(12); })},
        {"effective raised",
         R"({"version":1,"instrument":{"timing":{"wpm":12,"effectiveWPM":3},
             "keying":{"straight":{}}}})",
         with([](AppSettings& s) { s.instrument.timing = MorseTiming(12, 5); })},
        {"slow speed raised",
         R"({"version":1,"instrument":{"timing":{"wpm":4},"keying":{"straight":{}}}})",
         with([](AppSettings& s) { s.instrument.timing = MorseTiming(5); })},
        {"zero speed raised",
         R"({"version":1,"instrument":{"timing":{"wpm":0},"keying":{"straight":{}}}})",
         with([](AppSettings& s) { s.instrument.timing = MorseTiming(5); })},
        // The parser refuses a number beyond a double rather than reading it as infinite.
        {"overflowing speed",
         R"({"version":1,"instrument":{"timing":{"wpm":1e999},"keying":{"straight":{}}}})",
         std::nullopt},
        {"paddles in mode B",
         R"({"version":1,"instrument":{"timing":{"wpm":20},"keying":{"paddles":{"_0":"b"}}}})",
         with([](AppSettings& s) {
             // The given timing replaces the default one as a whole: the file names only speed 20,
             // so the default effective speed of 8 must not show up beside it.
             s.instrument =
                 InstrumentSettings(MorseTiming(20), KeyingMode::makePaddles(IambicMode::b));
         })},
        {"two keyings",
         R"({"version":1,"instrument":{"timing":{"wpm":20},
             "keying":{"straight":{},"paddles":{"_0":"a"}}}})",
         std::nullopt},
        {"no keying case", R"({"version":1,"instrument":{"timing":{"wpm":20},"keying":{}}})",
         std::nullopt},
        {"mode C",
         R"({"version":1,"instrument":{"timing":{"wpm":20},"keying":{"paddles":{"_0":"c"}}}})",
         std::nullopt},
        {"instrument without keying", R"({"version":1,"instrument":{"timing":{"wpm":20}}})",
         std::nullopt},
        {"instrument without timing", R"({"version":1,"instrument":{"keying":{"straight":{}}}})",
         std::nullopt},
        {"speed as text",
         R"({"version":1,"instrument":{"timing":{"wpm":"20"},"keying":{"straight":{}}}})",
         std::nullopt},
        {"instrument not an object", R"({"version":1,"instrument":18})", std::nullopt},
        {"sound clamped", R"({"version":1,"sound":{"pitch":5000,"volume":-2}})",
         with([](AppSettings& s) { s.sound = SoundSettings(1000, 0, false); })},
        {"sound muted only", R"({"version":1,"sound":{"muted":true}})",
         with([](AppSettings& s) { s.sound.setMuted(true); })},
        {"pitch as text", R"({"version":1,"sound":{"pitch":"high"}})", std::nullopt},
        {"muted as number", R"({"version":1,"sound":{"muted":1}})", std::nullopt},
        {"caps lock bound", R"({"version":1,"binding":{"ditKey":57}})", defaults},
        {"binding partly given", R"({"version":1,"binding":{"straightKey":36}})",
         with([](AppSettings& s) { s.binding.straightKey = 36; })},
        {"key code too large", R"({"version":1,"binding":{"ditKey":70000}})", std::nullopt},
        {"negative key code", R"({"version":1,"binding":{"dahKey":-1}})", std::nullopt},
        {"key code as text", R"({"version":1,"binding":{"dahKey":"61"}})", std::nullopt},
        {"known finish", R"({"version":1,"finish":"graphite"})",
         with([](AppSettings& s) { s.finish = QStringLiteral("graphite"); })},
        {"unknown finish", R"({"version":1,"finish":"gold leaf"})", defaults},
        {"finish as number", R"({"version":1,"finish":5})", std::nullopt},
        {"anywhere keys not modifiers",
         R"({"version":1,"anywhere":{"enabled":true,"straightKey":49,"ditKey":54,
             "dahKey":70000}})",
         with([](AppSettings& s) {
             s.anywhere.enabled = true;
             // Of the three key codes in this file only 54 is taken. 49 and 70000 are passed over,
             // so the straight and dah keys stay at 61, and enabled is still read.
             s.anywhere.ditKey = 54;
         })},
        {"anywhere wrong types",
         R"({"version":1,"anywhere":{"enabled":"yes","sound":1,"showInMenuBar":false,
             "straightKey":"61"}})",
         with([](AppSettings& s) { s.anywhere.showInMenuBar = false; })},
        {"anywhere not an object", R"({"version":1,"anywhere":[]})", std::nullopt},
        {"direction named", R"({"version":1,"transcribeDirection":"textToMorse"})",
         with([](AppSettings& s) { s.transcribeDirection = TranscribeDirection::textToMorse; })},
        {"direction unknown", R"({"version":1,"transcribeDirection":"sideways","finish":"brass"})",
         with([](AppSettings& s) { s.finish = QStringLiteral("brass"); })},
        {"direction a number", R"({"version":1,"transcribeDirection":7,"finish":"brass"})",
         with([](AppSettings& s) { s.finish = QStringLiteral("brass"); })},
        {"unknown keys ignored", R"({"version":1,"theme":"dark","finish":"brass"})",
         with([](AppSettings& s) { s.finish = QStringLiteral("brass"); })},
    };
    // A row with the wrong outcome, a record instead of an error or the reverse, ends the test
    // there, since the next lines would read a value that does not exist. A mere difference in
    // content is reported and the loop goes on.
    for (const Case& c : cases) {
        const auto got = readText(c.text);
        if (c.want) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().description();
            EXPECT_EQ(*got, *c.want) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().kind, c.kind) << c.name << ": " << got.error().description();
            EXPECT_EQ(got.error().version, c.version) << c.name;
            EXPECT_FALSE(got.error().description().empty()) << c.name;
        }
    }
}

// The table above compares only the kind and version of an error; this test fixes the path and the
// wording too.
TEST(AppSettings, TwoKeyingsFailWithTheKeyingMessage) {
    const auto got = readText(R"({"version":1,"instrument":{"timing":{"wpm":20},
        "keying":{"straight":{},"paddles":{"_0":"a"}}}})");
    ASSERT_FALSE(got);
    // The path stops at the object that holds both cases, because neither "straight" nor "paddles"
    // is wrong by itself.
    EXPECT_EQ(got.error().decode,
              (DecodeError{"instrument.keying", "Invalid number of keys found, expected one."}));
    EXPECT_EQ(readText(R"({"version":2})").error().description(), "unknown version 2");
    EXPECT_EQ(readText(R"({})").error().description(), "no version");
}

// The record has no place for keys it does not know, so reading a file and writing it again
// removes them.
TEST(AppSettings, AnUnknownKeyDisappearsAtTheNextWrite) {
    const auto got = readText(R"({"version":1,"theme":"dark"})");
    ASSERT_TRUE(got);
    const auto json = got->toJson();
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains("theme"));
    // Seven keys: anywhere, binding, finish, instrument, sound, transcribeDirection and version. A
    // surviving "theme" would make eight, and a new top-level field has to raise this number.
    EXPECT_EQ(json->size(), 7U);
}

TEST(AppSettings, NonFiniteNumbersInTheRecordReadAsPlayableOrClamped) {
    // Text cannot deliver these numbers, as the parser refuses even 1e999, so the JSON value is
    // built in memory and passed to fromJson directly.
    nlohmann::json json = {{"version", 1},
                           {"instrument",
                            {{"timing", {{"wpm", notANumber}, {"effectiveWPM", infinity}}},
                             {"keying", {{"straight", nlohmann::json::object()}}}}},
                           {"sound", {{"pitch", infinity}, {"volume", -infinity}}}};
    const auto got = AppSettings::fromJson(JsonReader(json), &knownFinish);
    ASSERT_TRUE(got) << got.error().description();
    EXPECT_EQ(got->instrument.timing, MorseTiming(15));
    // An infinite pitch or volume falls back to the default 600 and 0.5, not to the nearest bound.
    // Finite values out of range do go to the bound: in the table above, pitch 5000 becomes 1000
    // and volume -2 becomes 0.
    EXPECT_EQ(got->sound, SoundSettings(600, 0.5, false));
}
