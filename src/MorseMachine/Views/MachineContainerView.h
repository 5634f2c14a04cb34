#pragma once

#include "MorseCore/Clock.h"
#include "MorseMachine/MachineBridge.h"
#include "MorseMachine/MachineViewLifecycle.h"
#include "MorseMachine/Views/MachineWebView.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QWebChannel;
class QWebEngineProfile;

namespace kestrune {

class MachineSchemeHandler;

// Owns everything that puts the machine page on screen: a private profile serving the page
// folder through its scheme, the web view, the page-to-host channel, and the still picture that
// replaces the page for good when it cannot be had. It attaches itself to the bridge as its
// script sink when built. Main thread only.
class MachineContainerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double readyTimeoutSeconds = MachineViewLifecycle::readyTimeoutSeconds;
    static QColor stageColor() { return QColor::fromRgb(245, 245, 247); }
    // The still picture's file inside the page folder.
    static constexpr const char* stillFileName = "still.png";

    // Starts loading at once. `scheduler` and `clock` default to the main loop's timers and the
    // monotonic clock.
    MachineContainerView(MachineBridge& bridge, QString webDirectory,
                         double readyPatience = readyTimeoutSeconds, QWidget* parent = nullptr,
                         Scheduler scheduler = {}, Clock clock = {});
    ~MachineContainerView() override;

    MachineBridge& bridge() const { return m_bridge; }
    // None once the still picture has replaced it.
    MachineWebView* webView() const { return m_webView; }
    QWidget* stillView() const { return m_stillView; }
    bool isShowingStill() const { return m_lifecycle->isShowingStill(); }
    const QString& webDirectory() const { return m_webDirectory; }

    // Runs a script in the page without waiting for or reading its result.
    void evaluate(const std::string& script);
    // The declarative owner is dismantled: stop, detach, and leave a newer view's bridge alone.
    void tearDown();

    // The page-to-host side of the channel: one message body from window.machineHost.post.
    void pageMessage(const QVariant& body);

private:
    void buildWebView();
    void detachWebView();
    void dropWebView();
    void showStill();

    MachineBridge& m_bridge;
    QString m_webDirectory;
    QWebEngineProfile* m_profile = nullptr;
    MachineSchemeHandler* m_handler = nullptr;
    QWebChannel* m_channel = nullptr;
    QObject* m_proxy = nullptr;
    QPointer<MachineWebView> m_webView;
    QWidget* m_stillView = nullptr;
    std::unique_ptr<MachineViewLifecycle> m_lifecycle;
};

} // namespace kestrune
