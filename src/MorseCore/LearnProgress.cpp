/*
 * Keeps a learner's record: attempts and review box per character, lesson steps per chapter,
 * practice days and the chapters once opened. Recording an attempt introduces the character if
 * needed, numbers the attempt from one sequence shared by all characters, and trims the older
 * ones. Unlocking, the suggested chapter and the focus are worked out from these records on
 * demand, while the opened set preserves unlocks that later mistakes would undo. Loading is
 * forgiving: entries that do not read are noted and left out, and only the version check refuses a
 * whole file. The fromJson of Attempt and CharacterStats are strict instead.
 */
#include "MorseCore/LearnProgress.h"

#include "MorseCore/Calibration.h"
#include "MorseCore/Leitner.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace kestrune {

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// One past the number, held at the largest: beyond it no new number exists, and repeating the
// last one only ties the order of two attempts.
std::int64_t after(std::int64_t number) {
    return number == largest ? largest : number + 1;
}

bool isFinite(const std::optional<double>& value) {
    // An absent value passes, so callers can hand it on unchanged.
    return !value || std::isfinite(*value);
}

// The values of the last `count` of them.
template <typename Value>
std::vector<Value> lastOf(std::vector<Value> values, std::size_t count) {
    // With a count of 10, a list of 12 loses its first two and a list of 7 stays whole. The order
    // is kept, so the input must run from oldest to newest.
    if (values.size() > count) {
        values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(count));
    }
    return values;
}

// The median of one optional measure over the last 10 attempts of a kind that have it.
template <typename Measure>
std::optional<double> recentMedian(const std::vector<Attempt>& attempts, AttemptKind kind,
                                   Measure measure) {
    std::vector<double> values;
    for (const Attempt& attempt : attempts) {
        // Attempts without the measure are skipped before the window is cut, so they take up none
        // of its places and older measured ones can still count.
        if (attempt.kind == kind && (attempt.*measure)) {
            values.push_back(*(attempt.*measure));
        }
    }
    return median(lastOf(std::move(values), CharacterStats::window));
}

