#include "MorseMachine/MachinePagePath.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QUrlQuery>

namespace kestrune::MachinePagePath {

namespace {

// One path piece, percent-decoded; none when it is not a plain file or folder name.
std::optional<QString> decodedPiece(const QString& encoded) {
    if (encoded.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString piece = utf8.decode(bytes);
    if (utf8.hasError() || piece.isEmpty() || piece == u"." || piece == u"..") {
        return std::nullopt;
    }
    if (piece.contains(u'/') || piece.contains(u'\\') || piece.contains(QChar(0))) {
        return std::nullopt;
    }
    return piece;
}

} // namespace

std::optional<QByteArray> mimeType(const QString& extension) {
    if (extension == u"html") {
        return QByteArray("text/html");
    }
    if (extension == u"js" || extension == u"mjs") {
        return QByteArray("text/javascript");
    }
    if (extension == u"png") {
        return QByteArray("image/png");
    }
    if (extension == u"json") {
        return QByteArray("application/json");
    }
    // The faces the page draws with ship in its folder.
    if (extension == u"ttf") {
        return QByteArray("font/ttf");
    }
    if (extension == u"otf") {
        return QByteArray("font/otf");
    }
    return std::nullopt;
}

std::optional<Resolved> resolve(const QUrl& url, const QString& root) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String(scheme)) {
        return std::nullopt;
    }
    // The authority whole: a user (even an empty one before "@") or a port is refused.
    if (url.authority(QUrl::FullyEncoded).toLower() != QLatin1String(host)) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/')) {
        return std::nullopt;
    }
    const QStringList encoded = path.mid(1).split(u'/', Qt::KeepEmptyParts);
    QStringList pieces;
    for (const QString& piece : encoded) {
        const auto decoded = decodedPiece(piece);
        if (!decoded) {
            return std::nullopt;
        }
        pieces.append(*decoded);
    }
    const QString& last = pieces.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0) {
        return std::nullopt;
    }
    const auto type = mimeType(last.mid(dot + 1).toLower());
    if (!type) {
        return std::nullopt;
    }
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty()) {
        return std::nullopt;
    }
    // Canonical paths resolve every link, so a link inside the folder that points out of it
    // lands outside the prefix.
    const QFileInfo target(base + u'/' + pieces.join(u'/'));
    const QString file = target.canonicalFilePath();
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (file.isEmpty() || !file.startsWith(prefix)) {
        return std::nullopt;
    }
    const QFileInfo resolved(file);
    if (!resolved.exists() || resolved.isDir()) {
        return std::nullopt;
    }
    return Resolved{file, *type};
}

QUrl startingIn(QUrl page, const QString& finish) {
    if (finish.isEmpty()) {
        return page;
    }
    QUrlQuery query(page);
    query.addQueryItem(QStringLiteral("finish"), finish);
    page.setQuery(query);
    return page;
}

} // namespace kestrune::MachinePagePath
