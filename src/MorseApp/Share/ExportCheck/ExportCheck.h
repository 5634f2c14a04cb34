#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/ExportProblem.h"
#include "MorseCore/SessionTape.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace kestrune {

class MachinePortraying;
class VideoMaking;

// The export self check: proves on this machine that the exports that need the off-screen
// machine page work. It writes a short square video of "E E", reads it back (its frame count,
// the studio's colour in its corner, the machine drawn, the soundtrack decoding to "E E"), then
// makes a tape image in the machine look and checks its size and the machine in it. One result
// line goes to standard output. Main thread.
namespace ExportCheck {

inline constexpr int expectedFrames = 45;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct StillReading {
    QSize size;     // of the decoded PNG
    QSize expected; // what the layout asked for
    int dark = 0;   // dark samples where the machine stands
};

// Why the tape image has no machine: the still's own problem, the tries it had and how long
// the last one took.
struct StillFailure {
    ExportProblem problem;
    int tries = 1;
    double seconds = 0;
};

struct Reading {
    int frames = 0;
    int expectedFrames = ExportCheck::expectedFrames;
    double msPerFrame = 0;
    Rgb corner;  // the frame at 1 s, top left
    Rgb machine; // the darkest sample of the machine's area of that frame
    QString audio;
};

// The tape image's reading, or why it has no machine.
using Still = std::expected<StillReading, StillFailure>;

struct Verdict {
    bool ok = false;
    QString line;
};

// The tape the check exports: "E E" at 20 words a minute.
SessionTape tape();
// The first failing test's line, or "EXPORT OK …".
Verdict verdict(const Reading& video, const Still& still);
QString describe(const ExportProblem& problem);
// The top-left pixel, and the darkest of every second pixel of every second row in `machine`
// (the corner when the area holds none).
std::pair<Rgb, Rgb> samples(const QImage& picture, const QRectF& machine);
// The pixels of every fourth row and column in `rect` (points, at `scale` pixels a point) whose
// red + green + blue is below 270.
int darkSamples(const QImage& picture, const QRectF& rect, double scale);

// Reads a written video back; its failures are export problems to describe.
using ReadVideo =
    std::function<std::expected<Reading, ExportProblem>(const QString& file, double msPerFrame)>;
// Makes the machine-look tape image with `portrait` and reads it.
void still(MachinePortraying& portrait,
           std::function<void(std::expected<StillReading, ExportProblem>)> done);

struct Services {
    VideoMaking& video; // set up for expectedFrames frames
    MachinePortraying& portrait;
    ReadVideo read;
    std::function<void(const QString& line)> print;
    // How long `portrait` lets one call into its page take. A still that failed only once that
    // much time had passed was cut short by a busy machine, not refused: it is tried once more,
    // under the same limit.
    double stillLimit = 0;
    Clock clock = monotonicClock();
};

// The whole check; `done` gets the exit status (0 only when it passed).
void run(Services services, std::function<void(int status)> done);

} // namespace ExportCheck

} // namespace kestrune
