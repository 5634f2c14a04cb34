/*
 * Records marks as they are keyed, groups them into letters and words, and converts the tape to
 * and from JSON. markDown opens a mark and markUp appends it; letter or leaveUnprinted then
 * settles the pending marks, while wordGap only arms a flag that the next markUp consumes.
 * Letters, word starts and both maps hold indices into marks, so dropOldest has to move all of
 * them when marks leave the front. fromJson meets the same problem when defective marks are
 * skipped, and solves it with a running count of survivors.
 */
#include "MorseCore/SessionTape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace kestrune {

namespace {

// The map keys a call applies to: the one kind named, or both when none is.
std::vector<bool> kinds(std::optional<bool> machine) {
    if (machine) {
        return {*machine};
    }
    return {false, true};
}

bool isUsableSeconds(double value) {
    return std::isfinite(value) && value >= 0;
}

Decoded<SessionTape::Mark> readMark(const JsonReader& entry) {
    const auto start = entry.number("start");
    if (!start) {
        return std::unexpected(start.error());
    }
    const auto duration = entry.number("duration");
    if (!duration) {
        return std::unexpected(duration.error());
    }
    const auto machine = entry.boolean("machine");
    if (!machine) {
        return std::unexpected(machine.error());
    }
    if (!isUsableSeconds(*start) || !isUsableSeconds(*duration)) {
        return std::unexpected(
            entry.error("A mark needs a finite start and duration of 0 or more."));
    }
    return SessionTape::Mark{*start, *duration, *machine};
}

// A stored letter before its marks are mapped: its span is in positions of the stored marks.
struct StoredLetter {
    QString text;
    std::int64_t first = 0;
    std::int64_t count = 0;
    bool uncertain = false;
};

// Checks only that the fields decode; whether the span fits is left to fromJson, which knows how
// many marks were stored.
Decoded<StoredLetter> readLetter(const JsonReader& entry) {
    auto text = entry.string("text");
    if (!text) {
        return std::unexpected(text.error());
    }
    const auto first = entry.integer("first");
    if (!first) {
        return std::unexpected(first.error());
    }
    const auto count = entry.integer("count");
    if (!count) {
        return std::unexpected(count.error());
    }
    const auto uncertain = entry.boolean("uncertain");
    if (!uncertain) {
        return std::unexpected(uncertain.error());
    }
    return StoredLetter{*std::move(text), *first, *count, *uncertain};
}

} // namespace

// Looks at every mark because the last one need not end last: marks of 5 s at 0 and 1 s at 1 give
// 5.
double SessionTape::duration() const {
    double end = 0;
    for (const Mark& mark : marks) {
        end = std::max(end, mark.start + mark.duration);
    }
    return end;
}

void SessionTape::markDown(double time, bool machine) {
    if (openDown) {
        return;
    }
    // Set at the first press, not its release, so that the first mark starts at 0.
    if (!origin) {
        origin = time;
    }
    openDown = time;
    openMachine = machine;
}

void SessionTape::markUp(double time) {
    if (!openDown || !origin) {
        return;
    }
    // Emptying openDown here makes a second release without a press do nothing.
    const double down = *std::exchange(openDown, std::nullopt);
    // Must come before the index and the start are computed, since dropOldest shifts both the
    // indices and the origin.
    if (static_cast<qsizetype>(marks.size()) >= maxMarks) {
        dropOldest(1);
    }
    const auto index = static_cast<qsizetype>(marks.size());
    if (wordStartPending) {
        wordStartPending = false;
        wordStarts.push_back(index);
    }
    marks.push_back({down - *origin, std::max(time - down, 0.0), openMachine});
    // try_emplace leaves an existing entry alone, so pendingFirst stays at the oldest unsettled
    // mark while lastOfKind moves to each new one.
    pendingFirst.try_emplace(openMachine, index);
    lastOfKind[openMachine] = index;
}

