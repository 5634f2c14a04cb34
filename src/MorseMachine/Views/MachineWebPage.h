#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <utility>

class QWebEngineProfile;

namespace kestrune {

// The machine page as the web engine holds it, on screen and offscreen alike: media only on the
// user's action, the page-to-host channel's script, and navigation only to files the page
// scheme would serve from `root`, with no other scheme, host or path. Main thread only.
class MachineWebPage final : public QWebEnginePage {
public:
    MachineWebPage(QWebEngineProfile* profile, QString root, QObject* parent);

    // Whether a main-frame navigation was refused since the last finished load. A refused
    // navigation ends as a failed load too, which is no failure of the page.
    bool takeRefusal() { return std::exchange(m_refused, false); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QString m_root;
    bool m_refused = false;
};

} // namespace kestrune
