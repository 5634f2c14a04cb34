/*
 * Checks a tape that records keyed marks, groups them into letters and words, and stores them as
 * JSON. markDown and markUp add marks timed from the first press, letter() claims the marks still
 * pending, and wordGap() flags the mark to come. Letters and word starts refer to marks by index,
 * so losing a mark, to a full tape or to a damaged file, must shift both, and many expectations
 * here trace that shift. The reading tests compare the surviving tape together with the paths of
 * the pieces that were skipped.
 */
#include "MorseCore/SessionTape.h"
#include "Support/CorePrinters.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using nlohmann::json;
using Mark = SessionTape::Mark;
using Letter = SessionTape::Letter;

// The kind of a mark, and also the key of pendingFirst and lastOfKind. Mind the order in
// letter(text, uncertain, kind): in letter("Z", true, hand) the true means uncertain, and leaving
// the kind out gathers marks of both.
constexpr bool hand = false;
constexpr bool machine = true;

// A mark from `down` to `up` on the recorder's clock.
void key(SessionTape& tape, double down, double up, bool byMachine = hand) {
    tape.markDown(down, byMachine);
    tape.markUp(up);
}

// Fills just the fields that equality compares. Origin and the pending maps stay as in a new tape,
// yet the result can still be compared with a recorded one.
SessionTape tapeOf(std::vector<Mark> marks, std::vector<Letter> letters = {},
                   std::vector<qsizetype> wordStarts = {}, bool truncated = false) {
    SessionTape tape;
    tape.marks = std::move(marks);
    tape.letters = std::move(letters);
    tape.wordStarts = std::move(wordStarts);
    tape.truncated = truncated;
    return tape;
}

// The outcome of one read. Damage inside the object shows up in `dropped` while `tape` still holds
// a value.
struct Read {
    Decoded<SessionTape> tape;
    // Paths with positions counted in the stored array: "tape.marks.1" is the second stored mark,
    // whatever index the survivors get.
    std::vector<std::string> dropped;
};

Read read(const json& stored) {
    // Handed over by pointer, so it must outlive the reader; the names are taken after fromJson
    // has filled it.
    DroppedPieces dropped;
    auto tape = SessionTape::fromJson(JsonReader(stored, "tape", &dropped));
    return {std::move(tape), dropped.names()};
}

// The exact match for a literal. Without this overload the text would convert to a json string
// value and reach the reader unparsed.
Read read(const char* text) {
    return read(json::parse(text));
}

// What every tape that reads must hold, however damaged its file was.
void expectSound(const SessionTape& tape, const std::string& context) {
    const auto marks = static_cast<qsizetype>(tape.marks.size());
    for (const Mark& mark : tape.marks) {
        EXPECT_TRUE(std::isfinite(mark.start) && mark.start >= 0) << context;
        EXPECT_TRUE(std::isfinite(mark.duration) && mark.duration >= 0) << context;
    }
    for (const Letter& letter : tape.letters) {
        // A letter covers the marks from first up to, but not including, first + count: with 4
        // marks, {2, 2} still fits.
        EXPECT_TRUE(letter.first >= 0 && letter.count >= 1 && letter.first + letter.count <= marks)
            << context;
    }
    // Strictly ascending, so a duplicate fails too. A start at 0 is allowed in a tape that was
    // read.
    for (std::size_t i = 0; i < tape.wordStarts.size(); ++i) {
        EXPECT_TRUE(tape.wordStarts[i] >= 0 && tape.wordStarts[i] < marks) << context;
        EXPECT_TRUE(i == 0 || tape.wordStarts[i - 1] < tape.wordStarts[i]) << context;
    }
}

} // namespace