// The span runs from the earliest pending mark to the newest mark of the chosen kinds. With hand
// marks at 3 and 5 and a machine mark at 4, a hand letter gets first 3 and count 3; mark 4 stays
// pending for the machine.
void SessionTape::letter(QString text, bool uncertain, std::optional<bool> machine) {
    const std::vector<bool> letterKinds = kinds(machine);
    std::optional<qsizetype> first;
    for (const bool kind : letterKinds) {
        if (const auto found = pendingFirst.find(kind); found != pendingFirst.end()) {
            first = std::min(first.value_or(found->second), found->second);
        }
    }
    // With nothing pending the text is discarded, as a letter must cover at least one mark.
    if (!first) {
        return;
    }
    qsizetype last = *first;
    for (const bool kind : letterKinds) {
        if (const auto found = lastOfKind.find(kind); found != lastOfKind.end()) {
            last = std::max(last, found->second);
        }
        pendingFirst.erase(kind);
    }
    letters.push_back({std::move(text), *first, last - *first + 1, uncertain});
}

// The marks stay on the tape; only their pending start is forgotten, so the next mark of that kind
// opens a new run.
void SessionTape::leaveUnprinted(std::optional<bool> machine) {
    for (const bool kind : kinds(machine)) {
        pendingFirst.erase(kind);
    }
}

void SessionTape::wordGap() {
    if (!marks.empty()) {
        wordStartPending = true;
    }
}

void SessionTape::dropOldest(qsizetype n) {
    if (n < 1) {
        return;
    }
    n = std::min(n, static_cast<qsizetype>(marks.size()));
    marks.erase(marks.begin(), marks.begin() + n);
    truncated = true;

    // Later marks keep their place in time.
    if (!marks.empty() && marks.front().start > 0) {
        // The origin gains what the starts lose. If the origin is 100 and the new first mark
        // starts at 2, the origin becomes 102, and a press at 110 is stored at 8.
        const double shift = marks.front().start;
        for (Mark& mark : marks) {
            mark.start -= shift;
        }
        if (origin) {
            *origin += shift;
        }
    }

    std::vector<Letter> kept;
    kept.reserve(letters.size());
    for (Letter& letter : letters) {
        // Counts the letter's marks that lie before n. With n = 5, first 3 and count 4 lose two
        // marks and become first 0 and count 2, while first 3 and count 2 lose both and the letter
        // goes.
        const qsizetype dropped = std::min(std::max(n - letter.first, qsizetype{0}), letter.count);
        if (letter.count - dropped > 0) {
            kept.push_back({std::move(letter.text), std::max(letter.first - n, qsizetype{0}),
                            letter.count - dropped, letter.uncertain});
        }
    }
    letters = std::move(kept);

    // A word start at the new first mark goes: nothing before it is left to be apart from.
    std::erase_if(wordStarts, [n](qsizetype start) { return start <= n; });
    // The starts left are all above n, so none falls below 1 and their order holds.
    for (qsizetype& start : wordStarts) {
        start -= n;
    }

    for (const bool kind : {false, true}) {
        const auto last = lastOfKind.find(kind);
        // When the newest mark of a kind is gone, no pending one can be left, so both entries go;
        // a stale index would give the next letter a wrong span.
        if (last == lastOfKind.end() || last->second < n) {
            lastOfKind.erase(kind);
            pendingFirst.erase(kind);
            continue;
        }
        last->second -= n;
        if (const auto pending = pendingFirst.find(kind); pending != pendingFirst.end()) {
            // A pending run cut in the middle keeps its tail: with n = 4, pending 2 and newest 6
            // become 0 and 2.
            pending->second = std::max(pending->second - n, qsizetype{0});
        }
    }
}

nlohmann::json SessionTape::toJson() const {
    // Created as an array so that an empty tape writes an empty list, not null.
    nlohmann::json storedMarks = nlohmann::json::array();
    for (const Mark& mark : marks) {
        storedMarks.push_back(
            {{"start", mark.start}, {"duration", mark.duration}, {"machine", mark.machine}});
    }
    nlohmann::json storedLetters = nlohmann::json::array();
    for (const Letter& letter : letters) {
        // toStdString gives UTF-8, the encoding the JSON library expects in its strings.
        storedLetters.push_back({{"text", letter.text.toStdString()},
                                 {"first", letter.first},
                                 {"count", letter.count},
                                 {"uncertain", letter.uncertain}});
    }
    nlohmann::json json = nlohmann::json::object();
    json["marks"] = std::move(storedMarks);
    json["letters"] = std::move(storedLetters);
    json["wordStarts"] = wordStarts;
    json["truncated"] = truncated;
    return json;
}

