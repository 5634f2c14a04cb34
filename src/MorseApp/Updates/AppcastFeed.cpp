/*
 * Reads an update feed into release items and checks a downloaded archive against one of them. The
 * parser walks the XML as a stream, gathers text between tags and fills one item under
 * construction, which is kept at its closing tag if it has an address, a build number and an
 * acceptable version. Signature and length are carried along unjudged; verify() weighs them later
 * against the archive's bytes. Both the key and the signature pass through strictBase64() before
 * their sizes are checked.
 */
#include "MorseApp/Updates/AppcastFeed.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <sodium.h>

namespace kestrune {

namespace {

// An optional sign, then decimal digits only.
std::optional<std::int64_t> decimal(QStringView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Skips the sign, so a lone "+" or "-" is refused just below.
    qsizetype i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Digits alone do not ensure a fit: a number beyond 64 bits fails here instead of wrapping.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// "1.2b3" passes and "1.2-3" does not. An empty text would pass, but the parser puts the build
// number in its place before asking.
bool goodVersion(const QString& version) {
    for (const QChar c : version) {
        const bool ascii = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.');
        if (!ascii) {
            return false;
        }
    }
    return true;
}

// Collects an item's parts in whatever order the feed gives them. An empty url or build at the
// closing tag means the item is dropped.
struct ItemUnderConstruction {
    QString title;
    std::optional<std::int64_t> build;
    QString shortVersion;
    std::optional<QString> url;
    QString signature;
    std::int64_t length = 0;
    std::optional<QString> minimumSystem;
};

// The URL is parsed only to judge it: it must be valid under strict rules and have a scheme. The
// feed's own text is returned, not the parsed form.
std::optional<QString> urlFrom(const QXmlStreamAttributes& attributes) {
    if (!attributes.hasAttribute(QStringLiteral("url"))) {
        return std::nullopt;
    }
    const QString text = attributes.value(QStringLiteral("url")).toString();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::expected<std::vector<AppcastItem>, AppcastError> AppcastParser::parse(const QByteArray& data) {
    QXmlStreamReader reader(data);
    // With namespaces off, names are compared as written, prefix included, so "sparkle:version"
    // matches only under that literal prefix.
    reader.setNamespaceProcessing(false);
    std::vector<AppcastItem> items;
    bool inItem = false;
    QString text;
    ItemUnderConstruction item;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Characters:
            // CDATA arrives here too, already decoded; the reader refuses text that is not valid
            // in the document's encoding.
            text += reader.text();
            break;
        case QXmlStreamReader::StartElement: {
            // Text from before a child tag is dropped, so an end tag sees what came after the
            // latest tag.
            text.clear();
            const QStringView name = reader.qualifiedName();
            if (name == u"item") {
                inItem = true;
                // Starts from nothing, so neither the previous item nor a version given outside
                // any item leaks into this one.
                item = {};
            } else if (name == u"enclosure" && inItem) {
                const QXmlStreamAttributes attributes = reader.attributes();
                item.url = urlFrom(attributes);
                item.signature = attributes.value(QStringLiteral("sparkle:edSignature")).toString();
                item.length =
                    decimal(attributes.value(QStringLiteral("length"))).value_or(std::int64_t{0});
                // The attributes fill in what no element has given yet. An element that comes
                // later still overrides them, so an element's readable build wins in either order.
                if (!item.build) {
                    item.build = decimal(attributes.value(QStringLiteral("sparkle:version")));
                }
                if (item.shortVersion.isEmpty()) {
                    item.shortVersion =
                        attributes.value(QStringLiteral("sparkle:shortVersionString")).toString();
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QString trimmed = text.trimmed();
            const QStringView name = reader.qualifiedName();
            if (name == u"title" && inItem) {
                item.title = trimmed;
            } else if (name == u"sparkle:version") {
                // An unreadable number leaves the build as it was, perhaps set from the enclosure.
                if (const auto build = decimal(trimmed)) {
                    item.build = build;
                }
            } else if (name == u"sparkle:shortVersionString") {
                item.shortVersion = trimmed;
            } else if (name == u"sparkle:minimumSystemVersion") {
                item.minimumSystem = trimmed;
            } else if (name == u"item") {
                inItem = false;
                if (item.url && item.build) {
                    // Build 120 without a short version becomes "120". A negative build without
                    // one becomes a text with "-", which goodVersion() refuses.
                    const QString version = item.shortVersion.isEmpty()
                                                ? QString::number(*item.build)
                                                : item.shortVersion;
                    if (goodVersion(version)) {
                        items.push_back({item.title, *item.build, version, *item.url,
                                         item.signature, item.length, item.minimumSystem});
                    }
                }
            }
            text.clear();
            break;
        }
        default:
            break;
        }
    }
    // An error anywhere discards the items already read, so a feed cut off midway never yields a
    // partial list.
    if (reader.hasError()) {
        return std::unexpected(AppcastError::malformedFeed);
    }
    if (items.empty()) {
        return std::unexpected(AppcastError::noItems);
    }
    return items;
}

std::optional<QByteArray> AppcastSignature::strictBase64(const QString& text) {
    // Checked by hand so that spaces, line breaks and the URL-safe "-" and "_" are refused before
    // decoding.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alphabet = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                              (u >= u'0' && u <= u'9') || u == u'+' || u == u'/' || u == u'=';
        if (!alphabet) {
            return std::nullopt;
        }
    }
    // Latin-1 loses nothing here, as the loop has let only ASCII through. "QUI=" gives two bytes,
    // while "QUI" is refused for its length. An empty text gives empty bytes, which the callers'
    // size checks turn away.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // Padding is required: a text whose length is not a multiple of four is not canonical.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<PublicKey> AppcastSignature::publicKey(const QString& base64) {
    const auto bytes = strictBase64(base64);
    // The exact size also guards the copy below, which writes into a fixed array of 32 bytes.
    if (!bytes || bytes->size() != crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

// Answers true only when every check passes; a missing key, an unreadable signature or a wrong
// size gives false.
bool AppcastSignature::verify(const QByteArray& archive, const AppcastItem& item,
                              const std::optional<PublicKey>& publicKey) {
    if (!publicKey) {
        return false;
    }
    const auto signature = strictBase64(item.edSignature);
    if (!signature || signature->size() != crypto_sign_BYTES) {
        return false;
    }
    // A length of 0, which the parser also uses for a missing or unreadable one, or a negative
    // length skips this comparison and leaves the decision to the signature.
    if (item.length >= 1 && archive.size() != item.length) {
        return false;
    }
    // sodium_init() may be called repeatedly: it returns 1 when already done, so only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        return false;
    }
    // libsodium returns 0 for a valid signature, hence the comparison.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature->constData()),
               reinterpret_cast<const unsigned char*>(archive.constData()),
               static_cast<unsigned long long>(archive.size()), publicKey->data()) == 0;
}

} // namespace kestrune