TEST(SessionTape, RecordsMarksFromTheFirstMarkDown) {
    SessionTape tape;
    EXPECT_TRUE(tape.isEmpty());
    EXPECT_EQ(tape.duration(), 0);

    // The first press sets the origin to 5, so this mark is stored at 0 and the press at 5.3 at
    // 0.3. Such differences are not exact in binary, hence EXPECT_NEAR.
    key(tape, 5, 5.1);
    tape.markDown(5.3, hand);
    tape.markDown(5.4, machine); // already down: changes nothing
    // Closes the press of 5.3, which gives 0.3 and the hand's kind. Had the second markDown
    // counted, they would be 0.2 and the machine's.
    tape.markUp(5.6);
    ASSERT_EQ(tape.marks.size(), 2u);
    EXPECT_NEAR(tape.marks[0].start, 0, 1e-12);
    EXPECT_NEAR(tape.marks[0].duration, 0.1, 1e-12);
    EXPECT_NEAR(tape.marks[1].start, 0.3, 1e-12);
    EXPECT_NEAR(tape.marks[1].duration, 0.3, 1e-12);
    EXPECT_FALSE(tape.marks[1].machine);
    EXPECT_NEAR(tape.duration(), 0.6, 1e-12);

    // Claims marks 0 and 1 and leaves none pending, so the next letter adds nothing, not even an
    // empty span.
    tape.letter("A", false, hand);
    EXPECT_EQ(tape.letters, (std::vector<Letter>{{"A", 0, 2, false}}));
    tape.letter("B", false); // nothing pending
    EXPECT_EQ(tape.letters.size(), 1u);

    const SessionTape before = tape;
    tape.markUp(6); // no mark open
    EXPECT_EQ(tape.marks, before.marks);
    // 7 lies 2 after the origin of 5, and the length of -0.5 is stored as 0.
    key(tape, 7, 6.5); // released before it was pressed
    EXPECT_EQ(tape.marks.back(), (Mark{2, 0, false}));
}

TEST(SessionTape, LettersGatherThePendingMarksOfTheirKinds) {
    SessionTape tape;
    key(tape, 0, 0.1, hand);
    key(tape, 0.2, 0.3, hand);
    key(tape, 0.4, 0.5, machine);
    key(tape, 0.6, 0.7, hand);
    // Hand marks 0, 1 and 3 are pending, so the span runs from the first to the last of them: 3 -
    // 0 + 1 = 4 marks. Mark 2 lies inside it but stays pending for the machine; unless released,
    // it would become the start of the next letter without a kind.
    tape.letter("X", false, hand); // spans the machine's mark between
    EXPECT_EQ(tape.letters.back(), (Letter{"X", 0, 4, false}));

    tape.leaveUnprinted(machine); // mark 2 belongs to no letter
    key(tape, 0.8, 0.9, hand);
    key(tape, 1.0, 1.1, machine);
    tape.letter("Y", false);
    EXPECT_EQ(tape.letters.back(), (Letter{"Y", 4, 2, false}));

    key(tape, 1.2, 1.3, hand);
    key(tape, 1.4, 1.5, machine);
    tape.leaveUnprinted(machine);
    tape.letter("Z", true, hand); // the hand's mark stayed pending
    EXPECT_EQ(tape.letters.back(), (Letter{"Z", 6, 1, true}));
    tape.letter("W", false);
    EXPECT_EQ(tape.letters.size(), 3u);

    key(tape, 1.6, 1.7, hand);
    // nullopt releases both kinds. Releasing takes nothing off the tape: nine marks were keyed and
    // nine remain.
    tape.leaveUnprinted(std::nullopt);
    tape.letter("V", false);
    EXPECT_EQ(tape.letters.size(), 3u);
    EXPECT_EQ(tape.marks.size(), 9u);
}

TEST(SessionTape, WordGapMarksTheNextMark) {
    SessionTape tape;
    tape.wordGap(); // nothing to be apart from yet
    key(tape, 0, 0.1);
    key(tape, 0.2, 0.3);
    // Two gaps before one mark count as one, so mark 2 is listed once.
    tape.wordGap();
    tape.wordGap();
    key(tape, 1, 1.1);
    key(tape, 1.2, 1.3);
    EXPECT_EQ(tape.wordStarts, (std::vector<qsizetype>{2}));
}

