#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseMachine/Framing.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// One command to the machine page. Feed positions (`cm`) are centimetres of paper fed since the
// paper tape was created. Build commands with the make functions: fields a kind does not use keep
// their defaults, so equality over all fields is equality over kind and payload.
struct MachineCommand {
    enum class Kind {
        press,      // the key lever goes down; with a probe the page answers with a probe event
        markStart,  // a mark begins on the paper at `cm`
        markEnd,    // the open mark ends at `cm`
        glyph,      // print `text` at `cm`
        feed,       // the paper is fed to `cm` and moves on at `rate` cm per second
        finish,     // show the machine in the finish `id`
        light,      // set the lamp's mode
        ghost,      // show the guide strip with `marks` (cm along the strip) and the label `text`
        framing,    // move the camera
        release,    // the key lever comes up
        clearTape,  // remove every mark and glyph from the paper
        viewReset,  // put the view back to its starting state
        clearGhost, // remove the guide strip
    };

    enum class LightMode { breathe, lit, dim };

    // A closed range of centimetres, lower <= upper.
    struct Range {
        double lower = 0;
        double upper = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    MachineCommand() = default;

    Kind kind = Kind::release;
    std::optional<std::int64_t> probe; // press
    double cm = 0;                     // markStart, markEnd, glyph, feed
    double rate = 0;                   // feed
    QString text;                      // glyph, ghost
    QString id;                        // finish
    LightMode light = LightMode::breathe;
    std::vector<Range> marks; // ghost
    Framing framing = Framing::hero;

    static MachineCommand makePress(std::optional<std::int64_t> probe = std::nullopt);
    static MachineCommand makeMarkStart(double cm);
    static MachineCommand makeMarkEnd(double cm);
    static MachineCommand makeGlyph(QString text, double cm);
    static MachineCommand makeFeed(double cm, double rate);
    static MachineCommand makeFinish(QString id);
    static MachineCommand makeLight(LightMode mode);
    static MachineCommand makeGhost(std::vector<Range> marks, QString text);
    static MachineCommand makeFraming(Framing framing);
    static MachineCommand makeRelease() { return MachineCommand(Kind::release); }
    static MachineCommand makeClearTape() { return MachineCommand(Kind::clearTape); }
    static MachineCommand makeViewReset() { return MachineCommand(Kind::viewReset); }
    static MachineCommand makeClearGhost() { return MachineCommand(Kind::clearGhost); }

    // The guide strip of a code, laid out as paper: the first symbol lies farthest from the
    // strip's start, a dit 1 unit long, a dah 3, 1 unit between them, at the paper's 4.6 cm per
    // second from an offset of 1.25 cm. `unit` is the dit length in seconds; bounds are rounded
    // to 6 decimals.
    static MachineCommand ghost(const MorseCode& code, double unit, QString label);
    // The strip's length in cm without the offset: 0 for an empty code.
    static double ghostLength(const MorseCode& code, double unit);
    // Bounds of the dit length a ghost tape is drawn at, in seconds.
    static constexpr double minGhostUnit = 0.06;
    static constexpr double maxGhostUnit = 0.2;
    // The unit clamped to 0.06...0.2 s; a unit that is not a number gives the lower bound.
    static double ghostUnit(double unit);

    // The command object of the page contract, e.g. {"cm":12.5,"op":"markStart"}. None when a
    // number of the command is not finite: JSON has no such number, and writing null in its place
    // would move the page's paper to 0, so such a command is never written.
    std::optional<nlohmann::json> toJson() const;

    // Why a list of commands could not be written.
    enum class WriteError {
        notFinite, // a command holds a number that is not finite
    };

    // The JSON array text of a list, keys sorted, no white space, "/" unescaped, whole numbers
    // without a fraction. Fails as a whole when any command cannot be written.
    static std::expected<std::string, WriteError> json(const std::vector<MachineCommand>& commands);

    // The script that applies one batch in the page: "window.machine.apply(" + array + ");".
    static std::string applyScript(std::string_view jsonArray);

    friend bool operator==(const MachineCommand&, const MachineCommand&) = default;

private:
    explicit MachineCommand(Kind kind)
        : kind(kind) {}
};

std::string_view rawValue(MachineCommand::LightMode mode);
// None for any other text.
std::optional<MachineCommand::LightMode> lightModeFromRaw(std::string_view raw);

// The page contract's text of one JSON value: sorted keys (nlohmann objects are ordered maps),
// no white space, "/" unescaped, and independent of the process locale.
std::string writePageJson(const nlohmann::json& value);

} // namespace kestrune
