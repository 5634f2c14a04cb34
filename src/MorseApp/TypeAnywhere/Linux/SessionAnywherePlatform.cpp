#include "MorseApp/TypeAnywhere/AnywherePlatform.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/Linux/AtspiFocusReader.h"
#include "MorseApp/TypeAnywhere/Linux/X11EventTap.h"
#include "MorseApp/TypeAnywhere/Linux/X11Applications.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "MorseApp/TypeAnywhere/Linux/X11WindowOwners.h"
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>

namespace kestrune {

namespace {

// The main thread's own X connection for asking who has the focus, made at the first question
// and again after it was lost.
class MainFocusOwners {
public:
    explicit MainFocusOwners(QByteArray display)
        : m_display(std::move(display)) {}
    ~MainFocusOwners() { close(); }
    MainFocusOwners(const MainFocusOwners&) = delete;
    MainFocusOwners& operator=(const MainFocusOwners&) = delete;

    std::optional<std::int32_t> focusedProcess() {
        if (!m_x || xcb_connection_has_error(m_x)) {
            close();
            m_x = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
            m_owners = std::make_unique<X11WindowOwners>(m_x);
        }
        return m_owners->focusedProcess();
    }

private:
    void close() {
        m_owners.reset();
        if (m_x) {
            xcb_disconnect(m_x);
            m_x = nullptr;
        }
    }

    QByteArray m_display;
    xcb_connection_t* m_x = nullptr;
    std::unique_ptr<X11WindowOwners> m_owners;
};

} // namespace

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
    const auto posting = std::make_shared<XTestKeyPosting>(display, ledger);
    // Connecting gives back the spare keys a run that crashed left remapped.
    posting->connected();
    platform.poster =
        std::make_shared<KeyEventPoster>(posting, ledger, platform.secureInput, monotonicClock());
    platform.runningApps = [] { return X11Session::runningApplications(); };
    platform.focusedProcess = [owners = std::make_shared<MainFocusOwners>(display)] {
        return owners->focusedProcess();
    };
    platform.watchApplications = [display](QObject* owner, ApplicationNews news) {
        auto* applications = new X11Applications(display, owner);
        QObject::connect(applications, &X11Applications::launched, owner, std::move(news.launched));
        QObject::connect(applications, &X11Applications::terminated, owner,
                         std::move(news.terminated));
        QObject::connect(applications, &X11Applications::activated, owner,
                         std::move(news.activated));
    };
    platform.opener = X11Session::opener(environment);
    return platform;
}

} // namespace kestrune
