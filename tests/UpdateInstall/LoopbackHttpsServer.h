#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace kestrune::test {

// A small HTTPS file server on 127.0.0.1 for one test: GET of a known path answers its bytes,
// anything else 404. One request a connection. Main thread, on the test's event loop.
class LoopbackHttpsServer {
public:
    // Looked up at each request, so a test can swap a body between two downloads without
    // restarting the server.
    QHash<QByteArray, QByteArray> files; // path → body
    // The request line keeps its protocol version: "GET /a HTTP/1.1".
    QList<QByteArray> requests;          // "GET /path" lines, with the User-Agent seen
    QList<QByteArray> agents;

    bool listen(const QSslCertificate& certificate, const QSslKey& key) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server,
                         [this] { accept(); });
        // Port 0 lets the system choose a free port, which port() reports only after this call.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept() {
        // Several connections may be waiting by the time the signal is handled.
        while (QTcpSocket* plain = m_server.nextPendingConnection()) {
            // QSslServer queues QSslSocket objects, which is what makes the downcast valid.
            auto* socket = static_cast<QSslSocket*>(plain);
            // The handler's captures share ownership, so the buffer lives as long as the socket's
            // connection to it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // A head may arrive in pieces; they stay in the buffer until the next read.
                if (end < 0) {
                    return;
                }
                answer(socket, buffer->left(end));
                buffer->clear();
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QSslSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        // Splitting at the line feed leaves a carriage return, which trimmed() removes. value()
        // gives an empty array for a missing part, so a malformed line ends in the 404.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        requests << lines.value(0).trimmed();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:")) {
                // 11 is the length of "user-agent:".
                agents << line.mid(11).trimmed();
            }
        }
        const QByteArray path = first.value(1);
        QByteArray response;
        if (first.value(0) == "GET" && files.contains(path)) {
            const QByteArray& body = files[path];
            response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(response);
        // The close waits until the pending response has been written.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
};

} // namespace kestrune::test
