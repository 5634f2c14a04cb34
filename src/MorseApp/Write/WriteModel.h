#pragma once

#include "MorseApp/Write/WriteMode.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/TextRange.h"

#include <QString>

#include <optional>

namespace kestrune {

// What the Write place shows: the message, the code under it and the send's settings. A plain
// value the controller publishes; views take it whole.
struct WriteModel {
    WriteMode mode = WriteMode::key;
    QString text;
    // While keying the code being keyed; while sending the code of the character that sounds.
    QString current;
    // The part of `text` that sounds now (UTF-16); none when nothing does.
    std::optional<TextRange> sending;
    // Mirrors of the settings' instrument timing and sound pitch (Hz).
    MorseTiming speed;
    double pitch = 600;
    // "Saved" for a moment after a save.
    bool saved = false;
    // "Switched to Type" for a moment after typing left Key mode.
    bool switched = false;

    friend bool operator==(const WriteModel&, const WriteModel&) = default;
};

} // namespace kestrune
