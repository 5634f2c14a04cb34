/*
 * Pins down how LearnProgress is written to JSON and read back. Small helpers build the saved form
 * and the expected C++ value side by side, and readDocument() runs the reader with a collector, so
 * tests can compare both the resulting record and the names of the pieces left out. Reading a
 * whole document is lenient: a damaged piece is skipped and named by its dotted path while the
 * rest is kept. A wrong document type or version is refused outright. The readers of Attempt and
 * CharacterStats, called directly, are strict and fail on the first bad value.
 */
#include "MorseCore/LearnProgress.h"

#include "MorseCore/DroppedPieces.h"
#include "Support/ProgressPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using nlohmann::json;

// Dereferences the lookup unchecked, so the key has to be one that fromKey() accepts. Bad keys
// belong in the JSON of a case, where the reader meets them as text.
MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

// Also dereferenced unchecked: impossible dates such as 2024-02-30 may go into the JSON helpers,
// which take text, but not through here or through kept().
Day day(const char* text) {
    return *Day::fromString(QString::fromLatin1(text));
}

// Pairs the outcome with the dropped names, so a test can check that a refused document reports no
// pieces as well.
struct Read {
    std::expected<LearnProgress, LearnProgress::ReadError> progress;
    std::vector<std::string> dropped;
};

// The reader holds a pointer to the local collector, so names() is asked for after fromJson() has
// returned and while the collector is still alive.
Read readDocument(const json& document) {
    DroppedPieces dropped;
    auto progress = LearnProgress::fromJson(JsonReader(document, {}, &dropped));
    return {std::move(progress), dropped.names()};
}

// Writes the four basic keys and neither of the measures, `seconds` and `wpm`. Kind and day are
// plain text, which lets a case pass an unknown kind like "tap" or a day that doesn't exist.
json attempt(const char* kind, bool correct, const char* when, std::int64_t sequence) {
    return {{"kind", kind}, {"correct", correct}, {"day", when}, {"sequence", sequence}};
}

// The object with the members of `patch` set over it.
json with(json object, const json& patch) {
    // update() replaces whole top-level values and doesn't merge nested ones. A nullptr in the
    // patch stores a JSON null under the key; it doesn't remove the key.
    object.update(patch);
    return object;
}

// One attempt goes in as json::array({...}): braces around a single json copy it under Clang,
// where GCC makes an array of it.
json character(json attempts = json::array()) {
    // The saved twin of stats(): box 1, due and introduced on 2024-05-01. The two have to change
    // together, or every case that pairs them fails.
    return {{"attempts", std::move(attempts)},
            {"box", 1},
            {"due", "2024-05-01"},
            {"introduced", "2024-05-01"}};
}

// Expected value for character(), with the same box and days in the member order attempts, box,
// due, introduced.
CharacterStats stats(std::vector<Attempt> attempts = {}) {
    return CharacterStats{std::move(attempts), 1, day("2024-05-01"), day("2024-05-01")};
}

// Expected value for attempt(). Seconds and speed are empty because attempt() writes neither key.
Attempt kept(AttemptKind kind, bool correct, const char* when, std::int64_t sequence) {
    return Attempt{kind, correct, std::nullopt, std::nullopt, day(when), sequence};
}

TEST(LearnProgressJson, AnEmptyRecordWritesEveryKeyButTheHandUnit) {
    const json written = LearnProgress().toJson();
    // The comparison of the full text works because nlohmann::json keeps object keys sorted, so
    // the output doesn't depend on the order in which the writer sets them. An unset hand unit
    // leaves its key out instead of writing null.
    EXPECT_EQ(written.dump(), R"({"characters":{},"days":[],"lessons":{},"nextSequence":0,)"
                              R"("onboardingDone":false,"opened":[],"version":1})");
    const Read read = readDocument(written);
    ASSERT_TRUE(read.progress.has_value());
    EXPECT_EQ(*read.progress, LearnProgress());
    EXPECT_TRUE(read.dropped.empty());
}

