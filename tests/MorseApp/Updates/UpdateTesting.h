/*
 * Gives update tests their own signing key, an appcast built from plain entries, a transport that
 * answers from a table and a limit on file size. A test signs its package bytes with TestSigner,
 * puts the signature and address into a FeedEntry, and lets FakeTransport serve the output of
 * feedOf() and the package under their addresses. The transport needs a running event loop to
 * deliver.
 */
#pragma once

#include "MorseApp/Updates/AppcastFeed.h"
#include "MorseApp/Updates/UpdateTransport.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <sodium.h>
#include <sys/resource.h>

#include <csignal>

#include <map>
#include <vector>

namespace kestrune::test {

// A signing key of the tests' own.
struct TestSigner {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicBytes{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretBytes{};

    TestSigner() {
        // sodium_init() returns 1 when the library is already set up, so only a negative result is
        // a failure.
        if (sodium_init() < 0) {
            std::abort();
        }
        // A new pair for each signer, so a signature from one does not verify with the key of
        // another.
        crypto_sign_keypair(publicBytes.data(), secretBytes.data());
    }
    PublicKey key() const { return publicBytes; }
    QString publicBase64() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(publicBytes.data()), 32).toBase64());
    }
    // A detached Ed25519 signature in base64. Its length is fixed, so the length output is left
    // null.
    QString sign(const QByteArray& bytes) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secretBytes.data());
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(signature.data()), crypto_sign_BYTES)
                .toBase64());
    }
};

struct FeedEntry {
    QString version;
    std::int64_t build = 0;
    QString url;
    QString signature;
    std::int64_t length = 0;
    QString minimum; // empty: none
};

// Only the address is escaped; the other texts go in as they are and must hold no markup
// characters. Base64 has none.
inline QByteArray feedOf(const std::vector<FeedEntry>& entries) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n"
        "<title>Kestrune</title>\n");
    for (const FeedEntry& e : entries) {
        xml += QStringLiteral("<item><title>Version %1</title>").arg(e.version);
        if (!e.minimum.isEmpty()) {
            xml += QStringLiteral("<sparkle:minimumSystemVersion>%1</sparkle:minimumSystemVersion>")
                       .arg(e.minimum);
        }
        // Each arg() fills the lowest numbered place left, so the calls must keep the order of %1
        // to %5.
        xml += QStringLiteral("<enclosure url=\"%1\" sparkle:version=\"%2\" "
                              "sparkle:shortVersionString=\"%3\" length=\"%4\" "
                              "type=\"application/x-xz\" sparkle:edSignature=\"%5\"/></item>\n")
                   .arg(e.url.toHtmlEscaped())
                   .arg(e.build)
                   .arg(e.version)
                   .arg(e.length)
                   .arg(e.signature);
    }
    xml += QStringLiteral("</channel>\n</rss>\n");
    return xml.toUtf8();
}

// Answers from a table, a turn of the event loop later, as the network does; records each ask.
class FakeTransport final : public UpdateTransport {
public:
    std::map<QString, std::expected<QByteArray, TransportError>> answers;
    std::vector<QString> asked;

    void fetch(const QUrl& url, qint64 maxBytes, Done done) override {
        const QString text = url.toString();
        asked.push_back(text);
        // An address not in the table fails like a broken connection. Looking it up with
        // contains() and at() adds no entry to the table.
        auto answer = answers.contains(text) ? answers.at(text)
                                             : std::expected<QByteArray, TransportError>(
                                                   std::unexpected(TransportError::failed));
        // An answer of exactly maxBytes still passes; one byte more becomes tooLarge.
        if (answer && answer->size() > maxBytes) {
            answer = std::unexpected(TransportError::tooLarge);
        }
        // The answer is copied into the timer's action, so a later change to the table does not
        // alter a fetch already asked.
        QTimer::singleShot(0, [done, answer] { done(answer); });
    }
};

// The process may write no file larger than a few bytes, as on a full disk.
struct DiskAlmostFull {
    rlimit before{};
    explicit DiskAlmostFull(rlim_t bytes) {
        // Passing the limit raises this signal, which ends the process by default. Ignored, it
        // leaves the write to fail with an error the code under test can handle. It stays ignored
        // after this object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // Only the soft limit drops. The hard one stays, so the destructor may raise the soft
        // limit again without privileges.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskAlmostFull() { ::setrlimit(RLIMIT_FSIZE, &before); }
};

} // namespace kestrune::test
