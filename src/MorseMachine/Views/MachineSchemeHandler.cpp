/*
 * Answers the page's requests from files under one root folder. MachinePagePath decides which file
 * and content type a URL stands for, and each request ends in either one reply with the file's
 * bytes or one failure.
 */
#include "MorseMachine/Views/MachineSchemeHandler.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace kestrune {

std::optional<QByteArray> MachineSchemeHandler::mimeType(const QString& extension) {
    return MachinePagePath::mimeType(extension);
}

std::optional<MachineSchemeHandler::Resolved> MachineSchemeHandler::resolve(const QUrl& url,
                                                                            const QString& root) {
    return MachinePagePath::resolve(url, root);
}

void MachineSchemeHandler::registerScheme() {
    QWebEngineUrlScheme machine(scheme);
    machine.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Module scripts are fetched in CORS mode; the page is its own origin.
    machine.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(machine);
}

MachineSchemeHandler::MachineSchemeHandler(QString root, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_root(std::move(root)) {}

void MachineSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // An empty URL is served as the index page.
    const QUrl url = job->requestUrl().isEmpty() ? indexUrl() : job->requestUrl();
    const auto resolved = resolve(url, m_root);
    if (resolved) {
        QFile file(resolved->file);
        if (file.open(QIODevice::ReadOnly)) {
            // The job owns the buffer, so the bytes stay alive while the engine reads them and go
            // when the job does.
            auto* body = new QBuffer(job);
            body->setData(file.readAll());
            // readAll reports no failure itself, so the error is checked before replying; a partly
            // read file ends as not found.
            if (file.error() == QFileDevice::NoError) {
                body->open(QIODevice::ReadOnly);
                job->reply(resolved->mimeType, body);
                return;
            }
            delete body;
        }
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

} // namespace kestrune