TEST(SessionTape, TheFullTapeDropsItsOldestMark) {
    SessionTape tape;
    // Press i comes at 10 + 0.5 * i and is the machine's when i is odd. The gaps make 1 and 5 word
    // starts, E takes mark 0, S takes marks 1 to 3, and the marks from 4 on stay pending.
    for (int i = 0; i < SessionTape::maxMarks; ++i) {
        if (i == 1 || i == 5) {
            tape.wordGap();
        }
        key(tape, 10 + 0.5 * i, 10.2 + 0.5 * i, i % 2 == 1);
        if (i == 0) {
            tape.letter("E", false);
        }
        if (i == 3) {
            tape.letter("S", false);
        }
    }
    // A letter that began at the oldest mark and ran on.
    tape.letters.push_back({"R", 0, 3, false});
    ASSERT_EQ(std::ssize(tape.marks), SessionTape::maxMarks);
    EXPECT_FALSE(tape.truncated);

    const double down = 10 + 0.5 * SessionTape::maxMarks;
    // One mark past the limit: mark 0 goes and the indexes fall by one. E goes with its mark, S
    // turns from {1, 3} into {0, 3}, and R loses its first mark, from {0, 3} to {0, 2}. Word start
    // 5 becomes 4, while 1 would become 0, with nothing before it to be apart from, and is
    // removed.
    key(tape, down, down + 0.2, machine);
    ASSERT_EQ(std::ssize(tape.marks), SessionTape::maxMarks);
    EXPECT_TRUE(tape.truncated);
    // Comparing the duration with itself leaves start and kind to be checked. Old mark 1 was the
    // machine's, hence true.
    EXPECT_EQ(tape.marks.front(), (Mark{0, tape.marks.front().duration, true}));
    // Later marks keep their place in time, the new one included.
    EXPECT_NEAR(tape.marks[1].start, 0.5, 1e-9);
    EXPECT_NEAR(tape.marks.back().start, 0.5 * (SessionTape::maxMarks - 1), 1e-9);
    // The origin moves to the new first mark, 10 + 0.5, so later presses on the same clock still
    // land in the right place.
    EXPECT_NEAR(*tape.origin, 10.5, 1e-9);
    EXPECT_EQ(tape.letters, (std::vector<Letter>{{"S", 0, 3, false}, {"R", 0, 2, false}}));
    EXPECT_EQ(tape.wordStarts, (std::vector<qsizetype>{4}));

    // The pending marks moved with the tape.
    tape.letter("T", false);
    // The pending marks began at 4, now 3, and run to index maxMarks - 1, which makes maxMarks - 3
    // of them.
    EXPECT_EQ(tape.letters.back(), (Letter{"T", 3, SessionTape::maxMarks - 3, false}));
}

TEST(SessionTape, DropOldestShiftsEverything) {
    SessionTape tape;
    // The times are multiples of 1/8 and exact in binary, so the tapes below can be compared with
    // EXPECT_EQ.
    key(tape, 1, 1.125, hand);
    key(tape, 1.25, 1.375, machine);
    key(tape, 1.5, 1.625, hand);
    tape.letter("A", false, machine);
    tape.wordGap();
    key(tape, 2, 2.125, machine);
    key(tape, 2.25, 2.375, hand);

    SessionTape unchanged = tape;
    unchanged.dropOldest(0);
    EXPECT_EQ(unchanged, tape);
    EXPECT_FALSE(unchanged.truncated);

    SessionTape two = tape;
    // Marks 2, 3 and 4 remain, and their starts 0.5, 1 and 1.25 each lose 0.5. Letter A goes with
    // mark 1, and word start 3 becomes 1.
    two.dropOldest(2);
    EXPECT_EQ(
        two, tapeOf({{0, 0.125, hand}, {0.5, 0.125, machine}, {0.75, 0.125, hand}}, {}, {1}, true));
    EXPECT_EQ(two.origin, 1.5);
    // The hand's marks were pending from mark 0, which is gone, so they now begin at the first
    // survivor. The machine's began at mark 3, which becomes 3 - 2 = 1.
    EXPECT_EQ(two.pendingFirst, (std::map<bool, qsizetype>{{hand, 0}, {machine, 1}}));
    EXPECT_EQ(two.lastOfKind, (std::map<bool, qsizetype>{{hand, 2}, {machine, 1}}));

    SessionTape all = tape;
    // More than the five marks there are: the tape is emptied, and the maps must not keep indexes
    // of marks that are gone.
    all.dropOldest(99);
    EXPECT_EQ(all, tapeOf({}, {}, {}, true));
    EXPECT_TRUE(all.pendingFirst.empty());
    EXPECT_TRUE(all.lastOfKind.empty());
}

TEST(SessionTape, EqualityComparesTheStoredTapeOnly) {
    SessionTape recorded;
    key(recorded, 3, 3.25);
    // An open mark enters the list at markUp, and a word gap needs a next mark to point at, so
    // neither affects equality; nor does the origin of 3.
    recorded.markDown(4, machine);
    recorded.wordGap();
    EXPECT_EQ(recorded, tapeOf({{0, 0.25, hand}}));
    EXPECT_NE(recorded, tapeOf({{0, 0.25, machine}}));
    EXPECT_NE(recorded, tapeOf({{0, 0.25, hand}}, {}, {}, true));
    EXPECT_NE(recorded, tapeOf({{0, 0.25, hand}}, {{"E", 0, 1, false}}));
}

