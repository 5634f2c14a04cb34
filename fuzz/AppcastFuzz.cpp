// The update feed as the network hands it over.

#include "FuzzSupport.h"

#include "MorseApp/Updates/AppcastFeed.h"

#include <cstddef>
#include <cstdint>

using namespace kestrune;

// Parses raw input and checks what the parser lets through: at least one item, each with an
// address and a version. Input the parser turns down ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto items = AppcastParser::parse(fuzz::bytes(data, size));
    if (!items) {
        return 0;
    }
    fuzz::require(!items->empty(), "a feed that reads has an item");
    for (const AppcastItem& item : *items) {
        fuzz::require(!item.url.isEmpty(), "an item has an address");
        fuzz::require(!item.shortVersion.isEmpty(), "an item has a version");
        for (const QChar c : item.shortVersion) {
            // Explicit ASCII ranges leave out separators and non-ASCII letters or digits: "1.4b"
            // passes, "1/4" does not.
            const bool safe = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                              (c >= u'A' && c <= u'Z') || c == u'.';
            fuzz::require(safe, "a version names no other folder");
        }
    }
    return 0;
}
