#pragma once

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
    static constexpr const char* scheme = "ksmachine";
    static constexpr const char* host = "app";
    static QUrl indexUrl() { return QUrl(QStringLiteral("ksmachine://app/index.html")); }

    // The content type of a lower-case file extension; none for a kind that is not served.
    static std::optional<QByteArray> mimeType(const QString& extension);

    struct Resolved {
        QString file; // the canonical path inside the root
        QByteArray mimeType;
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    // The file a scheme URL names inside `root`, or none when the URL is refused: another scheme
    // or host, a user or port, an empty, "." or ".." piece, a piece holding "/", "\" or NUL once
    // decoded, an unknown extension, a path that leads out of the root (by a symbolic link too),
    // a missing file or a folder. Query and fragment play no part. Pure but for reading the file
    // system; any thread.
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