TEST(SessionTape, WritesAllFourKeys) {
    // nlohmann::json sorts object keys, so they appear in alphabetical order, not in that of the
    // fields.
    EXPECT_EQ(SessionTape().toJson().dump(),
              R"({"letters":[],"marks":[],"truncated":false,"wordStarts":[]})");
    const SessionTape tape = tapeOf({{0, 0.06, hand}, {0.12, 0.18, machine}},
                                    {{QStringLiteral("\u00C4"), 0, 2, true}}, {1}, true);
    EXPECT_EQ(tape.toJson().dump(),
              R"({"letters":[{"count":2,"first":0,"text":"Ä","uncertain":true}],)"
              R"("marks":[{"duration":0.06,"machine":false,"start":0.0},)"
              R"({"duration":0.18,"machine":true,"start":0.12}],)"
              R"("truncated":true,"wordStarts":[1]})");
}

TEST(SessionTape, ReadsBackWhatItWrote) {
    SessionTape tape;
    // These times leave rounding noise in starts and durations. dump writes enough digits to
    // restore a double, so exact equality has to hold.
    key(tape, 100.001, 100.0613);
    key(tape, 100.2, 100.38, machine);
    tape.letter(QStringLiteral("\u00C9"), false);
    tape.wordGap();
    key(tape, 101.7, 101.9);
    tape.letter("SK", false);
    // Overlaps both letters before it. Reading checks a letter's span against the marks, not
    // against its neighbours.
    tape.letters.push_back({"?", 1, 2, true});
    tape.truncated = true;

    const Read back = read(json::parse(tape.toJson().dump(2)));
    ASSERT_TRUE(back.tape);
    EXPECT_EQ(*back.tape, tape);
    EXPECT_TRUE(back.dropped.empty());
    EXPECT_FALSE(back.tape->origin);
    EXPECT_TRUE(back.tape->pendingFirst.empty());
}

