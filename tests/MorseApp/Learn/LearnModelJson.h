/*
 * Converts each Learn view model to nlohmann::json with stateless free functions that build on one
 * another. The leaf converters for numbers, optionals, strings and glyph faces feed those for
 * verdicts and grades, these feed the cards, and the cards feed lessons, runs and practice.
 * Converters are handed by name to optional() and list(), so each has to stay a plain,
 * unoverloaded function defined above its first use. The PrintTo overloads at the end run the same
 * converters, so a printed model reads like the compared one.
 */
#pragma once

#include "MorseApp/Learn/CourseModel.h"
#include "MorseApp/Learn/LessonModel.h"
#include "MorseApp/Learn/PracticeModel.h"
#include "MorseApp/Learn/ProgressModel.h"
#include "MorseCore/LearnItem.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

// The Learn tab's view models as JSON: compared whole with golden files and printed when a test
// fails. Seconds and speeds are rounded to a microsecond's worth, so that a golden file does not
// hang on the last bit of a sum.

namespace kestrune::test {

// JSON has no infinity or NaN, and the library would dump either as null, which here already means
// an absent optional. The string keeps the two apart.
inline nlohmann::json number(double value) {
    if (!std::isfinite(value)) {
        return "not finite";
    }
    // Six decimals are kept: 12.3456789 becomes 12345678.9, rounds to 12345679 and comes back as
    // 12.345679.
    return std::round(value * 1e6) / 1e6;
}

// Calls convert only when there is a value; an empty optional becomes JSON null, so its key still
// appears in the enclosing object.
template <typename T, typename Convert>
nlohmann::json optional(const std::optional<T>& value, Convert convert) {
    if (!value) {
        return nullptr;
    }
    // Parentheses matter here: braces could wrap the converted value in a one-element array.
    return nlohmann::json(convert(*value));
}

// The string goes over as UTF-8, the encoding the library expects when it dumps. An empty text
// stays "" and so differs from the null of an absent one.
inline nlohmann::json text(const QString& value) {
    return value.toStdString();
}

// Label and code joined by one blank, as in "AR .-.-.".
inline nlohmann::json face(const GlyphFace& face) {
    return (face.label + u' ' + codeText(face.code)).toStdString();
}

template <typename T, typename Convert>
nlohmann::json list(const std::vector<T>& values, Convert convert) {
    // Begun as an array explicitly, because a default json is null and an empty vector would
    // otherwise not come out as [].
    nlohmann::json result = nlohmann::json::array();
    for (const T& value : values) {
        result.push_back(convert(value));
    }
    return result;
}

inline nlohmann::json faces(const std::vector<GlyphFace>& values) {
    return list(values, face);
}

// The expected text goes in only for a wrong answer; a correct one is just "correct". Both arms of
// the conditional must be json for the two types to agree.
inline nlohmann::json verdict(const Verdict& verdict) {
    return verdict.correct ? nlohmann::json("correct") : text("wrong: " + verdict.expected);
}

// Packs each element into one short string: the expected symbol, the sent symbol, the length in
// hundredths of a unit, and whether it was in the band. A length of 1.07 units reads 107. A symbol
// missing on either side shows as "_", so the pair keeps two places.
inline nlohmann::json strip(const GradeStripModel& strip) {
    nlohmann::json elements = nlohmann::json::array();
    for (const GradeStripModel::Element& element : strip.elements) {
        const auto symbol = [](const std::optional<MorseSymbol>& s) {
            return s ? std::string(1, rawValue(*s)) : std::string("_");
        };
        elements.push_back(symbol(element.expected) + symbol(element.sent) + ' ' +
                           std::to_string(std::lround(element.units * 100)) +
                           (element.inBand ? " in" : " out"));
    }
    // The library turns a braced list into an object when every entry is a pair that starts with a
    // string, and into an array otherwise.
    return {{"elements", elements}, {"correct", strip.correct}, {"wpm", number(strip.wpm)}};
}

// Picks a branch at compile time for the card the variant holds. Each kind has a top-level key of
// its own, such as "meet" or "summary", which tells the cards apart in the output. The lambda
// names its return type because std::visit needs the same one from each branch.
inline nlohmann::json content(const LessonContent& content) {
    return std::visit(
        [](const auto& card) -> nlohmann::json {
            using Card = std::decay_t<decltype(card)>;
            if constexpr (std::is_same_v<Card, MeetCard>) {
                return {{"meet", face(card.face)},
                        {"name", optional(card.name, text)},
                        {"playing", card.playing},
                        {"line", optional(card.line, text)}};
            } else if constexpr (std::is_same_v<Card, ListenCard>) {
                return {{"listen", text(card.answer)},
                        {"verdict", optional(card.verdict, verdict)},
                        {"prosigns", faces(card.prosigns)},
                        {"heard", faces(card.heard)}};
            } else if constexpr (std::is_same_v<Card, SendCard>) {
                return {{"send", face(card.target)},
                        {"showsCode", card.showsCode},
                        {"grade", optional(card.grade, strip)}};
            } else if constexpr (std::is_same_v<Card, WordsCard>) {
                return {{"words", optional(card.word, text)},
                        {"listening", card.listening},
                        {"answer", text(card.answer)},
                        {"verdict", optional(card.verdict, verdict)},
                        {"grades", list(card.grades, strip)},
                        {"prosigns", faces(card.prosigns)},
                        {"heard", faces(card.heard)}};
            } else if constexpr (std::is_same_v<Card, LessonSummary>) {
                // The whole summary sits under one key. The send and words scores become
                // two-element arrays, correct before total, since their entries are not pairs led
                // by a string.
                return {{"summary",
                         {{"send", {card.send.correct, card.send.total}},
                          {"words", {card.words.correct, card.words.total}},
                          {"opened", optional(card.opened, [](int n) { return n; })},
                          {"needs", list(card.needs, text)},
                          {"canPractise", card.canPractise}}}};
            } else {
                // Takes whichever kind is left over, which must have a text member. A new kind of
                // card needs its own branch above this one.
                return {{"done", text(card.text)}};
            }
        },
        content.value);
}

// Reduces the cue to its rounded elapsed time, so a model with a cue shows a number where one
// without shows null.
inline nlohmann::json advance(const AdvanceCue& cue) {
    return number(cue.elapsed);
}

inline nlohmann::json lesson(const std::optional<LessonModel>& model) {
    if (!model) {
        return nullptr;
    }
    // The finished steps are copied into a vector because list() takes nothing else; they keep the
    // order in which their container yields them.
    return {{"chapter", model->chapter},
            {"step", text(rawValue(model->step))},
            {"stepsDone",
             list(std::vector<LessonStep>(model->stepsDone.begin(), model->stepsDone.end()),
                  [](LessonStep s) { return text(rawValue(s)); })},
            {"done", model->done},
            {"total", model->total},
            {"content", content(model->content)},
            {"item", model->item},
            {"hint", optional(model->hint, text)},
            {"advance", optional(model->advance, advance)}};
}

inline nlohmann::json run(const PracticeRun& run) {
    // The lambda for opened hands the number through unchanged; it is there only because
    // optional() needs something to call.
    return {{"title", text(run.title)},
            {"elapsed", number(run.elapsed)},
            {"limit", optional(run.limit, number)},
            {"content", content(run.content)},
            {"item", run.item},
            {"finished", run.finished},
            {"opened", optional(run.opened, [](int n) { return n; })},
            {"hint", optional(run.hint, text)},
            {"advance", optional(run.advance, advance)}};
}

inline nlohmann::json practice(const PracticeModel& model) {
    // Begun as an object explicitly, so that no entries give {} and not null.
    nlohmann::json available = nlohmann::json::object();
    // The json object sorts its keys, so the output does not depend on the order in which the
    // drills are visited.
    for (const auto& [kind, on] : model.available) {
        available[rawValue(kind).toStdString()] = on;
    }
    // Speed is a pair: the character speed, then the effective speed or null when none is set.
    return {{"mode", optional(model.mode, [](DrillMode m) { return text(rawValue(m)); })},
            {"content", text(rawValue(model.content))},
            {"available", available},
            {"earOnly", model.earOnly},
            {"dailyCount", model.dailyCount},
            {"speed", {number(model.speed.wpm), optional(model.speed.effectiveWPM, number)}},
            {"running", optional(model.running, run)}};
}

// Only a locked chapter carries its hint into the output. The switch has no default, so a compiler
// that checks enum switches can point out a kind added later.
inline nlohmann::json chapterState(const ChapterState& state) {
    switch (state.kind) {
    case ChapterState::Kind::locked:
        return text("locked: " + state.hint);
    case ChapterState::Kind::done:
        return "done";
    case ChapterState::Kind::current:
        return "current";
    case ChapterState::Kind::open:
        return "open";
    }
    // Reached only if kind holds a value outside the cases above.
    return nullptr;
}

inline nlohmann::json course(const CourseModel& model) {
    return {{"chapters", list(model.chapters,
                              [](const ChapterCard& card) -> nlohmann::json {
                                  // A braced list has no type a lambda could deduce, hence the
                                  // spelled-out json return type.
                                  return {{"number", card.number},
                                          {"faces", faces(card.faces)},
                                          {"state", chapterState(card.state)}};
                              })},
            {"suggestion", optional(model.suggestion, text)}};
}

// The leading word tells the three kinds apart: a met glyph is written by its key, the other two
// by their text.
inline nlohmann::json item(const LearnItem& item) {
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, LearnItem::Meet>) {
                return text("meet " + value.glyph.key());
            } else if constexpr (std::is_same_v<Value, LearnItem::Listen>) {
                return text("listen " + value.text);
            } else {
                return text("send " + value.text);
            }
        },
        item.value);
}

} // namespace kestrune::test

namespace kestrune {

// GoogleTest finds PrintTo by looking in the namespace of the printed type, so these overloads
// stand in kestrune and not in kestrune::test. The model converts to a temporary optional here,
// which lets one lesson() serve both overloads.
inline void PrintTo(const LessonModel& model, std::ostream* os) {
    *os << test::lesson(model).dump();
}
// An empty optional prints as null.
inline void PrintTo(const std::optional<LessonModel>& model, std::ostream* os) {
    *os << test::lesson(model).dump();
}
inline void PrintTo(const PracticeModel& model, std::ostream* os) {
    *os << test::practice(model).dump();
}
inline void PrintTo(const PracticeRun& run, std::ostream* os) {
    *os << test::run(run).dump();
}
inline void PrintTo(const LessonContent& content, std::ostream* os) {
    *os << test::content(content).dump();
}
inline void PrintTo(const CourseModel& model, std::ostream* os) {
    *os << test::course(model).dump();
}

} // namespace kestrune
