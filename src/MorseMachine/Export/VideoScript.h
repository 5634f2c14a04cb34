#pragma once

#include "MorseCore/SessionTape.h"
#include "MorseMachine/MachineCommand.h"

#include <QString>

#include <expected>
#include <string>
#include <vector>

namespace kestrune {

// The page commands to apply at one moment of a video, in order; `t` in seconds from the start.
struct ExportStep {
    double t = 0;
    std::vector<MachineCommand> commands;

    friend bool operator==(const ExportStep&, const ExportStep&) = default;
};

// The running caption of a video at some moment.
struct CaptionState {
    QString text;
    bool truncated = false;

    friend bool operator==(const CaptionState&, const CaptionState&) = default;
};

// What the machine does over a video of a tape, worked out before any picture is drawn: the tape
// cut to the longest video and replayed through an instrument model on the video's own clock,
// as timed batches of page commands, with the caption of the printed text and the timing of the
// closing card. A plain value; any thread.
struct VideoScript {
    static constexpr int fps = 30;
    static constexpr double lead = 0.8;      // s of quiet before the tape starts
    static constexpr double maxSending = 30; // s: the longest tape a video shows
    static constexpr double hold = 1.2;      // s the finished machine is held
    static constexpr double endCard = 1.5;   // s of the closing card
    static constexpr double crossfade = 0.3; // s the closing card takes to fade in

    struct Caption {
        double t = 0;
        QString text;
        friend bool operator==(const Caption&, const Caption&) = default;
    };

    SessionTape tape; // as shown: moved to start at 0 and cut
    QString finish;
    bool truncated = false;
    std::vector<ExportStep> steps; // times strictly increasing
    std::vector<Caption> captions; // the caption from each time on

    VideoScript(const SessionTape& tape, QString finish);

    // The tape's duration plus lead, hold and closing card.
    double duration() const;
    // ceil(duration × fps − 1e-9): a whole number of frames does not gain one.
    int frameCount() const;
    CaptionState caption(double at) const;
    // 0 until the closing card starts, rising to 1 over `crossfade`.
    double endCardOpacity(double at) const;

    // The JSON array of the steps, [{"commands":[...],"t":0.8},...]: keys sorted, no white
    // space, "/" unescaped. Fails when a command holds a number that is not finite.
    static std::expected<std::string, MachineCommand::WriteError>
    json(const std::vector<ExportStep>& steps);
};

} // namespace kestrune