// Marks are read first because letters and word starts are stored as positions among the stored
// marks and need the finished table.
Decoded<SessionTape> SessionTape::fromJson(const JsonReader& json) {
    if (const auto object = json.object(); !object) {
        return std::unexpected(object.error());
    }
    SessionTape tape;

    // Marks, and for each stored position how many marks survive before it: the survivors of
    // positions a ..< b are the new indices survivorsBefore[a] ..< survivorsBefore[b].
    std::vector<qsizetype> survivorsBefore{0};
    if (const auto stored = json.orDropped(json.optionalArray("marks"))) {
        survivorsBefore.reserve(stored->size() + 1);
        tape.marks = stored->lossyElements([&survivorsBefore](const JsonReader& entry) {
            auto mark = readMark(entry);
            // Pushed for a defective mark too, keeping one entry per stored position: three marks
            // with the second defective give 0, 1, 1, 2.
            survivorsBefore.push_back(survivorsBefore.back() + (mark ? 1 : 0));
            return mark;
        });
    }
    // The table has one entry more than there are stored marks. Without a marks list this is 0,
    // and every letter and word start is rejected below.
    const auto entries = static_cast<std::int64_t>(survivorsBefore.size()) - 1;

    if (const auto stored = json.orDropped(json.optionalArray("letters"))) {
        tape.letters = stored->lossyElements([&](const JsonReader& entry) -> Decoded<Letter> {
            auto letter = readLetter(entry);
            if (!letter) {
                return std::unexpected(letter.error());
            }
            // Written as a difference, so that a huge count cannot overflow first + count.
            if (letter->first < 0 || letter->count < 1 || letter->count > entries - letter->first) {
                return std::unexpected(entry.error("The letter's marks lie outside the tape."));
            }
            // With the table 0, 1, 1, 2, a letter of first 0 and count 3 becomes first 0 and count
            // 2; one of first 1 and count 1 gets count 0 and is dropped.
            const qsizetype first = survivorsBefore[letter->first];
            const qsizetype count = survivorsBefore[letter->first + letter->count] - first;
            if (count == 0) {
                return std::unexpected(entry.error("None of the letter's marks survived."));
            }
            return Letter{std::move(letter->text), first, count, letter->uncertain};
        });
    }

    if (const auto stored = json.orDropped(json.optionalArray("wordStarts"))) {
        const qsizetype survivors = survivorsBefore.back();
        std::optional<qsizetype> previous;
        tape.wordStarts = stored->lossyElements([&](const JsonReader& entry) -> Decoded<qsizetype> {
            const auto position = entry.integer();
            if (!position) {
                return std::unexpected(position.error());
            }
            if (*position < 0 || *position >= entries) {
                return std::unexpected(entry.error("The word start lies outside the tape."));
            }
            // The first surviving mark at or after the stored position.
            const qsizetype start = survivorsBefore[*position];
            // True when every mark from the stored position on was lost, as the table then gives
            // the index just past the last survivor.
            if (start >= survivors) {
                return std::unexpected(entry.error("No mark survives at the word start."));
            }
            // Kept ascending: a start on the same mark as the one before, or earlier, goes.
            if (previous && start <= *previous) {
                return std::unexpected(entry.error("The word start does not come later."));
            }
            // Only accepted starts move this on. With the table 0, 1, 1, 2, stored starts 1 and 2
            // both map to mark 1, and the second is dropped.
            previous = start;
            return start;
        });
    }

    tape.truncated = json.orDropped(json.optionalBoolean("truncated")).value_or(false);
    return tape;
}

} // namespace kestrune
