#pragma once

#include "MorseCore/SessionTape.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kestrune {

// The start-up self test of installed copies and build machines: without a window, a display or
// a sound server it checks the processor, the folders and the machine page, that Morse the
// program synthesises is heard back by the tone decoder through the offline render and through
// the live sound core, the course, a session tape's JSON round trip and pasted Morse, and prints
// a report. Every check runs, whatever an earlier one found, except after a misplaced page.
// Main thread, with a QCoreApplication.
namespace SelfTest {

struct Report {
    QStringList lines;
    bool passed = true;
};

struct TapeTrip {
    bool ok = false;
    QString printed;
    qsizetype marks = 0;
    qsizetype bytes = 0;
    QString detail;
};

struct Pasted {
    QString read;
    QString printed;
};

// What the tone decoder made of some samples: the text, trimmed of spaces and tabs, and the
// pitch and speed it found.
struct Heard {
    QString text;
    std::optional<double> pitch;
    std::optional<double> wpm;
};

// Where the program runs from. An installed copy is <prefix>/bin/kestrune with the machine page
// in <prefix>/share/kestrune/web. A build tree has the same two folders, and is told apart by the
// CMakeCache.txt at its top, which no installed tree has; a build tree, and an executable in any
// other folder, is a bare executable, whose page is not checked for its place.
struct Bundle {
    QString executableDirectory;

    // This process's.
    static Bundle main();

    QString prefix() const;
    // <prefix>/share/kestrune: where an installed copy keeps its resources.
    QString resourcesDirectory() const;
    // The machine page folder, as the application finds it.
    QString webDirectory() const;
    bool isInstalled() const;
};

// A failing line starts with this.
inline constexpr const char* failPrefix = "FAIL: ";

// Prints "Kestrune self-test", the report's lines and "SELFTEST OK" or "SELFTEST FAILED" on
// standard output; answers the exit status, 0 only when every check passed.
int run();

// The checks, in order, with `environment` standing for the process's.
Report check(const Bundle& bundle, const QProcessEnvironment& environment);

// A fresh tone decoder for the sample rate over all the samples, finished.
Heard hear(std::span<const float> samples, double sampleRate);

// The line of an offline decoding of "SOS" at a sample rate, and whether it passed.
std::pair<QString, bool> decodedLine(const Heard& heard, double sampleRate);

// What the tone decoder heard of `text` played by a fresh sound core at host time 0 and rendered
// in blocks of `block` frames, and a detail line.
std::pair<QString, QString> machineSent(const QString& text, double sampleRate, int block);

// A tape and the byte count of its JSON, or why it did not come back.
using JsonTrip = std::function<std::expected<std::pair<SessionTape, qsizetype>, std::string>(
    const SessionTape&)>;

// The tape written as JSON (pretty-printed, keys sorted) and read back, with the bytes written.
std::expected<std::pair<SessionTape, qsizetype>, std::string>
jsonRoundTrip(const SessionTape& tape);

// The tape of `text` at 18 wpm through `through`, compared with the original and its paper.
TapeTrip tapeRoundTrip(const QString& text, const JsonTrip& through);

// Pasted dots and dashes as the course labels them, and what their tape prints.
Pasted pasted(const QString& text);

} // namespace SelfTest

} // namespace kestrune