TEST(LearnProgressJson, ARecordBuiltByItsOperationsReadsBackEqual) {
    const Course& course = Course::standard();
    const Day first = day("2026-03-07");
    LearnProgress progress;
    // Gives the record a glyph that has days and a box but no attempts, so an empty attempt list
    // makes the round trip too.
    progress.introduce(glyph("<SK>"), first);
    for (const char* key : {"E", "T", "A"}) {
        for (int i = 0; i < 4; ++i) {
            // Sends are right except at i = 1, which leaves 3 of 4 right for each glyph. Speeds
            // such as 11 + 1/3 have no exact decimal form, so the equality at the end also proves
            // that numbers lose nothing when printed and parsed.
            progress.record({RecordedAttempt{glyph(key), AttemptKind::send, i != 1, std::nullopt,
                                             11.0 + i / 3.0},
                             RecordedAttempt{glyph(key), AttemptKind::listen, true, 0.1 * i, {}}},
                            first.adding(i), course);
        }
    }
    // Meet, send and words complete a lesson without the listen step. With chapter 1 completed and
    // E, T and A at 3 of 4 sends right, chapter 2 counts as open.
    for (const LessonStep step : {LessonStep::meet, LessonStep::send, LessonStep::words}) {
        progress.complete(step, 1, first.adding(1));
    }
    // Chapter 2 gets a single step, so a lesson that is begun but not finished is saved and read
    // back as well.
    progress.complete(LessonStep::listen, 2, first.adding(3));
    // complete() takes no course and so leaves `opened` alone; this call is what stores chapter 2
    // there, as asserted below.
    progress.rememberOpened(course);
    // E already has a record, while `?` gets its first one from the review, without any attempts.
    progress.applySession({{glyph("E"), ReviewTally{9, 10}}, {glyph("?"), ReviewTally{1, 4}}},
                          first.adding(4));
    // 1/7 lies inside the accepted range of 0.03 to 0.4, so it is stored unchanged, and it is
    // another value without an exact decimal form.
    progress.setHandUnit(1.0 / 7);
    progress.onboardingDone = true;
    ASSERT_EQ(progress.opened, (std::set<std::int64_t>{2}));

    // Goes through real text instead of handing the in-memory json straight to the reader, so a
    // loss in printing or parsing would show.
    const json reparsed = json::parse(progress.toJson().dump(2));
    // Four days, from first to first + 3. The review on 2026-03-11 is not among them:
    // applySession() changes boxes but adds no practice day.
    EXPECT_EQ(reparsed["days"], json({"2026-03-07", "2026-03-08", "2026-03-09", "2026-03-10"}));
    EXPECT_EQ(reparsed["lessons"]["1"]["steps"], json({"meet", "send", "words"}));
    const Read read = readDocument(reparsed);
    ASSERT_TRUE(read.progress.has_value());
    EXPECT_EQ(*read.progress, progress);
    EXPECT_TRUE(read.dropped.empty());
}

