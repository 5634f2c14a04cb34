#pragma once

#include "MorseMachine/MachinePagePath.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace kestrune {

// Serves the machine page folder under "ksmachine://app/": only files of the known kinds inside
// the folder, never anything a path could reach outside it. Every other request gets "not
// found". Each request reads its file afresh. Main thread (the web engine calls it there).
class MachineSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    static constexpr const char* scheme = MachinePagePath::scheme;
    static constexpr const char* host = MachinePagePath::host;
    static QUrl indexUrl() { return QUrl(QStringLiteral("ksmachine://app/index.html")); }

    // The content type of a lower-case file extension; none for a kind that is not served.
    static std::optional<QByteArray> mimeType(const QString& extension);

    using Resolved = MachinePagePath::Resolved;

    // The file a scheme URL names inside `root` (see MachinePagePath::resolve).
    static std::optional<Resolved> resolve(const QUrl& url, const QString& root);

    // Must run before the application object is made, once per process.
    static void registerScheme();

    explicit MachineSchemeHandler(QString root, QObject* parent = nullptr);

    const QString& root() const { return m_root; }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString m_root;
};

} // namespace kestrune
