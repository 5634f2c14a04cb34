#pragma once

#include "MorseCore/SessionTape.h"
#include "MorseCore/SoundSettings.h"

#include <QString>

#include <expected>
#include <functional>

namespace kestrune {

// Writes a session tape as an M4A file (AAC, 48 kHz, mono, 128 kbit/s): the machine's replay of
// the tape, rendered offline at full volume, encoded one second at a time, so memory does not
// grow with the tape. The file is written beside the target under a hidden scratch name and
// moved into place only when complete: the target is either untouched or wholly replaced.
// Runs on its caller's thread; several exports may run at once.
class AudioExport {
public:
    static constexpr double sampleRate = 48000;
    static constexpr std::int64_t bitRate = 128000; // bits per second
    // Silence before the first mark of an exported tape, in seconds.
    static constexpr double lead = 0.25;
    // Frames rendered and handed to the encoder at a time: one second.
    static constexpr std::int64_t chunkFrames = 48000;

    enum class Failure {
        emptyTape, // the tape has no marks
        buffer,    // a sample buffer for the file could not be made
        create,    // the scratch file or its encoder could not be set up
        write,     // encoding or writing the scratch file failed
        move,      // the finished file could not be moved onto the target
    };

    AudioExport() = delete;

    // The user's pitch (clamped as usual) at volume 1, not muted: an export always plays at
    // full volume, even when the live sound is muted or quiet.
    static SoundSettings settings(const SoundSettings& user);

    // The scratch file for a target path: in the target's folder, "." + the target's name
    // without its extension + "-" + a new random UUID + ".partial.m4a" (a hidden file).
    static QString partialURL(const QString& target);

    // Writes the tape as an M4A file at the local path `target`, replacing a file already
    // there. `progress`, when given, is called after each second written with the share done,
    // ending at exactly 1. A tape without marks fails before anything is written; on any other
    // failure the scratch file is removed and the target left as it was.
    static std::expected<void, Failure> writeM4A(const SessionTape& tape,
                                                 const SoundSettings& settings,
                                                 const QString& target,
                                                 const std::function<void(double)>& progress = {});
};

// A short sentence for the log.
const char* describe(AudioExport::Failure failure);

} // namespace kestrune
