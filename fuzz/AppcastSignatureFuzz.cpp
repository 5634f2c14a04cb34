// A feed item's signature text and length against a package's bytes: the strict Base64 reader,
// the length test and the Ed25519 check. One fixed key pair signs the input itself, so that the
// run reaches a signature that verifies as well as every way of not verifying.

#include "FuzzSupport.h"

#include "MorseApp/Updates/AppcastFeed.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace kestrune;

namespace {

struct Keys {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    Keys() {
        fuzz::require(sodium_init() >= 0, "libsodium starts");
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    }
};

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys;
    FuzzedDataProvider input(data, size);
    const int form = input.ConsumeIntegralInRange(0, 3);
    const auto length = input.ConsumeIntegral<std::int64_t>();
    const std::string text = input.ConsumeRandomLengthString(200);
    const QByteArray archive = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(archive.constData()),
                         static_cast<unsigned long long>(archive.size()), keys.secretKey.data());
    PublicKey key{};
    std::copy(keys.publicKey.begin(), keys.publicKey.end(), key.begin());

    AppcastItem item;
    item.length = length;
    switch (form) {
    case 0: // the text as the feed gave it
        item.edSignature = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        break;
    case 1: // the right signature, then the text
        item.edSignature =
            base64(signature) + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        break;
    case 2: // the right signature, with the length that matches
        item.edSignature = base64(signature);
        item.length = archive.size();
        break;
    default: // a signature over other bytes
        item.edSignature = base64(QByteArray::fromStdString(text).leftJustified(64, 'x', true));
        break;
    }

    const auto decoded = AppcastSignature::strictBase64(item.edSignature);
    if (decoded) {
        fuzz::require(item.edSignature.size() % 4 == 0, "strict Base64 comes in fours");
        fuzz::require(decoded->size() <= item.edSignature.size() / 4 * 3,
                      "three bytes at most per four characters");
        fuzz::require(QByteArray::fromBase64(item.edSignature.toLatin1()) == *decoded,
                      "strict Base64 reads as Base64 does");
    }
    const auto publicKey = AppcastSignature::publicKey(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (publicKey) {
        fuzz::require(text.size() == 44, "a public key is 44 characters");
    }

    const bool verified = AppcastSignature::verify(archive, item, key);
    if (verified) {
        fuzz::require(decoded && decoded->size() == crypto_sign_BYTES, "a 64-byte signature");
        fuzz::require(item.length < 1 || item.length == archive.size(), "the announced length");
        fuzz::require(*decoded == signature, "only the signature of these bytes verifies");
    }
    if (form == 2) {
        fuzz::require(verified, "the right signature and length verify");
    }
    fuzz::require(!AppcastSignature::verify(archive, item, std::nullopt), "no key, no package");
    return 0;
}