TEST(SessionTape, LossyReadingKeepsEverySoundPiece) {
    struct Case {
        const char* stored;
        SessionTape tape;
        std::vector<std::string> dropped;
    };
    // In the longest case stored marks 1 and 6 go, so 0, 2, 3, 4 and 5 become 0 to 4. N keeps two
    // of its three marks, while A and O covered a single lost mark and go with it. Word start 1
    // moves to stored mark 2, 4 becomes 3, and 6 has no survivor after it. The last one, 3, would
    // become 2, which breaks the ascent, so it is dropped.
    const Case cases[] = {
        {R"({"marks": [{"start": 0, "duration": 0.1, "machine": false},
                       {"start": -1, "duration": 0.1, "machine": false},
                       {"start": 0.3, "duration": 0.1, "machine": false}],
             "letters": [{"text": "I", "first": 0, "count": 3, "uncertain": false}],
             "wordStarts": [1], "truncated": false})",
         tapeOf({{0, 0.1, hand}, {0.3, 0.1, hand}}, {{"I", 0, 2, false}}, {1}),
         {"tape.marks.1"}},
        {R"({"marks": [{"start": 0, "duration": 0.1, "machine": true}], "letters": 7})",
         tapeOf({{0, 0.1, machine}}),
         {"tape.letters"}},
        {R"({"marks": [{"start": 0, "duration": 0.1, "machine": false},
                       {"start": 0.2, "duration": 0.1, "machine": false},
                       {"start": 0.4, "duration": 0.1, "machine": false}],
             "letters": [{"text": "E", "first": 0, "count": 0, "uncertain": false},
                         {"text": "I", "first": 1, "count": 2, "uncertain": true}],
             "wordStarts": [2, 2]})",
         tapeOf({{0, 0.1, hand}, {0.2, 0.1, hand}, {0.4, 0.1, hand}}, {{"I", 1, 2, true}}, {2}),
         {"tape.letters.0", "tape.wordStarts.1"}},
        // Wrong kinds inside the entries.
        {R"({"marks": [3, {"start": "0", "duration": 0.1, "machine": false},
                       {"start": 0, "duration": 0.1, "machine": 1},
                       {"start": 0, "machine": false},
                       {"start": 1, "duration": 0.5, "machine": true}],
             "letters": [{"text": 5, "first": 4, "count": 1, "uncertain": false},
                         {"text": "A", "first": 4.5, "count": 1, "uncertain": false},
                         {"text": "A", "first": 4, "count": 1},
                         {"text": "T", "first": 4.0, "count": 1, "uncertain": false}],
             "wordStarts": ["4", 4.5, null, true, 4], "truncated": "yes"})",
         tapeOf({{1, 0.5, machine}}, {{"T", 0, 1, false}}, {0}),
         {"tape.marks.0", "tape.marks.1", "tape.marks.2", "tape.marks.3", "tape.letters.0",
          "tape.letters.1", "tape.letters.2", "tape.wordStarts.0", "tape.wordStarts.1",
          "tape.wordStarts.2", "tape.wordStarts.3", "tape.truncated"}},
        // Spans and word starts outside the tape, or on marks that did not survive.
        {R"({"marks": [{"start": 0, "duration": 0.1, "machine": false},
                       {"start": 0.2, "duration": -0.1, "machine": false},
                       {"start": 0.4, "duration": 0.1, "machine": false},
                       {"start": 0.6, "duration": 0.1, "machine": false, "extra": 1},
                       {"start": 0.8, "duration": 0.1, "machine": false},
                       {"start": 1, "duration": 0.1, "machine": false},
                       {"start": -0.1, "duration": 0.1, "machine": false}],
             "letters": [{"text": "A", "first": 1, "count": 1, "uncertain": false},
                         {"text": "B", "first": -1, "count": 2, "uncertain": false},
                         {"text": "C", "first": 6, "count": 2, "uncertain": false},
                         {"text": "D", "first": 1, "count": 9223372036854775807,
                          "uncertain": false},
                         {"text": "F", "first": 9223372036854775807, "count": 1,
                          "uncertain": false},
                         {"text": "G", "first": 2, "count": 18446744073709551615,
                          "uncertain": false},
                         {"text": "H", "first": 0, "count": 1e300, "uncertain": false},
                         {"text": "N", "first": 0, "count": 3, "uncertain": false},
                         {"text": "O", "first": 6, "count": 1, "uncertain": false}],
             "wordStarts": [-1, 1, 6, 7, 4, 9223372036854775807, 3], "truncated": true})",
         tapeOf(
             {{0, 0.1, hand}, {0.4, 0.1, hand}, {0.6, 0.1, hand}, {0.8, 0.1, hand}, {1, 0.1, hand}},
             {{"N", 0, 2, false}}, {1, 3}, true),
         {"tape.marks.1", "tape.marks.6", "tape.letters.0", "tape.letters.1", "tape.letters.2",
          "tape.letters.3", "tape.letters.4", "tape.letters.5", "tape.letters.6", "tape.letters.8",
          "tape.wordStarts.0", "tape.wordStarts.2", "tape.wordStarts.3", "tape.wordStarts.5",
          "tape.wordStarts.6"}},
        // Absent and null keys are no damage.
        {R"({})", SessionTape(), {}},
        {R"({"marks": null, "letters": null, "wordStarts": null, "truncated": null})",
         SessionTape(),
         {}},
        {R"({"marks": {}, "letters": [], "wordStarts": "1", "truncated": 1})",
         SessionTape(),
         {"tape.marks", "tape.wordStarts", "tape.truncated"}},
    };
    for (const Case& c : cases) {
        // A number's value counts, not its spelling: a first of 4.0 reads as 4, while 4.5 is
        // skipped. A mark or letter that lacks a key is skipped, unlike a key missing at the top
        // level.
        const Read result = read(c.stored);
        ASSERT_TRUE(result.tape) << c.stored;
        EXPECT_EQ(*result.tape, c.tape) << c.stored;
        // Order matters: marks, letters, wordStarts, then truncated.
        EXPECT_EQ(result.dropped, c.dropped) << c.stored;
    }
}

