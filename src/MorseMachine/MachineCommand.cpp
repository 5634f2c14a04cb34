/*
 * Builds the machine page's commands and writes them as JSON. The make functions fill only the
 * fields their kind uses, and toJson() picks the fields to write by that same kind, so the two
 * must agree. json() joins the objects into one array, and applyScript() wraps that text in the
 * call that the page runs. The ghost functions work out where the marks of a Morse code lie on the
 * paper, in centimetres, from the length of one unit in seconds.
 */
#include "MorseMachine/MachineCommand.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// 2^63: whole doubles strictly inside ±2^63 convert to a 64-bit integer exactly.
constexpr double integerLimit = 9223372036854775808.0;

// A whole value is written without a fraction (2.0 as 2); -0.0 is written 0.
nlohmann::json pageNumber(double value) {
    if (std::trunc(value) == value && std::abs(value) < integerLimit) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// These names are what the page receives, and two differ from their kind: framing is sent as
// "frame" and viewReset as "view".
const char* opName(MachineCommand::Kind kind) {
    using Kind = MachineCommand::Kind;
    switch (kind) {
    case Kind::press:
        return "press";
    case Kind::markStart:
        return "markStart";
    case Kind::markEnd:
        return "markEnd";
    case Kind::glyph:
        return "glyph";
    case Kind::feed:
        return "feed";
    case Kind::finish:
        return "finish";
    case Kind::light:
        return "light";
    case Kind::ghost:
        return "ghost";
    case Kind::framing:
        return "frame";
    case Kind::release:
        return "release";
    case Kind::clearTape:
        return "clearTape";
    case Kind::viewReset:
        return "view";
    case Kind::clearGhost:
        return "clearGhost";
    }
    return "release";
}

} // namespace

MachineCommand MachineCommand::makePress(std::optional<std::int64_t> probe) {
    MachineCommand command(Kind::press);
    command.probe = probe;
    return command;
}

// The position is not checked here; toJson() refuses it later if it is not finite.
MachineCommand MachineCommand::makeMarkStart(double cm) {
    MachineCommand command(Kind::markStart);
    command.cm = cm;
    return command;
}

MachineCommand MachineCommand::makeMarkEnd(double cm) {
    MachineCommand command(Kind::markEnd);
    command.cm = cm;
    return command;
}

MachineCommand MachineCommand::makeGlyph(QString text, double cm) {
    MachineCommand command(Kind::glyph);
    command.text = std::move(text);
    command.cm = cm;
    return command;
}

MachineCommand MachineCommand::makeFeed(double cm, double rate) {
    MachineCommand command(Kind::feed);
    command.cm = cm;
    command.rate = rate;
    return command;
}

MachineCommand MachineCommand::makeFinish(QString id) {
    MachineCommand command(Kind::finish);
    command.id = std::move(id);
    return command;
}

MachineCommand MachineCommand::makeLight(LightMode mode) {
    MachineCommand command(Kind::light);
    command.light = mode;
    return command;
}

MachineCommand MachineCommand::makeGhost(std::vector<Range> marks, QString text) {
    MachineCommand command(Kind::ghost);
    command.marks = std::move(marks);
    command.text = std::move(text);
    return command;
}

MachineCommand MachineCommand::makeFraming(Framing framing) {
    MachineCommand command(Kind::framing);
    command.framing = framing;
    return command;
}

namespace {

constexpr double paperSpeed = 4.6;   // cm per second
constexpr double ghostOffset = 1.25; // cm

// Six decimals, halves away from zero.
double roundMicro(double value) {
    return std::round(value * 1'000'000.0) / 1'000'000.0;
}

double widthInUnits(MorseSymbol symbol) {
    return symbol == MorseSymbol::dah ? 3 : 1;
}

// Counts a dit as 1, a dah as 3 and each gap between symbols as 1: dit dah is 1 + 1 + 3 = 5. An
// empty code would give -1, so callers handle it first.
double unitsLong(const MorseCode& code) {
    double length = static_cast<double>(code.size()) - 1;
    for (const MorseSymbol symbol : code) {
        length += widthInUnits(symbol);
    }
    return length;
}

} // namespace

// Places the first mark farthest out and ends the last one at the offset of 1.25 cm. For dit dah
// with a unit of 0.1 s, one unit is 0.46 cm and the total is 5, so the dit covers 3.09 to 3.55 cm
// and the dah 1.25 to 2.63 cm.
MachineCommand MachineCommand::ghost(const MorseCode& code, double unit, QString label) {
    std::vector<Range> marks;
    marks.reserve(code.size());
    const double total = code.empty() ? 0 : unitsLong(code);
    double offset = 0;
    for (const MorseSymbol symbol : code) {
        const double width = widthInUnits(symbol);
        marks.push_back({roundMicro((total - offset - width) * unit * paperSpeed + ghostOffset),
                         roundMicro((total - offset) * unit * paperSpeed + ghostOffset)});
        // The added 1 is the gap before the next symbol.
        offset += width + 1;
    }
    return makeGhost(std::move(marks), std::move(label));
}

