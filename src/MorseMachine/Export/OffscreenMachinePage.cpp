/*
 * Hosts the machine page in a web view that stays off screen and runs scripts in it for its owner.
 * evaluate() files each callback under a token and wraps the script so that a plain result returns
 * with the call, while a promise reports later through the web channel. Both routes end in
 * settle(), which answers a token at most once. Other channel messages and page failures go to the
 * owner's events until detach() cuts the page off.
 */
#include "MorseMachine/Export/OffscreenMachinePage.h"

#include "MorseMachine/Views/MachineHostChannel.h"
#include "MorseMachine/Views/MachineSchemeHandler.h"
#include "MorseMachine/Views/MachineWebEngine.h"
#include "MorseMachine/Views/MachineWebPage.h"
#include "MorseMachine/Views/PageZoomLock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace kestrune {

namespace {

// The type of the message that carries a settled promise back.
constexpr const char* settledType = "kestruneSettled";

// A JavaScript literal of a value: JSON, whose strings are valid JavaScript strings too (the
// two line separators JSON leaves bare are escaped).
QString literal(const QVariant& value) {
    // QJsonDocument holds just an object or an array at its top level, which is why there are
    // three cases. A lone 5 becomes [5], and dropping the first and last characters leaves 5; an
    // invalid variant comes out as null.
    const QJsonValue json = QJsonValue::fromVariant(value);
    QString text;
    if (json.isObject()) {
        text = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    } else if (json.isArray()) {
        text = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    } else {
        // A lone value is written as the single item of an array.
        const QString array =
            QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
        text = array.mid(1, array.size() - 2);
    }
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

} // namespace

OffscreenMachinePage::OffscreenMachinePage(QString webDirectory, QSize size, Events events)
    : m_events(std::move(events)) {
    // Off the record: nothing of the page outlives it.
    m_profile = new QWebEngineProfile();
    MachineWebEngine::followEngine();
    m_profile->installUrlSchemeHandler(MachineSchemeHandler::scheme,
                                       new MachineSchemeHandler(webDirectory, m_profile));
    m_view = new QWebEngineView();
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(size);
    auto* page = new MachineWebPage(m_profile, webDirectory, m_view);

    // The proxy is registered before the page gets the channel and before any load, so the page's
    // script finds "machine" as soon as it connects.
    m_channel = new QWebChannel(this);
    m_proxy = new MachineMessageProxy(this, [this](const QVariant& body) { pageMessage(body); });
    m_channel->registerObject(QStringLiteral("machine"), m_proxy);
    page->setWebChannel(m_channel);
    m_view->setPage(page);
    new PageZoomLock(m_view);

    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        // Asked before `ok` is looked at, so it is called after successful loads too. A load that
        // ended because a navigation was refused is not reported as a failure.
        const bool refused = page->takeRefusal();
        if (!ok && !refused && !m_detached && m_events.failed) {
            m_events.failed();
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // Later: the engine is still inside its own notification.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Checked when the queued call runs, since a detach may have come after it
                        // was posted and disconnecting does not withdraw it. If this object is
                        // gone by then, Qt drops the call.
                        if (!m_detached && m_events.failed) {
                            m_events.failed();
                        }
                    },
                    Qt::QueuedConnection);
            });
}

OffscreenMachinePage::~OffscreenMachinePage() {
    // Comes first so that the page has let go of the channel, a child of this object, and can
    // raise no more events while the view waits for its deletion.
    detach();
    if (m_view) {
        // The page goes with its view, and the profile after both.
        QWebEngineProfile* profile = m_profile;
        // A profile must outlive its pages. The view emits destroyed before its children are
        // deleted, so the profile is queued for deletion here rather than deleted on the spot.
        connect(m_view, &QObject::destroyed, profile, [profile] { profile->deleteLater(); });
        m_view->deleteLater();
    } else {
        m_profile->deleteLater();
    }
    // Scripts still out answer nothing more; their callers were answered by the exporter.
    m_waiting.clear();
}

void OffscreenMachinePage::load(const QUrl& url) {
    if (m_view && !m_detached) {
        m_view->page()->load(url);
    }
}

