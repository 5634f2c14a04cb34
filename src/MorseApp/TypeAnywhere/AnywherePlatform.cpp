#include "MorseApp/TypeAnywhere/AnywherePlatform.h"

namespace kestrune {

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

} // namespace kestrune