std::vector<std::int64_t> chapterNumbers(const Course& course) {
    std::vector<std::int64_t> numbers;
    numbers.reserve(course.chapters.size());
    for (const Chapter& chapter : course.chapters) {
        numbers.push_back(chapter.number);
    }
    // Sorted and free of duplicates: isUnlocked runs a binary search on the result, and several
    // callers take its front as the first chapter.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

const Chapter* findChapter(const Course& course, std::int64_t number) {
    const auto found =
        std::find_if(course.chapters.begin(), course.chapters.end(),
                     [number](const Chapter& chapter) { return chapter.number == number; });
    // The pointer reaches into the course's own list, so it is valid only while that list is
    // unchanged. If a number occurs twice, the earlier chapter in the list is found.
    return found == course.chapters.end() ? nullptr : &*found;
}

bool isCompleted(const std::map<std::int64_t, LessonRecord>& lessons, std::int64_t chapter) {
    const auto found = lessons.find(chapter);
    // A chapter with no record and one with only some steps done both count as not completed.
    return found != lessons.end() && found->second.completed.has_value();
}

// A number written in decimal: one optional sign, then digits only (leading zeros allowed).
std::optional<std::int64_t> decimalKey(const std::string& key) {
    std::size_t position = 0;
    bool negative = false;
    if (!key.empty() && (key[0] == '+' || key[0] == '-')) {
        negative = key[0] == '-';
        position = 1;
    }
    // Refuses an empty key and a lone sign.
    if (position == key.size()) {
        return std::nullopt;
    }
    // Accumulated negatively, so that the most negative number reads too.
    std::int64_t value = 0;
    for (; position < key.size(); ++position) {
        const char digit = key[position];
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        const int units = digit - '0';
        // Tests before multiplying whether the next digit still fits, as signed overflow is
        // undefined. At -922337203685477580 the digit 8 passes and gives the smallest number
        // exactly; for the digit 9 the bound becomes -922337203685477579, so the key is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + units) / 10) {
            return std::nullopt;
        }
        value = value * 10 - units;
    }
    if (!negative) {
        // The smallest number has no positive counterpart, so 9223372036854775808 without a minus
        // sign is refused, where negating it would overflow.
        if (value == std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

// A present member read by `read`; absent or null is none.
template <typename Read>
auto presentMember(const JsonReader& json, std::string_view key, Read read)
    -> Decoded<std::optional<typename std::invoke_result_t<Read, const JsonReader&>::value_type>> {
    using Value = typename std::invoke_result_t<Read, const JsonReader&>::value_type;
    if (!json.has(key)) {
        return std::optional<Value>();
    }
    const auto member = json.member(key);
    if (!member) {
        return std::unexpected(member.error());
    }
    auto value = read(*member);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<Value>(*std::move(value));
}

Decoded<std::optional<Day>> optionalDay(const JsonReader& json, std::string_view key) {
    return presentMember(json, key, [](const JsonReader& member) { return Day::fromJson(member); });
}

// A number that is not finite cannot be written back; it reads as damage.
Decoded<std::optional<double>> optionalFinite(const JsonReader& json, std::string_view key) {
    auto value = json.optionalNumber(key);
    // A read error and an absent number both pass through unchanged; only a number that is there
    // is tested.
    if (value && *value && !std::isfinite(**value)) {
        return std::unexpected(DecodeError{json.pathOf(key), "The number is not finite."});
    }
    return value;
}

// The forgiving reader of one stored attempt: a value of the wrong kind, a missing or unknown
// kind, a missing "correct" or "day" fails it; a missing sequence is 0.
Decoded<Attempt> storedAttempt(const JsonReader& json) {
    if (const auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    const auto kindText = json.optionalString("kind");
    const auto day = optionalDay(json, "day");
    const auto correct = json.optionalBoolean("correct");
    const auto seconds = optionalFinite(json, "seconds");
    const auto wpm = optionalFinite(json, "wpm");
    const auto sequence = json.optionalInteger("sequence");
    // All members are read first, and the first failure in this list is the one reported. The
    // pointers refer to the locals above, which outlive the loop.
    for (const DecodeError* failure :
         {kindText ? nullptr : &kindText.error(), day ? nullptr : &day.error(),
          correct ? nullptr : &correct.error(), seconds ? nullptr : &seconds.error(),
          wpm ? nullptr : &wpm.error(), sequence ? nullptr : &sequence.error()}) {
        if (failure) {
            return std::unexpected(*failure);
        }
    }
    // A missing kind and an unknown word both end up as no kind here, so one check below covers
    // the two.
    const std::optional<AttemptKind> kind = *kindText ? attemptKind(**kindText) : std::nullopt;
    if (!kind) {
        return std::unexpected(json.error("No listen or send kind."));
    }
    if (!*correct) {
        return std::unexpected(json.keyNotFound("correct"));
    }
    if (!*day) {
        return std::unexpected(json.keyNotFound("day"));
    }
    return Attempt{*kind, **correct, *seconds, *wpm, **day, sequence->value_or(0)};
}

// The forgiving reader of one character record; the attempts that do not read are named one by
// one, and so is "attempts" when more than the kept ones were stored.
Decoded<CharacterStats> storedCharacter(const JsonReader& json) {
    if (const auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    const auto attempts = json.optionalArray("attempts");
    const auto box = json.optionalInteger("box");
    const auto due = optionalDay(json, "due");
    const auto introduced = optionalDay(json, "introduced");
    for (const DecodeError* failure :
         {attempts ? nullptr : &attempts.error(), box ? nullptr : &box.error(),
          due ? nullptr : &due.error(), introduced ? nullptr : &introduced.error()}) {
        if (failure) {
            return std::unexpected(*failure);
        }
    }

    std::vector<Attempt> kept;
    if (*attempts) {
        kept = (*attempts)->lossyElements(storedAttempt);
    }
    // Trimming applies the same limit per kind that record keeps, so a file with longer lists
    // cannot bring more attempts into memory.
    CharacterStats::Trimmed trimmed = CharacterStats::trimmed(std::move(kept));
    if (trimmed.dropped) {
        json.noteDropped(json.pathOf("attempts"));
    }

    CharacterStats stats;
    stats.attempts = std::move(trimmed.attempts);
    const std::int64_t storedBox = box->value_or(Leitner::firstBox);
    // Clamped while still 64 bits wide, then narrowed: cast first, 4294967297 would typically turn
    // into 1, whereas now it becomes the last box. A box out of range is thus corrected here,
    // while CharacterStats::fromJson refuses it.
    stats.box =
        static_cast<int>(std::clamp<std::int64_t>(storedBox, Leitner::firstBox, Leitner::lastBox));
    // The oldest attempt that survived the trimming, used as a date of last resort.
    const std::optional<Day> first =
        stats.attempts.empty() ? std::nullopt : std::optional<Day>(stats.attempts.front().day);
    // Each day falls back on the other before the first attempt's day. With only "due" stored,
    // both become that day; with neither, both become the first attempt's day; with no attempts
    // either, the record fails and the caller leaves it out.
    const std::optional<Day> introducedDay = *introduced ? *introduced : (*due ? *due : first);
    const std::optional<Day> dueDay = *due ? *due : (*introduced ? *introduced : first);
    if (!introducedDay || !dueDay) {
        return std::unexpected(json.error("No day to place the record."));
    }
    stats.introduced = *introducedDay;
    stats.due = *dueDay;
    return stats;
}

} // namespace

// Attempt

nlohmann::json Attempt::toJson() const {
    nlohmann::json json = {
        {"kind", rawValue(kind).toStdString()},
        {"correct", correct},
        {"day", day.toJson()},
        {"sequence", sequence},
    };
    // Absent measures are left out instead of being written as null.
    if (seconds) {
        json["seconds"] = *seconds;
    }
    if (wpm) {
        json["wpm"] = *wpm;
    }
    return json;
}

Decoded<Attempt> Attempt::fromJson(const JsonReader& json) {
    const auto kindMember = json.member("kind");
    if (!kindMember) {
        return std::unexpected(kindMember.error());
    }
    // Everything is read before the checks, so their order decides which error is reported when
    // several members are bad: kind, correct, seconds, wpm, day, sequence. Unlike storedAttempt,
    // this reader has no default for a missing sequence.
    const auto kind = attemptKindFromJson(*kindMember);
    const auto correct = json.boolean("correct");
    const auto seconds = json.optionalNumber("seconds");
    const auto wpm = json.optionalNumber("wpm");
    const auto dayMember = json.member("day");
    const auto sequence = json.integer("sequence");
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (!correct) {
        return std::unexpected(correct.error());
    }
    if (!seconds) {
        return std::unexpected(seconds.error());
    }
    if (!wpm) {
        return std::unexpected(wpm.error());
    }
    if (!dayMember) {
        return std::unexpected(dayMember.error());
    }
    const auto day = Day::fromJson(*dayMember);
    if (!day) {
        return std::unexpected(day.error());
    }
    if (!sequence) {
        return std::unexpected(sequence.error());
    }
    return Attempt{*kind, *correct, *seconds, *wpm, *day, *sequence};
}

// CharacterStats

std::vector<Attempt> CharacterStats::recent() const {
    // Sends are picked before the window is cut, so listening practice neither fills the window
    // nor affects accuracy and unlockReady, which are both built on it.
    std::vector<Attempt> sends;
    std::copy_if(attempts.begin(), attempts.end(), std::back_inserter(sends),
                 [](const Attempt& attempt) { return attempt.kind == AttemptKind::send; });
    return lastOf(std::move(sends), window);
}

int CharacterStats::keyed() const {
    // Counts the stored attempts only. Once trimmed starts dropping older sends, the number stops
    // growing, so it is not a lifetime total.
    return static_cast<int>(
        std::count_if(attempts.begin(), attempts.end(),
                      [](const Attempt& attempt) { return attempt.kind == AttemptKind::send; }));
}

std::optional<double> CharacterStats::accuracy() const {
    // This local hides the window constant of the class within the method.
    const std::vector<Attempt> window = recent();
    // No sends means no accuracy, which differs from an accuracy of 0 and avoids dividing by zero.
    if (window.empty()) {
        return std::nullopt;
    }
    const auto right = std::count_if(window.begin(), window.end(),
                                     [](const Attempt& attempt) { return attempt.correct; });
    return static_cast<double>(right) / static_cast<double>(window.size());
}

bool CharacterStats::unlockReady() const {
    const std::vector<Attempt> window = recent();
    const auto right = std::count_if(window.begin(), window.end(),
                                     [](const Attempt& attempt) { return attempt.correct; });
    const auto wrong = static_cast<std::ptrdiff_t>(window.size()) - right;
    // The least number of correct sends comes first, so a short run of right answers cannot pass
    // on its share alone.
    if (right < unlockCorrect) {
        return false;
    }
    // Either test is enough. The limit on wrong sends helps small windows, where one miss weighs
    // heavily: four right and one wrong is a share of only 0.8.
    return accuracy().value_or(0) >= unlockAccuracy || wrong <= unlockMostWrong;
}

std::optional<double> CharacterStats::listenSeconds() const {
    return recentMedian(attempts, AttemptKind::listen, &Attempt::seconds);
}

std::optional<double> CharacterStats::sendWPM() const {
    return recentMedian(attempts, AttemptKind::send, &Attempt::wpm);
}

// Keeps the latest attempts of each kind, counted separately so that many listens cannot push out
// the sends that unlocking depends on. If the limit were 2, the list send, listen, send, send
// would lose its first send, keep the other three in order and report a drop.
CharacterStats::Trimmed CharacterStats::trimmed(std::vector<Attempt> attempts) {
    int listens = 0;
    int sends = 0;
    std::vector<bool> keep(attempts.size(), false);
    // Walks from newest to oldest, so the places go to the latest attempts. The decrement sits in
    // the condition because an unsigned index can never fall below zero.
    for (std::size_t index = attempts.size(); index-- > 0;) {
        int& count = attempts[index].kind == AttemptKind::send ? sends : listens;
        if (count < kept) {
            keep[index] = true;
            ++count;
        }
    }
    Trimmed result;
    result.attempts.reserve(static_cast<std::size_t>(listens + sends));
    // A second pass runs forward to restore the oldest-first order that lastOf and storedCharacter
    // count on.
    for (std::size_t index = 0; index < attempts.size(); ++index) {
        if (keep[index]) {
            result.attempts.push_back(std::move(attempts[index]));
        } else {
            result.dropped = true;
        }
    }
    return result;
}

nlohmann::json CharacterStats::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Attempt& attempt : attempts) {
        list.push_back(attempt.toJson());
    }
    return {
        {"attempts", std::move(list)},
        {"box", box},
        {"due", due.toJson()},
        {"introduced", introduced.toJson()},
    };
}

Decoded<CharacterStats> CharacterStats::fromJson(const JsonReader& json) {
    const auto list = json.array("attempts");
    if (!list) {
        return std::unexpected(list.error());
    }
    CharacterStats stats;
    for (std::size_t index = 0; index < list->size(); ++index) {
        // One attempt that does not read fails the whole record, in contrast to storedCharacter,
        // which keeps the rest. Nothing is trimmed here either.
        auto attempt = Attempt::fromJson(list->element(index));
        if (!attempt) {
            return std::unexpected(attempt.error());
        }
        stats.attempts.push_back(*std::move(attempt));
    }
    const auto box = json.integer("box");
    if (!box) {
        return std::unexpected(box.error());
    }
    // Checked at full width, so the cast below cannot change the number.
    if (*box < Leitner::firstBox || *box > Leitner::lastBox) {
        return std::unexpected(DecodeError{json.pathOf("box"), "The box is not 1 to 5."});
    }
    stats.box = static_cast<int>(*box);
    // Both days are required and read the same way. The pairs hold pointers into stats, so the
    // assignment at the end of the loop fills the fields themselves.
    for (auto [key, day] : {std::pair{"due", &stats.due}, {"introduced", &stats.introduced}}) {
        const auto member = json.member(key);
        if (!member) {
            return std::unexpected(member.error());
        }
        const auto read = Day::fromJson(*member);
        if (!read) {
            return std::unexpected(read.error());
        }
        *day = *read;
    }
    return stats;
}

// LessonRecord

nlohmann::json LessonRecord::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    // Going through allLessonSteps and not the record's own set gives the written list a fixed
    // order, whatever order the steps were done in.
    for (const LessonStep step : allLessonSteps) {
        if (steps.contains(step)) {
            list.push_back(kestrune::toJson(step));
        }
    }
    nlohmann::json json = {{"steps", std::move(list)}};
    if (completed) {
        json["completed"] = completed->toJson();
    }
    return json;
}

Decoded<LessonRecord> LessonRecord::fromJson(const JsonReader& json) {
    if (const auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    const auto list = json.optionalArray("steps");
    if (!list) {
        return std::unexpected(list.error());
    }
    const auto completed = optionalDay(json, "completed");
    if (!completed) {
        return std::unexpected(completed.error());
    }
    LessonRecord record;
    record.completed = *completed;
    // A record without a list of steps is valid and keeps its completion day, if it has one.
    if (!*list) {
        return record;
    }
    bool unknown = false;
    for (std::size_t index = 0; index < (*list)->size(); ++index) {
        // A step that is not a string fails the whole record, while a string that names no known
        // step only costs that step.
        const auto text = (*list)->element(index).string();
        if (!text) {
            return std::unexpected(text.error());
        }
        if (const auto step = lessonStep(*text)) {
            record.steps.insert(*step);
        } else {
            unknown = true;
        }
    }
    // Noted once for the whole list, however many unknown steps it held.
    if (unknown) {
        json.noteDropped(json.pathOf("steps"));
    }
    return record;
}

// LearnProgress

void LearnProgress::introduce(const MorseGlyph& glyph, Day day) {
    // try_emplace does nothing when the character is already there, so its attempts, box and days
    // survive a repeated call. A new one starts in the first box and is due the same day.
    characters.try_emplace(glyph.key(), CharacterStats{{}, Leitner::firstBox, day, day});
}

void LearnProgress::record(const std::vector<RecordedAttempt>& attempts, Day day,
                           const Course& course) {
    // Saves the chapters open before these attempts count, since new mistakes can push a glyph out
    // of unlockReady and close a chapter again. This also catches a chapter opened by complete,
    // which does not update the set itself.
    rememberOpened(course);
    for (const RecordedAttempt& attempt : attempts) {
        record(attempt.glyph, attempt.kind, attempt.correct, attempt.seconds, attempt.wpm, day);
    }
    // The second pass saves the chapters that these attempts have just opened.
    rememberOpened(course);
}

void LearnProgress::record(const MorseGlyph& glyph, AttemptKind kind, bool correct,
                           std::optional<double> seconds, std::optional<double> wpm, Day day) {
    // Must come first: it guarantees the entry that at() looks up, which would otherwise throw for
    // a new glyph.
    introduce(glyph, day);
    CharacterStats& stats = characters.at(glyph.key());
    // A measure that is not finite is stored as absent, because storedAttempt would reject the
    // attempt on loading. The attempt itself still counts.
    stats.attempts.push_back(Attempt{kind, correct, isFinite(seconds) ? seconds : std::nullopt,
                                     isFinite(wpm) ? wpm : std::nullopt, day, nextSequence});
    // The number is shared by all characters, which lets currentWPM put their attempts into one
    // order.
    nextSequence = after(nextSequence);
    stats.attempts = CharacterStats::trimmed(std::move(stats.attempts)).attempts;
    days.insert(day);
}

void LearnProgress::rememberOpened(const Course& course) {
    const std::vector<std::int64_t> numbers = chapterNumbers(course);
    if (numbers.empty()) {
        return;
    }
    for (const std::int64_t number : numbers) {
        // The first chapter is left out because isUnlocked opens it anyway, and loading likewise
        // drops numbers up to 1. Nothing is removed here, so an opened chapter stays open.
        if (number != numbers.front() && !opened.contains(number) && isUnlocked(number, course)) {
            opened.insert(number);
        }
    }
}

void LearnProgress::complete(LessonStep step, std::int64_t chapter, Day day) {
    // The index operator creates an empty record the first time a chapter is touched; the step
    // inserted next makes isUnlocked treat that chapter as open.
    LessonRecord& lesson = lessons[chapter];
    lesson.steps.insert(step);
    // Repeating a finished lesson still records the step, but the day of first completion stays.
    if (lesson.completed) {
        return;
    }
    const bool all =
        std::all_of(lessonOrder.begin(), lessonOrder.end(),
                    [&lesson](LessonStep needed) { return lesson.steps.contains(needed); });
    if (all) {
        lesson.completed = day;
    }
}

void LearnProgress::applySession(const std::unordered_map<MorseGlyph, ReviewTally>& tally,
                                 Day started) {
    for (const auto& [glyph, counts] : tally) {
        // Too few attempts say little about a glyph, so its box and due day are left as they are,
        // and a glyph not yet known is not introduced.
        if (counts.attempts < Leitner::minimumAttempts) {
            continue;
        }
        introduce(glyph, started);
        CharacterStats& stats = characters.at(glyph.key());
        const double share =
            static_cast<double>(counts.correct) / static_cast<double>(counts.attempts);
        const int box = Leitner::box(stats.box, share, counts.attempts);
        const Day candidate = Leitner::due(started, box);
        // A drop to a lower box always takes the new day, even an earlier one. Otherwise the due
        // day only moves later: with the box unchanged and the glyph due on the 12th, a candidate
        // of the 10th is ignored. The test needs the old box, so the new one is stored afterwards.
        if (box < stats.box || candidate > stats.due) {
            stats.due = candidate;
        }
        stats.box = box;
    }
}

std::vector<MorseGlyph> LearnProgress::needs(std::int64_t chapter, const Course& course) const {
    // The smallest number has no predecessor, and subtracting 1 from it would overflow.
    if (chapter == std::numeric_limits<std::int64_t>::min()) {
        return {};
    }
    const Chapter* previous = findChapter(course, chapter - 1);
    if (!previous) {
        return {};
    }
    std::vector<MorseGlyph> needed;
    // Only the glyphs new in the chapter before count: for chapter 3 these are the ones chapter 2
    // introduced, not those of chapter 1. A glyph never practised has no record and is still
    // needed. An empty result can also mean that there is no previous chapter, so isUnlocked
    // checks the chapter itself first.
    for (const MorseGlyph& glyph : previous->newGlyphs) {
        const auto found = characters.find(glyph.key());
        if (found == characters.end() || !found->second.unlockReady()) {
            needed.push_back(glyph);
        }
    }
    return needed;
}

bool LearnProgress::isUnlocked(std::int64_t chapter, const Course& course) const {
    const std::vector<std::int64_t> numbers = chapterNumbers(course);
    // Turns away numbers the course does not have. It also covers an empty course, so front()
    // below always has an element.
    if (!std::binary_search(numbers.begin(), numbers.end(), chapter)) {
        return false;
    }
    // A remembered chapter opens without another look at the glyphs, which is what keeps it open
    // after a bad run.
    if (chapter == numbers.front() || opened.contains(chapter)) {
        return true;
    }
    // A chapter with any step done counts as started and stays open whatever the glyph records
    // say.
    if (const auto lesson = lessons.find(chapter);
        lesson != lessons.end() && !lesson->second.steps.empty()) {
        return true;
    }
    // The first chapter has the smallest number, so this one has a number below it.
    if (!isCompleted(lessons, chapter - 1)) {
        return false;
    }
    // The previous lesson is done, so the glyphs decide: each one it introduced must be ready.
    return needs(chapter, course).empty();
}

bool LearnProgress::courseDone(const Course& course) const {
    // all_of is true for an empty list, so a course without chapters would count as done.
    if (course.chapters.empty()) {
        return false;
    }
    return std::all_of(
        course.chapters.begin(), course.chapters.end(),
        [this](const Chapter& chapter) { return isCompleted(lessons, chapter.number); });
}

int LearnProgress::suggestedChapter(const Course& course) const {
    std::optional<std::int64_t> lastOpen;
    // Goes upwards and stops at the first open chapter that is not completed. With 1 and 2
    // completed and 3 locked, none qualifies and the answer is 2, the last open one. The 1 at the
    // end is reached only when the course has no chapters.
    for (const std::int64_t number : chapterNumbers(course)) {
        if (!isUnlocked(number, course)) {
            continue;
        }
        if (!isCompleted(lessons, number)) {
            return static_cast<int>(number);
        }
        lastOpen = number;
    }
    return lastOpen ? static_cast<int>(*lastOpen) : 1;
}

std::optional<Focus> LearnProgress::focus(const Course& course) const {
    const std::int64_t suggested = suggestedChapter(course);
    const std::int64_t next = suggested + 1; // a chapter number is an int: no overflow here
    // There is a focus only when the learner is held up: the suggested chapter is completed and
    // the next exists but is locked. The lock can then come only from glyphs that are not ready,
    // so the list returned is not empty.
    if (!isCompleted(lessons, suggested) || !findChapter(course, next) ||
        isUnlocked(next, course)) {
        return std::nullopt;
    }
    return Focus{static_cast<int>(next), needs(next, course)};
}

std::optional<double> LearnProgress::currentWPM() const {
    std::vector<const Attempt*> timed;
    for (const auto& [key, stats] : characters) {
        for (const Attempt& attempt : stats.attempts) {
            if (attempt.kind == AttemptKind::send && attempt.wpm) {
                timed.push_back(&attempt);
            }
        }
    }
    // Each character's list covers only its own attempts, so the numbers are needed to find the
    // latest across all of them. The sort is stable because numbers can tie, for instance when
    // several stored attempts had none and were read as 0.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Attempt* a, const Attempt* b) { return a->sequence < b->sequence; });
    std::vector<double> speeds;
    // The window is cut after sorting, so it holds the latest timed sends overall and not the last
    // ones of whichever character came last.
    for (const Attempt* attempt : lastOf(std::move(timed), speedWindow)) {
        speeds.push_back(*attempt->wpm);
    }
    return median(std::move(speeds));
}

std::optional<double> LearnProgress::clampedHandUnit(std::optional<double> value) {
    // std::min and the comparison below would not filter out a NaN, so values that are not finite
    // are turned into none first.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    if (*value <= handUnitLowest) {
        return handUnitLowest;
    }
    return std::min(*value, handUnitHighest);
}

// Works out the opened chapters for a stored record that has no usable list of them. A started
// chapter counts as open; otherwise the chapter before must be completed and every glyph
// course.known gives for it must pass readyOfOld. That test differs from unlockReady in using
// listens as well as sends.
std::set<std::int64_t> LearnProgress::openedBefore(const LearnProgress& progress,
                                                   const Course& course) {
    const std::vector<std::int64_t> numbers = chapterNumbers(course);
    std::set<std::int64_t> result;
    const auto readyOfOld = [&progress](const MorseGlyph& glyph) {
        const auto found = progress.characters.find(glyph.key());
        if (found == progress.characters.end()) {
            return false;
        }
        const std::vector<Attempt> last = lastOf(found->second.attempts, olderWindow);
        const auto right = std::count_if(last.begin(), last.end(),
                                         [](const Attempt& attempt) { return attempt.correct; });
        // Comparing the count with accuracy times size avoids a division. The first condition
        // refuses short histories, whose share would mean little.
        return static_cast<int>(last.size()) >= olderLeast &&
               static_cast<double>(right) >= olderAccuracy * static_cast<double>(last.size());
    };
    for (const std::int64_t number : numbers) {
        // Left out for the same reason as in rememberOpened: the first chapter is open without
        // being remembered.
        if (number == numbers.front()) {
            continue;
        }
        if (const auto lesson = progress.lessons.find(number);
            lesson != progress.lessons.end() && !lesson->second.steps.empty()) {
            result.insert(number);
            continue;
        }
        if (!isCompleted(progress.lessons, number - 1)) {
            continue;
        }
        // Chapter numbers are ints, so number - 1 fits one.
        const std::vector<MorseGlyph> known = course.known(static_cast<int>(number - 1));
        if (std::all_of(known.begin(), known.end(), readyOfOld)) {
            result.insert(number);
        }
    }
    return result;
}

std::expected<nlohmann::json, LearnProgress::FileError>
LearnProgress::migrate(nlohmann::json object, std::int64_t version) {
    // Only the current version is accepted, and its object is returned unchanged.
    if (version != fileVersion) {
        return std::unexpected(FileError::makeUnknownVersion(version));
    }
    return object;
}

nlohmann::json LearnProgress::toJson() const {
    nlohmann::json characterObject = nlohmann::json::object();
    for (const auto& [key, stats] : characters) {
        characterObject[key.toStdString()] = stats.toJson();
    }
    nlohmann::json lessonObject = nlohmann::json::object();
    for (const auto& [number, lesson] : lessons) {
        // JSON keys are strings, so the chapter number is written in decimal and read back by
        // decimalKey.
        lessonObject[std::to_string(number)] = lesson.toJson();
    }
    nlohmann::json dayList = nlohmann::json::array();
    for (const Day& day : days) {
        dayList.push_back(day.toJson());
    }
    // "opened" is written even when empty, since fromJson takes a missing list as a reason to work
    // the chapters out again with openedBefore.
    nlohmann::json json = {
        {"version", fileVersion},
        {"characters", std::move(characterObject)},
        {"lessons", std::move(lessonObject)},
        {"days", std::move(dayList)},
        {"onboardingDone", onboardingDone},
        {"nextSequence", nextSequence},
        {"opened", opened},
    };
    if (m_handUnit) {
        json["handUnit"] = *m_handUnit;
    }
    return json;
}

std::expected<LearnProgress, LearnProgress::ReadError>
LearnProgress::fromJson(const JsonReader& json) {
    // Comes before all other reading, and is the one point where the whole file is refused. From
    // here on, damage costs only the part it affects.
    if (auto refused = checkFileVersion(json, fileVersion)) {
        return std::unexpected(std::move(*refused));
    }

    LearnProgress progress;
    // Stays empty until an attempt is read, so that a record without attempts can start its
    // numbering at 0.
    std::optional<std::int64_t> highestSequence;

    if (const auto stored = json.orDropped(json.optionalObject("characters"))) {
        for (const auto& [key, value] : stored->value().items()) {
            // The entry shares the list of dropped paths with the main reader, so whatever it
            // notes is reported together with the rest.
            const JsonReader entry(value, stored->pathOf(key), json.dropped());
            if (!MorseGlyph::fromKey(QString::fromStdString(key))) {
                entry.noteDropped();
                continue;
            }
            auto stats = storedCharacter(entry);
            if (!stats) {
                entry.noteDropped();
                continue;
            }
            for (const Attempt& attempt : stats->attempts) {
                // Gathered from the kept attempts of all characters, to check the stored
                // nextSequence against further down.
                highestSequence =
                    std::max(highestSequence.value_or(attempt.sequence), attempt.sequence);
            }
            progress.characters.emplace(QString::fromStdString(key), *std::move(stats));
        }
    }

    if (const auto stored = json.orDropped(json.optionalObject("lessons"))) {
        for (const auto& [key, value] : stored->value().items()) {
            const JsonReader entry(value, stored->pathOf(key), json.dropped());
            const std::optional<std::int64_t> number = decimalKey(key);
            // Chapter numbers start at 1, so keys such as "0", "-2" or "abc" are noted and
            // skipped.
            if (!number || *number < 1) {
                entry.noteDropped();
                continue;
            }
            auto lesson = LessonRecord::fromJson(entry);
            // A second spelling of a number already read ("03" beside "3") is named, so that
            // the file as written is kept before it is rewritten.
            if (!lesson || progress.lessons.contains(*number)) {
                entry.noteDropped();
                continue;
            }
            progress.lessons.emplace(*number, *std::move(lesson));
        }
    }

    if (const auto stored = json.orDropped(json.optionalArray("days"))) {
        // Days that do not read are skipped one at a time, and the set merges repeated ones.
        for (const Day& day : stored->lossyElements(&Day::fromJson)) {
            progress.days.insert(day);
        }
    }

    if (const auto hand = json.orDropped(json.optionalNumber("handUnit"))) {
        if (!std::isfinite(*hand)) {
            json.noteDropped(json.pathOf("handUnit"));
        }
        progress.setHandUnit(*hand);
    }

    progress.onboardingDone =
        json.orDropped(json.optionalBoolean("onboardingDone")).value_or(false);

    const std::int64_t storedSequence =
        json.orDropped(json.optionalInteger("nextSequence")).value_or(0);
    // The next number must lie above every kept attempt, or new attempts would sort among old ones
    // in currentWPM. A stored 5 with a highest attempt of 9 gives 10, while a stored 12 stays 12.
    // Without attempts, a negative stored number becomes 0.
    progress.nextSequence =
        std::max(storedSequence, highestSequence ? after(*highestSequence) : std::int64_t{0});

    // None means that the list is missing or damaged, which differs from an empty list: that one
    // is taken as it stands.
    std::optional<std::set<std::int64_t>> opened;
    if (const auto stored = json.orDropped(json.optionalArray("opened"))) {
        std::set<std::int64_t> numbers;
        bool whole = true;
        for (std::size_t index = 0; index < stored->size() && whole; ++index) {
            const auto number = stored->element(index).integer();
            if (number) {
                // Numbers up to 1 are skipped without a note and do not spoil the list.
                if (*number > 1) {
                    numbers.insert(*number);
                }
            } else {
                // One element that is not an integer discards the whole list, as a partial one
                // would silently close chapters; openedBefore then rebuilds it.
                whole = false;
            }
        }
        if (whole) {
            opened = std::move(numbers);
        } else {
            json.noteDropped(json.pathOf("opened"));
        }
    }
    // Has to come last, because openedBefore judges by the characters and lessons read above.
    progress.opened = opened ? *std::move(opened) : openedBefore(progress, Course::standard());
    return progress;
}

} // namespace kestrune