// Once the page is detached or its view is gone, `done` is called within this call; otherwise it
// is called later, through settle().
void OffscreenMachinePage::evaluate(const QString& body, const QVariantMap& arguments,
                                    Evaluated done) {
    if (!m_view || m_detached) {
        done(std::unexpected(ScriptError::pageGone));
        return;
    }
    const qint64 token = ++m_nextToken;
    // Names and values are gathered in the same key order, so they pair up: {since: 4, t: 0.5}
    // gives function (since, t) called with 4, 0.5. Without arguments a trailing comma is left
    // after `window`, which JavaScript allows. The script's markers are filled by a single arg()
    // call, so a percent sign and digit inside `body` or a value is not taken for a marker.
    QStringList names;
    QStringList values;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        names.append(it.key());
        values.append(literal(it.value()));
    }
    // A plain value comes back with the call itself; a promise settles later as a message.
    const QString script =
        QStringLiteral("(function () {\n"
                       "  try {\n"
                       "    var result = (function (%1) {\n%2\n}).call(window, %3);\n"
                       "    if (result && typeof result.then === 'function') {\n"
                       "      var settle = function (ok, value) {\n"
                       "        window.machineHost.post({ type: '%4', token: %5, ok: ok, value: "
                       "value });\n"
                       "      };\n"
                       "      result.then(function (v) { settle(true, v); },\n"
                       "                  function (e) { settle(false, String(e)); });\n"
                       "      return { pending: true };\n"
                       "    }\n"
                       "    return { value: result };\n"
                       "  } catch (e) {\n"
                       "    return { error: String(e && e.message || e) };\n"
                       "  }\n"
                       "})()")
            .arg(names.join(QStringLiteral(", ")), body, values.join(QStringLiteral(", ")),
                 QLatin1String(settledType), QString::number(token));
    // Filed before the script starts, so that whichever route answers finds the callback.
    m_waiting.emplace(token, std::move(done));
    QPointer<OffscreenMachinePage> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                  [self, token](const QVariant& answer) {
                                      // The engine may answer after this object has been deleted.
                                      if (!self) {
                                          return;
                                      }
                                      // Something other than a map turns into an empty map here,
                                      // so it passes the next two tests and is caught by the type
                                      // test. The script's own result sits under "value", so keys
                                      // of its own named "pending" or "error" are not mistaken for
                                      // the wrapper's.
                                      const QVariantMap map = answer.toMap();
                                      if (map.contains(QStringLiteral("pending"))) {
                                          return;
                                      }
                                      if (map.contains(QStringLiteral("error"))) {
                                          self->settle(token, std::unexpected(ScriptError::raised));
                                          return;
                                      }
                                      // A syntax error in `body` spoils the whole script, its try
                                      // block included, so no map comes back.
                                      if (answer.typeId() != QMetaType::QVariantMap) {
                                          self->settle(token, std::unexpected(ScriptError::notRun));
                                          return;
                                      }
                                      self->settle(token, map.value(QStringLiteral("value")));
                                  });
}

void OffscreenMachinePage::settle(qint64 token, std::expected<QVariant, ScriptError> result) {
    // An unknown token has already been answered or was dropped, and is ignored.
    const auto it = m_waiting.find(token);
    if (it == m_waiting.end()) {
        return;
    }
    // The callback is moved out and its entry erased before the call, because `done` may start
    // another script or delete this object; no member is touched afterwards.
    Evaluated done = std::move(it->second);
    m_waiting.erase(it);
    done(std::move(result));
}

void OffscreenMachinePage::pageMessage(const QVariant& body) {
    if (m_detached) {
        return;
    }
    const QVariantMap map = body.toMap();
    // Settled promises are used up here and do not reach the owner. A message with token 7, ok
    // true and value 3 answers script 7 with 3; with ok false the error text is dropped and the
    // caller gets `raised`.
    if (map.value(QStringLiteral("type")).toString() == QLatin1String(settledType)) {
        const qint64 token = map.value(QStringLiteral("token")).toLongLong();
        if (map.value(QStringLiteral("ok")).toBool()) {
            settle(token, map.value(QStringLiteral("value")));
        } else {
            settle(token, std::unexpected(ScriptError::raised));
        }
        return;
    }
    if (m_events.message) {
        m_events.message(body);
    }
}

void OffscreenMachinePage::detach() {
    if (m_detached) {
        return;
    }
    // Set before the page is stopped, so that anything raised by the steps below is already
    // ignored. Callbacks in m_waiting stay: a plain result can still answer its caller, but a
    // promise no longer can, since its message would be dropped.
    m_detached = true;
    if (m_channel && m_proxy) {
        m_channel->deregisterObject(m_proxy);
    }
    if (m_view && m_view->page()) {
        disconnect(m_view->page(), nullptr, this, nullptr);
        m_view->page()->setWebChannel(nullptr);
        m_view->stop();
    }
}

MakeExportPage OffscreenMachinePage::maker(QString webDirectory) {
    // The directory is captured by value, so the maker can outlive its caller; each call builds a
    // separate page with a profile of its own.
    return [webDirectory](QSize size, ExportPage::Events events) -> std::unique_ptr<ExportPage> {
        return std::make_unique<OffscreenMachinePage>(webDirectory, size, std::move(events));
    };
}

} // namespace kestrune
