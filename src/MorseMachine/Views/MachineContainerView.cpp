/*
 * Builds the web view that shows the machine page and carries out the effects its lifecycle object
 * asks for. Page messages arrive through a web channel proxy and go to the lifecycle, as do failed
 * loads and the end of the render process; the lifecycle acts through the effects, which load, run
 * scripts, stop, drop the web view or show a still picture. The lifecycle must exist before the
 * web view is built and be started only afterwards, since starting loads the page.
 */
#include "MorseMachine/Views/MachineContainerView.h"

#include "MorseMachine/Views/MachineHostChannel.h"
#include "MorseMachine/Views/MachineSchemeHandler.h"
#include "MorseMachine/Views/MachineWebEngine.h"
#include "MorseMachine/Views/MachineWebPage.h"
#include "MorseMachine/Views/MachineWebView.h"
#include "MorseWidgets/Accessibility.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <utility>

namespace kestrune {

Q_LOGGING_CATEGORY(machineLog, "com.vantorel.kestrune.machine")

namespace {

// The final true registers for the capture phase, so this runs on the way down, before listeners
// on the page's elements.
constexpr const char* contextMenuBlocker =
    "document.addEventListener('contextmenu', e => e.preventDefault(), true);";

// The still picture of the machine, scaled to fill the view and cropped, on the stage colour.
class MachineStillView final : public QWidget {
public:
    MachineStillView(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image)) {
        setAccessibleName(QStringLiteral("Morse key"));
        // A picture to assistive technologies, not a panel.
        Accessibility::setRole(this, QAccessible::Graphic);
        setAutoFillBackground(true);
        QPalette stage = palette();
        stage.setColor(QPalette::Window, MachineContainerView::stageColor());
        setPalette(stage);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull() || width() <= 0 || height() <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        // Scaled by the larger of the two ratios so that no edge stays bare: a 200 by 100 picture
        // in a 100 by 100 view keeps its size, starts at x = -50 and loses 50 on each side.
        const QSizeF fill = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - fill.width()) / 2, (height() - fill.height()) / 2,
                            fill.width(), fill.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

MachineContainerView::MachineContainerView(MachineBridge& bridge, QString webDirectory,
                                           double readyPatience, QWidget* parent,
                                           Scheduler scheduler, Clock clock)
    : QWidget(parent)
    , m_bridge(bridge)
    , m_webDirectory(std::move(webDirectory)) {
    setAutoFillBackground(true);
    QPalette stage = palette();
    stage.setColor(QPalette::Window, stageColor());
    setPalette(stage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    MachineViewLifecycle::Effects effects;
    effects.load = [this](const QString& finish) {
        // The web view may be gone when an effect runs, as dropWebView() clears the pointer; the
        // effect then does nothing.
        if (m_webView) {
            m_webView->load(MachinePagePath::startingIn(MachineSchemeHandler::indexUrl(), finish));
        }
    };
    effects.dropWebView = [this] { dropWebView(); };
    effects.showStill = [this] { showStill(); };
    effects.stopLoading = [this] {
        detachWebView();
        if (m_webView) {
            m_webView->stop();
        }
    };
    effects.evaluate = [this](const std::string& script) { evaluate(script); };
    effects.keyArea = [this](const MachineEvent::Rect& area) {
        if (m_webView) {
            m_webView->setKeyArea(area);
        }
    };
    // A caller may pass its own scheduler and clock to control time; empty ones are replaced by
    // the live scheduler and the monotonic clock.
    m_lifecycle = std::make_unique<MachineViewLifecycle>(
        bridge, std::move(effects), scheduler ? std::move(scheduler) : liveScheduler(this),
        clock ? std::move(clock) : monotonicClock(), readyPatience);

    buildWebView();
    m_lifecycle->start();
}

MachineContainerView::~MachineContainerView() {
    // Comes first, so that the lifecycle has ended before the views it acts on are deleted.
    m_lifecycle->tearDown();
    // Pages must go before the profile they were made with; a dropped view may still be waiting
    // for its deferred delete.
    const auto views = findChildren<MachineWebView*>(Qt::FindDirectChildrenOnly);
    for (MachineWebView* view : views) {
        delete view;
    }
}

void MachineContainerView::buildWebView() {
    // Off the record: nothing of the page is stored on disk.
    m_profile = new QWebEngineProfile(this);
    MachineWebEngine::followEngine();
    m_handler = new MachineSchemeHandler(m_webDirectory, this);
    m_profile->installUrlSchemeHandler(MachineSchemeHandler::scheme, m_handler);

    m_webView = new MachineWebView(this);
    auto* page = new MachineWebPage(m_profile, m_webDirectory, m_webView);
    page->setBackgroundColor(stageColor());
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page->scripts().insert(MachineHostChannel::documentScript(
        QStringLiteral("kestrune-menu"), QString::fromUtf8(contextMenuBlocker)));

    m_channel = new QWebChannel(this);
    m_proxy = new MachineMessageProxy(this, [this](const QVariant& body) { pageMessage(body); });
    // Registered before the first load, so that the page can find the proxy under this name as
    // soon as it connects.
    m_channel->registerObject(QStringLiteral("machine"), m_proxy);
    page->setWebChannel(m_channel);
    m_webView->setPage(page);

    // The refusal is taken at each finished load, whatever its outcome, but matters only for a
    // failed one, where it reaches the lifecycle as a cancelled load.
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        // A navigation this view refused ends as a failed load too; it is no failure.
        const bool refused = page->takeRefusal();
        if (!ok) {
            m_lifecycle->loadFailed(refused);
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // Queued: the engine is still inside its own notification.
                QMetaObject::invokeMethod(
                    this, [this] { m_lifecycle->contentProcessEnded(); }, Qt::QueuedConnection);
            });
    layout()->addWidget(m_webView);
}

// The script runs asynchronously and its result is discarded; without a page the script is
// dropped.
void MachineContainerView::evaluate(const std::string& script) {
    if (m_webView && m_webView->page()) {
        m_webView->page()->runJavaScript(QString::fromStdString(script));
    }
}

// The lifecycle acts on a decoded message itself, so only a refused one is handled here, with a
// log entry.
void MachineContainerView::pageMessage(const QVariant& body) {
    const auto event = m_lifecycle->pageMessage(body);
    if (!event) {
        qCWarning(machineLog, "machine page message dropped: %s",
                  event.error().description().c_str());
    }
}

void MachineContainerView::tearDown() {
    m_lifecycle->tearDown();
}

// Cuts both ways into this object, the channel's messages and the page's signals, but keeps the
// view. Tear-down goes on to stop the page, dropWebView() to delete it.
void MachineContainerView::detachWebView() {
    if (m_channel && m_proxy) {
        m_channel->deregisterObject(m_proxy);
    }
    if (m_webView && m_webView->page()) {
        m_webView->page()->setWebChannel(nullptr);
        disconnect(m_webView->page(), nullptr, this, nullptr);
    }
}

void MachineContainerView::dropWebView() {
    detachWebView();
    if (m_webView) {
        m_webView->hide();
        layout()->removeWidget(m_webView);
        // Later: this may run inside one of the page's own notifications.
        m_webView->deleteLater();
        // Cleared at once although the object lives until its deferred delete, so that evaluate()
        // and the effects no longer reach it.
        m_webView = nullptr;
    }
}

void MachineContainerView::showStill() {
    // The still is made once and then stays; removing the web view is a separate effect.
    if (m_stillView) {
        return;
    }
    // A missing or unreadable picture leaves the stage colour alone.
    const QImage image(m_webDirectory + u'/' + QLatin1String(stillFileName));
    m_stillView = new MachineStillView(image, this);
    layout()->addWidget(m_stillView);
    m_stillView->show();
}

} // namespace kestrune
