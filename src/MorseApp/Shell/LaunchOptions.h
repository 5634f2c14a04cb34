#pragma once

#include "MorseCore/Place.h"
#include "MorseApp/Write/WriteMode.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// The start-up switches every start-up step consults; built once, before anything else, and
// never changed. The six harness values have no source in a standard launch and stay off.
struct LaunchOptions {
    bool exportCheck = false;   // run the export self check instead of the application
    bool latencyProbe = false;  // harness: latency probe run
    bool triggerCensus = false; // harness: trigger census run
    bool walkthrough = false;   // harness: walkthrough run
    bool silentOnly = false;    // harness: run without starting the audio output
    std::optional<QString> settingsDirectory; // harness: replaces the data folder
    std::optional<QString> placeName;         // harness: the first place (and Write mode)
    bool testProcess = false;                 // the process runs under a test runner

    // The standard launch from this process's environment.
    static LaunchOptions standard();
    // The same from a given environment (its test-runner flag read from it too).
    static LaunchOptions standard(const QProcessEnvironment& environment);

    // Whether the process runs under the test runner (KESTRUNE_UNDER_TEST is "1"); read once per
    // process and cached.
    static bool isTestProcess();
    static bool isTestProcess(const QProcessEnvironment& environment);

    // A switch variable is on only when it is exactly "1"; "true", "01" or "" are off.
    static bool switchOn(const QProcessEnvironment& environment, const QString& name);

    // A latency probe, walkthrough or silent run.
    bool isHarnessRun() const;
    // The first place of a harness run; none otherwise.
    std::optional<Place> harnessPlace() const;
    // The typing mode for a harness run whose place name is "write-type"; none otherwise.
    std::optional<WriteMode> harnessWriteMode() const;
    // The names of the harness switches that are on, in a fixed order; empty in a standard
    // launch.
    QStringList harnessHooks() const;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

} // namespace kestrune
