/*
 * Fills in a platform that refuses to act, and carries a platform's application news into a
 * controller. The two meet at the watch service: the refusing platform leaves it empty, so
 * following its news returns at once. Each news callback holds the controller by reference, which
 * is why the watch is given the controller as its owner.
 */
#include "MorseApp/TypeAnywhere/AnywherePlatform.h"

#include "MorseApp/TypeAnywhere/AnywhereController.h"

namespace kestrune {

// The focus reader and the focused process service stay empty too, so whoever uses them must test
// them first.
AnywherePlatform inertAnywherePlatform(std::optional<QString> unavailable) {
    AnywherePlatform platform;
    platform.tap = std::make_shared<InertTap>();
    platform.poster = std::make_shared<DroppingSink>();
    platform.trust = [] { return false; };
    platform.secureInput = [] { return false; };
    platform.runningApps = [] { return QStringList(); };
    platform.opener.requestTrust = [] {};
    platform.opener.open = [](const QString&) { return true; };
    platform.unavailable = std::move(unavailable);
    return platform;
}

void followApplications(const AnywherePlatform& platform, AnywhereController& controller) {
    if (!platform.watchApplications) {
        return;
    }
    // The watch belongs to the controller: no news reaches it once it is gone.
    platform.watchApplications(
        &controller,
        ApplicationNews{
            .launched = [&controller](const QString&) { controller.applicationLaunched(); },
            .terminated =
                [&controller](const QString& identifier) {
                    // The platform says unknown with an empty identifier, the controller with
                    // none.
                    controller.applicationTerminated(
                        identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier));
                },
            .activated =
                [&controller](std::optional<std::int32_t> process) {
                    controller.applicationActivated(process);
                },
        });
}

} // namespace kestrune
