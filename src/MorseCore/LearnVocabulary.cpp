/*
 * Translates four enumerations to text and JSON and back, with one table per enumeration serving
 * both directions. Writing goes through nameOf to a QString, and toJson stores that text as UTF-8;
 * reading goes from the JsonReader through readNamed to valueOf. The public functions only pick
 * the table, so a text is changed or an enumerator added in one place.
 */
#include "MorseCore/LearnVocabulary.h"

#include <string>
#include <string_view>
#include <utility>

namespace kestrune {

namespace {

// The text is a view of a string literal, which lives as long as the program, so the tables can be
// constexpr and own no memory.
template <typename Value>
struct Named {
    Value value;
    std::u16string_view raw;
};

// The count must equal the number of rows. A larger one would add a value-initialised entry with
// an empty text, which valueOf would then match for an empty string.
constexpr std::array<Named<LessonStep>, 4> lessonStepNames{{
    {LessonStep::meet, u"meet"},
    {LessonStep::listen, u"listen"},
    {LessonStep::send, u"send"},
    {LessonStep::words, u"words"},
}};

constexpr std::array<Named<DrillContent>, 5> drillContentNames{{
    {DrillContent::single, u"single"},
    {DrillContent::letters, u"letters"},
    {DrillContent::words, u"words"},
    {DrillContent::callsigns, u"callsigns"},
    {DrillContent::sentences, u"sentences"},
}};

constexpr std::array<Named<DrillMode>, 2> drillModeNames{{
    {DrillMode::listening, u"listening"},
    {DrillMode::sending, u"sending"},
}};

constexpr std::array<Named<AttemptKind>, 2> attemptKindNames{{
    {AttemptKind::listen, u"listen"},
    {AttemptKind::send, u"send"},
}};

// A value without a row yields a null QString, which no row reads back, so each enumerator needs
// its row.
template <typename Value, std::size_t count>
QString nameOf(const std::array<Named<Value>, count>& names, Value value) {
    for (const auto& entry : names) {
        if (entry.value == value) {
            return QString::fromUtf16(entry.raw.data(), qsizetype(entry.raw.size()));
        }
    }
    return {};
}

// The first equal text wins, so texts must differ within a table; "listen" may stand in two tables
// because each lookup sees only one.
template <typename Value, std::size_t count>
std::optional<Value> valueOf(const std::array<Named<Value>, count>& names, QStringView raw) {
    for (const auto& entry : names) {
        if (raw == QStringView(entry.raw.data(), qsizetype(entry.raw.size()))) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A value that is no string passes the reader's own error on. A string without a row gets a new
// error from the reader: "Listen" read as a LessonStep fails, as case counts.
template <typename Value, std::size_t count>
Decoded<Value> readNamed(const std::array<Named<Value>, count>& names, std::string_view type,
                         const JsonReader& json) {
    const auto text = json.string();
    if (!text) {
        return std::unexpected(text.error());
    }
    if (const auto value = valueOf(names, *text)) {
        return *value;
    }
    return std::unexpected(json.error("Cannot initialize " + std::string(type) +
                                      " from invalid String value " + text->toStdString()));
}

} // namespace

QString rawValue(LessonStep step) {
    return nameOf(lessonStepNames, step);
}
QString rawValue(DrillContent content) {
    return nameOf(drillContentNames, content);
}
QString rawValue(DrillMode mode) {
    return nameOf(drillModeNames, mode);
}
QString rawValue(AttemptKind kind) {
    return nameOf(attemptKindNames, kind);
}

std::optional<LessonStep> lessonStep(QStringView raw) {
    return valueOf(lessonStepNames, raw);
}
std::optional<DrillContent> drillContent(QStringView raw) {
    return valueOf(drillContentNames, raw);
}
std::optional<DrillMode> drillMode(QStringView raw) {
    return valueOf(drillModeNames, raw);
}
std::optional<AttemptKind> attemptKind(QStringView raw) {
    return valueOf(attemptKindNames, raw);
}

nlohmann::json toJson(LessonStep step) {
    return rawValue(step).toStdString();
}
nlohmann::json toJson(DrillContent content) {
    return rawValue(content).toStdString();
}
nlohmann::json toJson(DrillMode mode) {
    return rawValue(mode).toStdString();
}
nlohmann::json toJson(AttemptKind kind) {
    return rawValue(kind).toStdString();
}

Decoded<LessonStep> lessonStepFromJson(const JsonReader& json) {
    return readNamed(lessonStepNames, "LessonStep", json);
}
Decoded<DrillContent> drillContentFromJson(const JsonReader& json) {
    return readNamed(drillContentNames, "DrillContent", json);
}
Decoded<DrillMode> drillModeFromJson(const JsonReader& json) {
    return readNamed(drillModeNames, "DrillMode", json);
}
Decoded<AttemptKind> attemptKindFromJson(const JsonReader& json) {
    return readNamed(attemptKindNames, "Kind", json);
}

} // namespace kestrune
