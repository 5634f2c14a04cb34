/*
 * Turns environment variables into start-up switches and works out what a harness run opens first.
 * Both standard() overloads set only exportCheck and testProcess, so the harness queries on their
 * result give no place, no mode and an empty list. The place and mode queries depend on
 * isHarnessRun(), while harnessHooks() reads the fields directly.
 */
#include "MorseApp/Shell/LaunchOptions.h"

namespace kestrune {

LaunchOptions LaunchOptions::standard() {
    LaunchOptions options = standard(QProcessEnvironment::systemEnvironment());
    // Takes the cached answer over the one just read, so the options agree with later
    // isTestProcess() calls.
    options.testProcess = isTestProcess();
    return options;
}

LaunchOptions LaunchOptions::standard(const QProcessEnvironment& environment) {
    LaunchOptions options;
    options.exportCheck = switchOn(environment, QStringLiteral("KESTRUNE_EXPORT_CHECK"));
    options.testProcess = isTestProcess(environment);
    return options;
}

bool LaunchOptions::isTestProcess() {
    static const bool cached = isTestProcess(QProcessEnvironment::systemEnvironment());
    return cached;
}

bool LaunchOptions::isTestProcess(const QProcessEnvironment& environment) {
    return switchOn(environment, QStringLiteral("KESTRUNE_UNDER_TEST"));
}

bool LaunchOptions::switchOn(const QProcessEnvironment& environment, const QString& name) {
    return environment.contains(name) && environment.value(name) == u"1";
}

bool LaunchOptions::isHarnessRun() const {
    // A trigger census, settings folder or place name alone does not count, so harnessPlace() then
    // returns none.
    return latencyProbe || walkthrough || silentOnly;
}

std::optional<Place> LaunchOptions::harnessPlace() const {
    if (!isHarnessRun()) {
        return std::nullopt;
    }
    if (!placeName) {
        return Place::makeWrite();
    }
    const QString& name = *placeName;
    if (name == u"home") {
        return Place::makeHome();
    }
    if (name == u"course") {
        return Place::makeLearn(LearnTab::course);
    }
    if (name == u"onboarding") {
        return Place::makeOnboarding();
    }
    if (name == u"transcribe") {
        return Place::makeTranscribe();
    }
    if (name == u"library") {
        return Place::makeLibrary();
    }
    // "write-type" and unknown names end here; for "write-type", harnessWriteMode() adds the
    // typing mode.
    return Place::makeWrite();
}

std::optional<WriteMode> LaunchOptions::harnessWriteMode() const {
    // An unset placeName compares unequal to the string, so it needs no check of its own.
    if (isHarnessRun() && placeName == QStringLiteral("write-type")) {
        return WriteMode::type;
    }
    return std::nullopt;
}

// With silentOnly set and placeName "home", the result is "silent", "place".
QStringList LaunchOptions::harnessHooks() const {
    QStringList hooks;
    if (walkthrough) {
        hooks.append(QStringLiteral("walkthrough"));
    }
    if (silentOnly) {
        hooks.append(QStringLiteral("silent"));
    }
    if (latencyProbe) {
        hooks.append(QStringLiteral("latency probe"));
    }
    if (triggerCensus) {
        hooks.append(QStringLiteral("trigger census"));
    }
    if (settingsDirectory) {
        hooks.append(QStringLiteral("settings folder"));
    }
    if (placeName) {
        hooks.append(QStringLiteral("place"));
    }
    return hooks;
}

} // namespace kestrune
