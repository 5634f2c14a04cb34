#pragma once

#include "MorseMachine/Export/ExportPage.h"

#include <QObject>
#include <QPointer>

#include <map>

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;

namespace kestrune {

// The machine page in a web view that is never put into a window: its own private profile
// that keeps nothing on disk, the page folder served through the page scheme, media only on
// user action, navigation only to files of the folder, and the page's messages over the web
// channel. Main thread.
//
// Under a display-less run the web view still needs an X server (Xvfb will do) and, on software
// GL, the engine's flags MachineWebEngine::prepare() sets; it does not draw with
// QT_QPA_PLATFORM=offscreen.
class OffscreenMachinePage final : public QObject, public ExportPage {
    Q_OBJECT

public:
    OffscreenMachinePage(QString webDirectory, QSize size, Events events);
    // The view and its profile go later, out of any notification of the page that may be running.
    ~OffscreenMachinePage() override;

    void load(const QUrl& url) override;
    void evaluate(const QString& body, const QVariantMap& arguments, Evaluated done) override;
    void detach() override;

    // The live page maker of an exporter.
    static MakeExportPage maker(QString webDirectory);

private:
    void pageMessage(const QVariant& body);
    void settle(qint64 token, std::expected<QVariant, ScriptError> result);

    Events m_events;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEngineView> m_view;
    QWebChannel* m_channel = nullptr;
    QObject* m_proxy = nullptr;
    bool m_detached = false;
    // Scripts whose promise has not settled yet, by token.
    std::map<qint64, Evaluated> m_waiting;
    qint64 m_nextToken = 0;
};

} // namespace kestrune
