#pragma once

#include "MorseCore/InstrumentInput.h"
#include "MorseCore/SessionTape.h"
#include "Support/InstrumentPrinters.h"

#include <QString>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for playback scripts and replayed paper.

namespace kestrune {

inline void PrintTo(const PlaybackEvent& event, std::ostream* os) {
    *os << event.at << ": ";
    PrintTo(event.input, os);
}

inline void PrintTo(const SessionTape::PaperSpan& span, std::ostream* os) {
    *os << '[' << span.start << "..." << span.end << ']';
}

// A script as short lines, times to the microsecond: "down 10.000000", "up 10.060000",
// "print E 10.061000" (" held" when not shown), "gap 10.480000". An event whose own time differs
// from its input's says so.
inline std::vector<std::string> playbackSteps(const std::vector<PlaybackEvent>& events) {
    using Kind = InstrumentInput::Kind;
    std::vector<std::string> steps;
    for (const PlaybackEvent& event : events) {
        QString step;
        switch (event.input.kind) {
        case Kind::machineDown:
            step = QStringLiteral("down");
            break;
        case Kind::machineUp:
            step = QStringLiteral("up");
            break;
        case Kind::printText:
            step = QStringLiteral("print ") + event.input.text;
            break;
        case Kind::printWordGap:
            step = QStringLiteral("gap");
            break;
        default:
            step = QStringLiteral("other");
            break;
        }
        step += QLatin1Char(' ') + QString::number(event.at, 'f', 6);
        if (event.input.kind == Kind::printText && !event.input.shown) {
            step += QStringLiteral(" held");
        }
        const bool bothNaN = std::isnan(event.at) && std::isnan(event.input.at);
        if (event.at != event.input.at && !bothNaN) {
            step += QStringLiteral(" (input at ") + QString::number(event.input.at, 'f', 6) + ')';
        }
        steps.push_back(step.toStdString());
    }
    return steps;
}

} // namespace kestrune
