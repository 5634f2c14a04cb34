#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestrune::MachinePagePath {

// The machine page's URLs, "ksmachine://app/<path>", resolved inside the page folder. Qt Core
// only: the scheme handler serves through it, and it can be tried without the web engine.
inline constexpr const char* scheme = "ksmachine";
inline constexpr const char* host = "app";

// The content type of a lower-case file extension; none for a kind that is not served.
std::optional<QByteArray> mimeType(const QString& extension);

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
std::optional<Resolved> resolve(const QUrl& url, const QString& root);

// `page` with the finish the page starts in added to its query ("finish=<id>"), so that its
// first picture is already in that finish; an empty finish leaves `page` as it is.
QUrl startingIn(QUrl page, const QString& finish);

} // namespace kestrune::MachinePagePath
