#pragma once

#include "MorseApp/TypeAnywhere/FocusReading.h"
#include "MorseApp/TypeAnywhere/PermissionMonitor.h"
#include "MorseApp/TypeAnywhere/TapInstalling.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class AnywhereController;

// The desktop's news of applications, as a platform tells it.
struct ApplicationNews {
    // An application started or ended: its identifier, empty when unknown.
    std::function<void(const QString&)> launched;
    std::function<void(const QString&)> terminated;
    // Another window came to the front: its process, none when it cannot be told.
    std::function<void(std::optional<std::int32_t>)> activated;
};

// What Type Anywhere needs of the desktop session: the key tap, where typing goes, the focus
// reader, whether the session lets us listen and type, and the settings to send the user to.
// Built once by the shell. Main thread.
struct AnywherePlatform {
    std::shared_ptr<TapInstalling> tap;
    std::shared_ptr<TypingSink> poster;
    std::shared_ptr<FocusReading> focus; // none: focus and caret are not checked
    std::function<bool()> trust;
    std::function<bool()> secureInput;
    std::function<QStringList()> runningApps;
    // The process whose window takes the keys now (the focus, or the window under the pointer
    // where the focus follows it); none where it cannot be told, and then nothing is typed.
    std::function<std::optional<std::int32_t>()> focusedProcess;
    // Tells of applications starting and ending and of each change of the window in front, for
    // as long as `owner` lives; none where the session gives no such news.
    std::function<void(QObject* owner, ApplicationNews news)> watchApplications;
    SettingsOpener opener;
    // Why Type Anywhere cannot act in this session at all (say, no X11 session); none when it can.
    std::optional<QString> unavailable;
};

// A platform on which Type Anywhere never acts: the tap never starts and nothing is typed.
AnywherePlatform inertAnywherePlatform(std::optional<QString> unavailable = std::nullopt);

// The services of the session this process runs in.
AnywherePlatform sessionAnywherePlatform();

// Hands the platform's news of applications to `controller` for as long as it lives: the other
// edition starting and quitting, and every change of the application in front, which ends the
// typing run.
void followApplications(const AnywherePlatform& platform, AnywhereController& controller);

} // namespace kestrune
