#include "MorseApp/TypeAnywhere/AnywherePlatform.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/Linux/AtspiFocusReader.h"
#include "MorseApp/TypeAnywhere/Linux/X11EventTap.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>

namespace kestrune {

// On X11 the live tap, XTest typing, the AT-SPI focus and the capability probe; in a Wayland
// session, or where the X server cannot carry it, the inert set and the reason.
AnywherePlatform sessionAnywherePlatform() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (X11Session::isWayland(environment)) {
        return inertAnywherePlatform(X11Session::waylandWording());
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (const std::optional<QString> failure = X11Session::probe(display)) {
        return inertAnywherePlatform(*failure);
    }
    AnywherePlatform platform;
    const auto ledger = std::make_shared<PostLedger>();
    // The session does not change while we run: once probed, the answer holds.
    platform.trust = [] { return true; };
    platform.tap = std::make_shared<X11EventTap>(display, ledger, platform.trust);
    const auto focus = std::make_shared<AtspiFocusReader>();
    platform.focus = focus;
    platform.secureInput = [focus] {
        return focus->passwordFocused() || X11Session::screenLocked();
    };
    platform.poster =
        std::make_shared<KeyEventPoster>(std::make_shared<XTestKeyPosting>(display, ledger), ledger,
                                         platform.secureInput, monotonicClock());
    platform.runningApps = [] { return X11Session::runningApplications(); };
    platform.opener = X11Session::opener(environment);
    return platform;
}

} // namespace kestrune