TEST(LearnProgressJson, KeepsWhatReadsAndNamesEveryPieceThatDoesNot) {
    // The empty document holds every key but the hand unit, so each case has to state just what
    // differs from it.
    const json base = LearnProgress().toJson();
    // `dropped` is compared as an ordered list. Where a case changes a value and yet expects no
    // names, the value was clamped, filled in or passed over without counting as lost, as with a
    // hand unit of 1.5 or a counter below the attempts.
    const struct {
        const char* name;
        json patch;                       // top-level keys set over the empty document
        std::vector<std::string> without; // top-level keys taken out
        std::vector<std::string> dropped;
        std::function<LearnProgress()> expected;
    } cases[] = {
        {"glyph keys",
         {{"characters",
           {{"E", character()},
            {"1", character()},
            {"?", character()},
            {"<SK>", character()},
            {"<HH>", character()},
            {"e", character()},
            {"EE", character()},
            {"", character()},
            {"<AR>", character({1})}}}},
         {},
         {"characters.", "characters.<AR>", "characters.EE", "characters.e"},
         [] {
             // Keys have to match exactly: "e" is dropped, not folded onto "E". <AR> is refused by
             // its key, so the broken attempt inside it gets no name of its own.
             LearnProgress progress;
             for (const char* key : {"E", "1", "?", "<SK>", "<HH>"}) {
                 progress.characters.emplace(QString::fromUtf8(key), stats());
             }
             return progress;
         }},
        {"damaged attempts",
         {{"characters",
           {{"E", character({attempt("send", true, "2024-05-01", 0),
                             {{"kind", "send"}, {"day", "2024-05-01"}, {"sequence", 1}},
                             attempt("tap", true, "2024-05-01", 2),
                             attempt("listen", true, "2024-02-30", 3),
                             {{"kind", "listen"},
                              {"correct", false},
                              {"day", "2024-05-02"},
                              {"seconds", 1.25}},
                             with(attempt("send", true, "2024-05-01", 5), {{"kind", nullptr}}),
                             with(attempt("send", true, "2024-05-01", 6), {{"wpm", "fast"}}),
                             with(attempt("send", true, "2024-05-01", 7), {{"sequence", 1.5}}),
                             "send"})}}},
          {"nextSequence", 3}},
         {},
         {"characters.E.attempts.1", "characters.E.attempts.2", "characters.E.attempts.3",
          "characters.E.attempts.5", "characters.E.attempts.6", "characters.E.attempts.7",
          "characters.E.attempts.8"},
         [] {
             // Names carry the index in the saved array, not in the shortened result. Entry 4 has
             // no sequence and still stays, numbered 0, whereas entry 7 is dropped because its
             // sequence 1.5 is present but not whole.
             LearnProgress progress;
             progress.characters.emplace(QStringLiteral("E"),
                                         stats({kept(AttemptKind::send, true, "2024-05-01", 0),
                                                Attempt{AttemptKind::listen, false, 1.25,
                                                        std::nullopt, day("2024-05-02"), 0}}));
             // The saved counter stands. The highest kept sequence is 0, and the dropped attempts
             // don't count: entry 6 with sequence 6 would otherwise have raised the counter to 7.
             progress.nextSequence = 3;
             return progress;
         }},
        {"too many attempts",
         {{"characters", {{"E", character([] {
                               // 23 sends, three over the limit of 20 per kind. The cut is
                               // reported once under the list's own name, without an index for
                               // each lost attempt.
                               json list = json::array();
                               for (int i = 0; i < 23; ++i) {
                                   list.push_back(attempt("send", i % 2 == 0, "2024-05-01", i));
                               }
                               return list;
                           }())}}}},
         {},
         {"characters.E.attempts"},
         [] {
             std::vector<Attempt> attempts;
             // Starts at 3 because the oldest three, 0 to 2, fall away. The parity test has to
             // match the loop that builds the JSON.
             for (int i = 3; i < 23; ++i) {
                 attempts.push_back(kept(AttemptKind::send, i % 2 == 0, "2024-05-01", i));
             }
             LearnProgress progress;
             progress.characters.emplace(QStringLiteral("E"), stats(std::move(attempts)));
             // The document says 0, but the highest kept sequence is 22, so the counter moves one
             // past it.
             progress.nextSequence = 23;
             return progress;
         }},
        {"missing days and boxes",
         {{"characters",
           {{"T", {{"box", 9}, {"attempts", {attempt("send", true, "2024-05-01", 4)}}}},
            {"N", {{"box", 2}}},
            {"M", {{"box", -4}, {"due", "2024-06-01"}}},
            {"O",
             {{"introduced", "2024-04-01"},
              {"attempts", {attempt("send", true, "2024-05-01", 0)}}}}}}},
         {},
         {"characters.N"},
         [] {
             // T shows two repairs: box 9 is lowered to the top box 5, and with neither day saved
             // both are taken from its attempt of 2024-05-01. N has no day and no attempt to take
             // one from, so the whole record is dropped.
             LearnProgress progress;
             progress.characters.emplace(
                 QStringLiteral("T"),
                 CharacterStats{{kept(AttemptKind::send, true, "2024-05-01", 4)},
                                5,
                                day("2024-05-01"),
                                day("2024-05-01")});
             // Box -4 is raised to 1, and the introduction day is copied from the due day.
             progress.characters.emplace(
                 QStringLiteral("M"), CharacterStats{{}, 1, day("2024-06-01"), day("2024-06-01")});
             // A missing box becomes 1. The due day comes from the saved introduction day,
             // 2024-04-01, which takes precedence over the attempt's later day.
             progress.characters.emplace(
                 QStringLiteral("O"),
                 CharacterStats{{kept(AttemptKind::send, true, "2024-05-01", 0)},
                                1,
                                day("2024-04-01"),
                                day("2024-04-01")});
             // One past T's sequence 4, the highest among all glyphs.
             progress.nextSequence = 5;
             return progress;
         }},
        {"character records of the wrong kinds",
         {{"characters",
           {{"A", {{"box", "two"}}},
            {"I", json::array()},
            {"S", with(character(), {{"due", "tomorrow"}})},
            {"D", with(character(), {{"attempts", json::object()}})},
            {"U", with(character(), {{"box", 2.5}})},
            {"W", with(character(), {{"introduced", nullptr}})}}}},
         {},
         {"characters.A", "characters.D", "characters.I", "characters.S", "characters.U"},
         [] {
             // A box, due day or attempt list of the wrong type costs the whole character, named
             // without the field. A null counts as absent instead, so W takes its introduction day
             // from the due day and equals stats().
             LearnProgress progress;
             progress.characters.emplace(QStringLiteral("W"), stats());
             return progress;
         }},
        {"characters not an object",
         {{"characters", json::array({character()})}, {"days", {"2024-01-01"}}},
         {},
         {"characters"},
         [] {
             // The section is named once as a whole, and the sections beside it are still read.
             LearnProgress progress;
             progress.days = {day("2024-01-01")};
             return progress;
         }},
        {"lessons",
         {{"lessons",
           {{"4", {{"steps", {"meet", "jump", "send"}}}},
            {"0", {{"steps", {"meet"}}}},
            {"-2", {{"steps", {"meet"}}}},
            {"two", {{"steps", {"meet"}}}},
            {"", {{"steps", {"meet"}}}},
            {"03", {{"steps", {"meet"}}, {"completed", "2024-05-02"}}},
            {"+7", json::object()},
            {"5", {{"steps", "meet"}}},
            {"6", {{"steps", {1}}}},
            {"8", {{"completed", "2024-13-01"}}},
            {"99999999999999999999", {{"steps", {"meet"}}}}}}},
         {},
         {"lessons.", "lessons.-2", "lessons.0", "lessons.4.steps", "lessons.5", "lessons.6",
          "lessons.8", "lessons.99999999999999999999", "lessons.two"},
         [] {
             // Keys are read as numbers, so "03" is chapter 3 and "+7" is chapter 7. Numbers below
             // 1, text that isn't a number and a number too large for 64 bits are dropped with
             // their lesson.
             LearnProgress progress;
             progress.lessons[3] = LessonRecord{{LessonStep::meet}, day("2024-05-02")};
             // The unknown step "jump" costs just itself and is reported as lessons.4.steps. A
             // step that isn't text, as in lesson 6, costs the whole lesson.
             progress.lessons[4] = LessonRecord{{LessonStep::meet, LessonStep::send}, {}};
             progress.lessons[7] = LessonRecord{};
             return progress;
         }},
        {"two spellings of one chapter",
         {{"lessons", {{"3", {{"steps", {"words"}}}}, {"03", {{"steps", {"meet"}}}}}}},
         {},
         {"lessons.3"},
         [] {
             // Both keys mean chapter 3 and the first one read is kept. Object keys are sorted, so
             // "03" comes before "3" whatever order the case writes them in.
             LearnProgress progress;
             progress.lessons[3] = LessonRecord{{LessonStep::meet}, {}};
             return progress;
         }},
        {"lessons not an object",
         {{"lessons", json::array()}, {"onboardingDone", true}},
         {},
         {"lessons"},
         [] {
             // An array here costs the lessons alone; the onboarding flag still comes through.
             LearnProgress progress;
             progress.onboardingDone = true;
             return progress;
         }},
        {"days",
         {{"days", {"2024-01-02", "nope", 5, "2024-01-01", "2024-01-02", nullptr}}},
         {},
         {"days.1", "days.2", "days.5"},
         [] {
             // The repeated 2024-01-02 at index 4 merges into the set without being named. A null
             // in this list is named, unlike a null hand unit, which simply counts as unset.
             LearnProgress progress;
             progress.days = {day("2024-01-01"), day("2024-01-02")};
             return progress;
         }},
        {"days not an array",
         {{"days", "2024-01-01"}},
         {},
         {"days"},
         [] { return LearnProgress(); }},
        {"hand unit above the range",
         {{"handUnit", 1.5}},
         {},
         {},
         [] {
             // A number out of range is clamped, not dropped, so no name is expected; text, as in
             // a later case, is dropped and named.
             LearnProgress progress;
             progress.setHandUnit(0.4);
             return progress;
         }},
        {"hand unit below the range",
         {{"handUnit", 0}},
         {},
         {},
         [] {
             // The integer 0 is accepted as a number and raised to the lower end.
             LearnProgress progress;
             progress.setHandUnit(0.03);
             return progress;
         }},
        {"hand unit as text",
         {{"handUnit", "0.1"}},
         {},
         {"handUnit"},
         [] { return LearnProgress(); }},
        {"hand unit null", {{"handUnit", nullptr}}, {}, {}, [] { return LearnProgress(); }},
        {"onboarding as text",
         {{"onboardingDone", "yes"}},
         {},
         {"onboardingDone"},
         [] { return LearnProgress(); }},
        {"a lowered counter",
         {{"nextSequence", 5},
          {"characters", {{"E",
            character(json::array({attempt("send", true, "2024-05-01", 12)}))}}}},
         {},
         {},
         [] {
             LearnProgress progress;
             progress.characters.emplace(QStringLiteral("E"),
                                         stats({kept(AttemptKind::send, true, "2024-05-01", 12)}));
             // The counter is the larger of the saved value and one past the highest sequence:
             // max(5, 12 + 1) = 13. Keeping 5 would let new attempts take numbers that sort before
             // old ones.
             progress.nextSequence = 13;
             return progress;
         }},
        {"a counter ahead of the attempts",
         {{"nextSequence", 40},
          {"characters", {{"E",
            character(json::array({attempt("send", true, "2024-05-01", 12)}))}}}},
         {},
         {},
         [] {
             LearnProgress progress;
             progress.characters.emplace(QStringLiteral("E"),
                                         stats({kept(AttemptKind::send, true, "2024-05-01", 12)}));
             // The same rule the other way round: max(40, 13) = 40.
             progress.nextSequence = 40;
             return progress;
         }},
        {"no counter and no attempts", {}, {"nextSequence"}, {}, [] { return LearnProgress(); }},
        {"a negative counter", {{"nextSequence", -5}}, {}, {}, [] { return LearnProgress(); }},
        {"a counter as text",
         {{"nextSequence", "7"}},
         {},
         {"nextSequence"},
         [] { return LearnProgress(); }},
        {"the largest sequence",
         {{"characters", {{"E",
            character(json::array({attempt("send", true, "2024-05-01", INT64_MAX)}))}}}},
         {},
         {},
         [] {
             LearnProgress progress;
             progress.characters.emplace(
                 QStringLiteral("E"),
                 stats({kept(AttemptKind::send, true, "2024-05-01", INT64_MAX)}));
             // One past the highest would overflow here, so the counter stays at the largest
             // value.
             progress.nextSequence = INT64_MAX;
             return progress;
         }},
        {"opened chapters below 2 are left out",
         {{"opened", {0, 1, 3, 3}}},
         {},
         {},
         [] {
             LearnProgress progress;
             // Chapter 1 needs no entry, being open even in an empty record. The second 3 merges
             // into the set, and none of this counts as dropped.
             progress.opened = {3};
             return progress;
         }},
        {"opened with text is rebuilt",
         {{"opened", {3, "4"}}, {"lessons", {{"5", {{"steps", {"meet"}}}}}}},
         {},
         {"opened"},
         [] {
             LearnProgress progress;
             progress.lessons[5] = LessonRecord{{LessonStep::meet}, {}};
             // One bad element discards the whole saved set, so the valid 3 is gone too. The
             // rebuilt set holds 5 because that lesson has a done step.
             progress.opened = {5};
             return progress;
         }},
        {"no opened set: rebuilt by the older rule",
         {{"lessons", {{"1", {{"steps", {"meet", "send", "words"}}, {"completed", "2024-05-01"}}}}},
          {"characters",
           [] {
               json characters = json::object();
               for (const char* key : {"E", "T", "A"}) {
                   json list = json::array();
                   for (int i = 0; i < 10; ++i) {
                       // i = 0 is the single wrong answer, which gives 9 of 10 right over both
                       // kinds, just enough for the older rule.
                       list.push_back(attempt(i % 2 ? "send" : "listen", i != 0, "2024-05-01", i));
                   }
                   characters[key] = character(list);
               }
               return characters;
           }()}},
         {"opened"},
         {},
         [] {
             LearnProgress progress;
             for (const char* key : {"E", "T", "A"}) {
                 std::vector<Attempt> attempts;
                 for (int i = 0; i < 10; ++i) {
                     attempts.push_back(kept(i % 2 ? AttemptKind::send : AttemptKind::listen,
                                             i != 0, "2024-05-01", i));
                 }
                 progress.characters.emplace(QString::fromLatin1(key), stats(attempts));
             }
             progress.lessons[1] = LessonRecord{
                 {LessonStep::meet, LessonStep::send, LessonStep::words}, day("2024-05-01")};
             // The three glyphs share the sequences 0 to 9. Such repeats are kept as they are, and
             // the counter goes one past the highest.
             progress.nextSequence = 10;
             // Chapter 1 is completed and E, T and A pass the older rule, so chapter 2 is found
             // open. A missing key is rebuilt without being named.
             progress.opened = {2};
             return progress;
         }},
    };
    for (const auto& entry : cases) {
        json document = base;
        // A case whose patch is `{}` holds a JSON null, and update() throws when given anything
        // but an object.
        if (entry.patch.is_object()) {
            document.update(entry.patch);
        }
        for (const std::string& key : entry.without) {
            // Runs after the patch, so a key listed in `without` is gone even if the patch sets
            // it.
            document.erase(key);
        }
        const Read read = readDocument(document);
        // Has to be an ASSERT, since the next line dereferences the result. It also ends the whole
        // test, so later cases don't run after such a failure.
        ASSERT_TRUE(read.progress.has_value()) << entry.name;
        EXPECT_EQ(*read.progress, entry.expected()) << entry.name;
        EXPECT_EQ(read.dropped, entry.dropped) << entry.name;

        // Without a collector the reading is the same.
        const auto unnamed = LearnProgress::fromJson(JsonReader(document));
        ASSERT_TRUE(unnamed.has_value()) << entry.name;
        EXPECT_EQ(*unnamed, *read.progress) << entry.name;
    }
}