double MachineCommand::ghostUnit(double unit) {
    // std::clamp would hand NaN back unchanged, so it is replaced first; an infinite unit ends at
    // one of the limits.
    if (std::isnan(unit)) {
        return minGhostUnit;
    }
    return std::clamp(unit, minGhostUnit, maxGhostUnit);
}

double MachineCommand::ghostLength(const MorseCode& code, double unit) {
    if (code.empty()) {
        return 0;
    }
    return roundMicro(unitsLong(code) * unit * paperSpeed);
}

// Gives nothing when a number this kind writes is not finite, since nlohmann would write it as
// null. Fields the kind does not use are neither checked nor written.
std::optional<nlohmann::json> MachineCommand::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["op"] = opName(kind);
    switch (kind) {
    case Kind::press:
        // A press without a probe has no such key at all, rather than a null.
        if (probe) {
            json["probe"] = *probe;
        }
        break;
    case Kind::markStart:
    case Kind::markEnd:
        if (!std::isfinite(cm)) {
            return std::nullopt;
        }
        json["cm"] = pageNumber(cm);
        break;
    case Kind::glyph:
        if (!std::isfinite(cm)) {
            return std::nullopt;
        }
        json["cm"] = pageNumber(cm);
        json["text"] = utf8(text);
        break;
    case Kind::feed:
        if (!std::isfinite(cm) || !std::isfinite(rate)) {
            return std::nullopt;
        }
        json["cm"] = pageNumber(cm);
        json["rate"] = pageNumber(rate);
        break;
    case Kind::finish:
        json["id"] = utf8(id);
        break;
    case Kind::light:
        json["mode"] = std::string(rawValue(light));
        break;
    case Kind::ghost: {
        nlohmann::json ranges = nlohmann::json::array();
        for (const Range& range : marks) {
            // One bad bound rejects the whole ghost, not just its mark.
            if (!std::isfinite(range.lower) || !std::isfinite(range.upper)) {
                return std::nullopt;
            }
            // The page reads each mark upper bound first.
            ranges.push_back(
                nlohmann::json::array({pageNumber(range.upper), pageNumber(range.lower)}));
        }
        json["marks"] = std::move(ranges);
        json["text"] = utf8(text);
        break;
    }
    case Kind::framing:
        json["name"] = std::string(rawValue(framing));
        break;
    case Kind::viewReset:
        json["reset"] = true;
        break;
    case Kind::release:
    case Kind::clearTape:
    case Kind::clearGhost:
        break;
    }
    return json;
}

// All or nothing: the first command that cannot be written fails the list, which is why
// MachineBridge::flush() filters its batch beforehand. An empty list gives [].
std::expected<std::string, MachineCommand::WriteError>
MachineCommand::json(const std::vector<MachineCommand>& commands) {
    nlohmann::json array = nlohmann::json::array();
    for (const MachineCommand& command : commands) {
        std::optional<nlohmann::json> object = command.toJson();
        if (!object) {
            return std::unexpected(WriteError::notFinite);
        }
        array.push_back(*std::move(object));
    }
    return writePageJson(array);
}

// The text goes into the script as it is, so it must already be complete JSON, such as the result
// of json().
std::string MachineCommand::applyScript(std::string_view jsonArray) {
    std::string script = "window.machine.apply(";
    script += jsonArray;
    script += ");";
    return script;
}

std::string_view rawValue(MachineCommand::LightMode mode) {
    switch (mode) {
    case MachineCommand::LightMode::breathe:
        return "breathe";
    case MachineCommand::LightMode::lit:
        return "lit";
    case MachineCommand::LightMode::dim:
        return "dim";
    }
    // Reached only by a value outside the enumeration.
    return "breathe";
}

// The reverse of rawValue(): exact, case-sensitive matches, so a new mode needs a line in both.
std::optional<MachineCommand::LightMode> lightModeFromRaw(std::string_view raw) {
    if (raw == "breathe") {
        return MachineCommand::LightMode::breathe;
    }
    if (raw == "lit") {
        return MachineCommand::LightMode::lit;
    }
    if (raw == "dim") {
        return MachineCommand::LightMode::dim;
    }
    return std::nullopt;
}

// Writes compact text, with -1 turning off line breaks and indents. Characters beyond ASCII stay
// as UTF-8, and object keys come out sorted because nlohmann's default object is an ordered map.
std::string writePageJson(const nlohmann::json& value) {
    // nlohmann writes numbers with "." whatever the locale, never escapes "/", and with replace
    // an invalid UTF-8 sequence cannot make it throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace kestrune