TEST(SessionTape, OnlyAValueThatIsNotAnObjectFailsToRead) {
    for (const char* stored : {"[]", "null", "3", "\"tape\"", "true"}) {
        const Read result = read(stored);
        ASSERT_FALSE(result.tape) << stored;
        EXPECT_EQ(result.tape.error().path, "tape") << stored;
        EXPECT_TRUE(result.dropped.empty()) << stored;
    }
    // Without a collector the same pieces are dropped, and nothing is named.
    const json stored = json::parse(R"({"marks": [1, {"start": 0, "duration": 0, "machine": true}],
                                        "wordStarts": [0, 0]})");
    // Stored mark 0 is no object, so the first word start of 0 moves to stored mark 1, now index
    // 0. The second 0 repeats it and is dropped. A duration of 0 is sound.
    const auto alone = SessionTape::fromJson(JsonReader(stored, "tape"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(*alone, tapeOf({{0, 0, machine}}, {}, {0}));
}

TEST(SessionTape, NonFiniteTimesAreDropped) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Built in memory, as JSON text cannot express infinity or NaN.
    json stored = {{"marks", json::array()}};
    for (const auto& [start, duration] : std::vector<std::pair<double, double>>{{infinity, 0.1},
                                                                                {0, infinity},
                                                                                {notANumber, 0.1},
                                                                                {0, notANumber},
                                                                                {-infinity, 0},
                                                                                {0.5, 0.25}}) {
        stored["marks"].push_back({{"start", start}, {"duration", duration}, {"machine", false}});
    }
    stored["letters"] = {
        {{"text", "E"}, {"first", 0}, {"count", 6}, {"uncertain", false}},
        {{"text", "E"}, {"first", notANumber}, {"count", 1}, {"uncertain", false}}};
    stored["wordStarts"] = {infinity, 0};

    const Read result = read(stored);
    ASSERT_TRUE(result.tape);
    // Stored mark 5 alone is left, so the letter's six marks shrink to one, and word start 0
    // passes over five bad marks to reach it.
    EXPECT_EQ(*result.tape, tapeOf({{0.5, 0.25, hand}}, {{"E", 0, 1, false}}, {0}));
    EXPECT_EQ(result.dropped, (std::vector<std::string>{
                                  "tape.marks.0", "tape.marks.1", "tape.marks.2", "tape.marks.3",
                                  "tape.marks.4", "tape.letters.1", "tape.wordStarts.0"}));
}

// Every value of a sound tape, each in turn replaced by values of every kind: the reader never
// fails or throws, names each skipped piece once, and keeps what it keeps consistent.
TEST(SessionTape, HostileValuesNeverBreakTheReader) {
    SessionTape tape;
    key(tape, 0, 0.1);
    key(tape, 0.2, 0.3, machine);
    tape.letter("A", false);
    tape.wordGap();
    key(tape, 0.6, 0.7);
    key(tape, 0.8, 0.9);
    tape.letter("I", false);
    const json sound = tape.toJson();

    std::vector<json::json_pointer> places;
    // Takes itself as `self`, since a lambda has no name to call, and needs the explicit void
    // because its return type cannot be deduced while it calls itself. Containers are listed as
    // well as their members, so whole lists and entries get replaced too.
    const auto collect = [&places](const auto& self, const json& value,
                                   const json::json_pointer& at) -> void {
        places.push_back(at);
        if (value.is_object()) {
            for (const auto& [name, member] : value.items()) {
                self(self, member, at / name);
            }
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                self(self, value[i], at / i);
            }
        }
    };
    collect(collect, sound, json::json_pointer());

    const double infinity = std::numeric_limits<double>::infinity();
    // Mixes wrong types with right types out of range, such as -1 for a time, 1.5 for an index and
    // the integer limits for span arithmetic. Some values fit some places, so a replacement need
    // not cause a drop.
    const json hostile[] = {nullptr,
                            true,
                            "text",
                            -1,
                            0,
                            1.5,
                            1e308,
                            -1e308,
                            infinity,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::uint64_t>::max(),
                            json::array(),
                            json::array({1, 2}),
                            json::object()};
    for (const json::json_pointer& place : places) {
        // The empty pointer is the root, and replacing that with a value that is not an object
        // does fail to read.
        if (place.empty()) {
            continue;
        }
        for (const json& value : hostile) {
            json damaged = sound;
            damaged[place] = value;
            // dump writes infinity and NaN as null, so three of the values look alike in this
            // text.
            const std::string context = place.to_string() + " = " + value.dump();
            Read result;
            EXPECT_NO_THROW(result = read(damaged)) << context;
            ASSERT_TRUE(result.tape) << context;
            expectSound(*result.tape, context);
            // The set folds repeated names, so equal sizes mean that no piece was named twice.
            std::set<std::string> names(result.dropped.begin(), result.dropped.end());
            EXPECT_EQ(names.size(), result.dropped.size()) << context;
        }
    }
}