TEST(LearnProgressJson, RefusesOnlyAWrongDocumentOrVersion) {
    using FileError = LearnProgress::FileError;
    // An absent or null version and whole numbers other than 1 give an unknown-version error, with
    // the number where there is one. Other types give a decode error, and so does 1.0: it is
    // stored as a floating-point value and isn't accepted as the integer 1.
    const struct {
        const char* name;
        json document;
        std::optional<FileError> fileError; // none: a decode error
    } cases[] = {
        {"an array", json::array({1}), std::nullopt},
        {"text", "progress", std::nullopt},
        {"version 2", {{"version", 2}}, FileError::makeUnknownVersion(2)},
        {"version 0", {{"version", 0}}, FileError::makeUnknownVersion(0)},
        {"version -3", {{"version", -3}}, FileError::makeUnknownVersion(-3)},
        {"no version", json::object(), FileError::makeUnknownVersion(std::nullopt)},
        {"a null version", {{"version", nullptr}}, FileError::makeUnknownVersion(std::nullopt)},
        {"version as text", {{"version", "1"}}, std::nullopt},
        {"version 1.5", {{"version", 1.5}}, std::nullopt},
        {"version 1.0", {{"version", 1.0}}, std::nullopt},
        {"version true", {{"version", true}}, std::nullopt},
    };
    for (const auto& entry : cases) {
        const Read read = readDocument(entry.document);
        ASSERT_FALSE(read.progress.has_value()) << entry.name;
        if (entry.fileError) {
            // std::get throws if the error is of the other kind, which fails the test as well.
            EXPECT_EQ(std::get<FileError>(read.progress.error()), *entry.fileError) << entry.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<DecodeError>(read.progress.error())) << entry.name;
        }
        // A refusal stands alone: no piece is reported as dropped.
        EXPECT_TRUE(read.dropped.empty()) << entry.name;
    }
}

