// A Library item file as the Library store reads it; an item that reads writes and reads back
// the same, with nothing dropped.

#include "FuzzSupport.h"

#include "MorseApp/Stores/LibraryStore.h"
#include "MorseCore/LibraryItem.h"

#include <cstddef>
#include <cstdint>

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LibraryStore::Read read = LibraryStore::read(fuzz::bytes(data, size));
    if (!read.item) {
        return 0;
    }
    const LibraryStore::Read again = LibraryStore::read(LibraryStore::encode(*read.item));
    fuzz::require(again.item.has_value(), "a written item reads");
    fuzz::require(again.dropped.empty(), "a written item reads whole");
    fuzz::require(*again.item == *read.item, "an item reads back unchanged");
    return 0;
}
