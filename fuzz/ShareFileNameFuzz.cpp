// A subject's name (a Library item's, a message's first words) made into a shared file's name.

#include "FuzzSupport.h"

#include "MorseApp/Share/ShareFiles.h"

#include <cstddef>
#include <cstdint>

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lone surrogates do not come out of UTF-8; take the bytes as UTF-16 too.
    const QString utf16(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    for (const QString& name : {fuzz::text(data, size), utf16}) {
        for (const ShareKind kind : {ShareKind::image, ShareKind::audio, ShareKind::squareVideo,
                                     ShareKind::verticalVideo}) {
            const QString file = ShareFiles::fileName(name, kind);
            fuzz::require(file.toUtf8().size() <= 255, "a name fits Linux's limit");
            fuzz::require(!file.startsWith(u'.'), "a name is never hidden");
            fuzz::require(!file.contains(u'/') && !file.contains(QChar(0)), "a name is one name");
            fuzz::require(!file.contains(QStringLiteral("  ")), "spaces come one at a time");
        }
    }
    return 0;
}