TEST(LearnProgressJson, StrictReadersNeedEveryKey) {
    // Carries a speed but no seconds, so the expected JSON below has no `seconds` key at all.
    const Attempt timed{AttemptKind::send, true, std::nullopt, 18.5, day("2024-05-01"), 4};
    EXPECT_EQ(timed.toJson(), json({{"kind", "send"},
                                    {"correct", true},
                                    {"wpm", 18.5},
                                    {"day", "2024-05-01"},
                                    {"sequence", 4}}));
    EXPECT_EQ(Attempt::fromJson(JsonReader(timed.toJson())), timed);
    const CharacterStats record{{timed}, 3, day("2024-05-04"), day("2024-04-01")};
    EXPECT_EQ(CharacterStats::fromJson(JsonReader(record.toJson())), record);

    // Each document has one fault, so the path can point to one place. Paths are relative to the
    // attempt itself. A null sequence is an error here, while the lenient reading accepts an
    // attempt without one.
    const struct {
        const char* name;
        json document;
        std::string path;
    } attempts[] = {
        {"no sequence", with(attempt("send", true, "2024-05-01", 1), {{"sequence", nullptr}}),
         "sequence"},
        {"no day", json({{"kind", "send"}, {"correct", true}, {"sequence", 1}}), "day"},
        {"a bad kind", attempt("tap", true, "2024-05-01", 1), "kind"},
        {"a bad day", attempt("send", true, "2024-02-30", 1), "day"},
        {"speed as text", with(attempt("send", true, "2024-05-01", 1), {{"wpm", "9"}}), "wpm"},
    };
    for (const auto& entry : attempts) {
        const auto read = Attempt::fromJson(JsonReader(entry.document));
        ASSERT_FALSE(read.has_value()) << entry.name;
        EXPECT_EQ(read.error().path, entry.path) << entry.name;
    }
    // The strict reader refuses what the lenient one repairs or skips: box 6 isn't lowered to 5, a
    // null due day isn't filled in, and one bad attempt fails the whole record.
    for (const json& document :
         {json(with(character(), {{"box", 6}})), json(with(character(), {{"due", nullptr}})),
          json(character(json::array(
              {with(attempt("send", true, "2024-05-01", 1), {{"correct", nullptr}})})))}) {
        // These cases have no names, so the printed document tells which one failed.
        EXPECT_FALSE(CharacterStats::fromJson(JsonReader(document)).has_value()) << document.dump();
    }
}

} // namespace
