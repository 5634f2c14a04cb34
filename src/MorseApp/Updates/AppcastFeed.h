#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace kestrune {

// One release in the update feed. `url` is the enclosure's address exactly as the feed wrote it,
// so that the trust rule judges the text itself rather than a normalised form of it.
struct AppcastItem {
    QString title;
    std::int64_t build = 0;
    QString shortVersion; // never empty; ASCII letters, digits and "." only
    QString url;
    QString edSignature; // Base64; empty when the feed gives none
    std::int64_t length = 0;
    std::optional<QString> minimumSystemVersion;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

enum class AppcastError {
    malformedFeed, // the XML reader reported an error
    noItems,       // well formed, but no acceptable item
};

// Reads the feed's bytes into its acceptable items, in document order. Pure; any thread.
struct AppcastParser {
    static std::expected<std::vector<AppcastItem>, AppcastError> parse(const QByteArray& data);
};

using PublicKey = std::array<unsigned char, 32>;

// Whether a package's bytes are the ones an item describes. Pure; any thread.
struct AppcastSignature {
    // Strict standard Base64 of exactly 32 bytes; none otherwise.
    static std::optional<PublicKey> publicKey(const QString& base64);
    // The item's length (when 1 or more) and its Ed25519 signature over the whole archive.
    static bool verify(const QByteArray& archive, const AppcastItem& item,
                       const std::optional<PublicKey>& publicKey);
    // Strict standard Base64: the alphabet and padding only, no line breaks or spaces.
    static std::optional<QByteArray> strictBase64(const QString& text);
};

} // namespace kestrune
