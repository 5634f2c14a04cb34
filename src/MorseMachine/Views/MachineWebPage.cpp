#include "MorseMachine/Views/MachineWebPage.h"

#include "MorseMachine/Views/MachineHostChannel.h"
#include "MorseMachine/Views/MachineSchemeHandler.h"

#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace kestrune {

MachineWebPage::MachineWebPage(QWebEngineProfile* profile, QString root, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_root(std::move(root)) {
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    scripts().insert(MachineHostChannel::script());
}

bool MachineWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    const bool allowed = MachineSchemeHandler::resolve(url, m_root).has_value();
    // Refusing the page's own index, whatever its query, means the folder cannot serve it: that
    // load failed.
    if (!allowed && isMainFrame &&
        url.adjusted(QUrl::RemoveQuery) != MachineSchemeHandler::indexUrl()) {
        m_refused = true;
    }
    return allowed;
}

} // namespace kestrune
