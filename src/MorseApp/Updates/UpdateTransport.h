#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <expected>
#include <functional>

class QNetworkAccessManager;

namespace kestrune {

enum class TransportError {
    failed,   // no answer, a refused address, or a status outside 200 to 299
    tooLarge, // the body would pass the limit the caller set
};

// Fetches a body over the network. Main thread: `fetch` is called there and `done` runs there,
// once, later (never from inside `fetch`).
class UpdateTransport {
public:
    using Done = std::function<void(std::expected<QByteArray, TransportError>)>;
    virtual ~UpdateTransport() = default;
    // Refuses, rather than truncates, a body longer than `maxBytes`.
    virtual void fetch(const QUrl& url, qint64 maxBytes, Done done) = 0;
};

// HTTPS only, no cookies and no cache, "User-Agent: Kestrune", redirects only to the same scheme,
// host and port. `extraRoots` are certificate authorities trusted besides the system's (a test's
// own; empty in the application).
class NetworkUpdateTransport final : public QObject, public UpdateTransport {
    Q_OBJECT

public:
    static constexpr int requestTimeout = 30'000; // ms without progress

    explicit NetworkUpdateTransport(QList<QSslCertificate> extraRoots = {},
                                    QObject* parent = nullptr);
    ~NetworkUpdateTransport() override;

    void fetch(const QUrl& url, qint64 maxBytes, Done done) override;

private:
    QNetworkAccessManager* m_network = nullptr;
    QList<QSslCertificate> m_extraRoots;
};

} // namespace kestrune
