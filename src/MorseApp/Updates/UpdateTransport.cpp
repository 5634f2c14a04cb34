/*
 * Sends one GET per `fetch` and holds the reply to a byte limit while it arrives. The announced
 * length, the running count and the finished body are each compared with `maxBytes`. The handlers
 * share a flag that tells a reply stopped for its size from one that failed on its own.
 */
#include "MorseApp/Updates/UpdateTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace kestrune {

NetworkUpdateTransport::NetworkUpdateTransport(QList<QSslCertificate> extraRoots, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_extraRoots(std::move(extraRoots)) {
    m_network->setCookieJar(nullptr);
    m_network->setCache(nullptr);
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setTransferTimeout(requestTimeout);
}

NetworkUpdateTransport::~NetworkUpdateTransport() = default;

void NetworkUpdateTransport::fetch(const QUrl& url, qint64 maxBytes, Done done) {
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        // The zero timer delays the refusal to the event loop, so the caller gets `done` after
        // `fetch` has returned, as with a real reply.
        QTimer::singleShot(0, this, [done] { done(std::unexpected(TransportError::failed)); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Kestrune");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!m_extraRoots.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The extra roots are added to the default configuration, so the system's authorities stay
        // in force.
        tls.addCaCertificates(m_extraRoots);
        request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = m_network->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    // The flag is set before `abort`, which emits `finished` from inside the call; set later, the
    // handler would report an ordinary failure. A size equal to the limit passes.
    const auto over = [reply, maxBytes, tooLarge](qint64 received) {
        if (received > maxBytes && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    // An announced length over the limit ends the transfer without waiting for the body.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, over] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid()) {
            over(announced.toLongLong());
        }
    });
    // Covers replies that announce no length.
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [over](qint64 received, qint64) { over(received); });
    connect(reply, &QNetworkReply::finished, this, [reply, done, tooLarge, maxBytes] {
        reply->deleteLater();
        if (*tooLarge) {
            done(std::unexpected(TransportError::tooLarge));
            return;
        }
        // With no HTTP answer the attribute is missing and reads as 0, which falls outside 200 to
        // 299.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            done(std::unexpected(TransportError::failed));
            return;
        }
        QByteArray body = reply->readAll();
        if (body.size() > maxBytes) {
            done(std::unexpected(TransportError::tooLarge));
            return;
        }
        done(std::move(body));
    });
}

} // namespace kestrune
