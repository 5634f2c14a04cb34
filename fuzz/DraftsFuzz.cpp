// draft.json as the drafts store reads it; drafts that read write and read back the same.

#include "FuzzSupport.h"

#include "MorseApp/Stores/Drafts.h"
#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

using namespace kestrune;

// Parses the input, reads drafts from it, writes them out and reads them again, aborting unless
// both readings are equal. Input that fails to parse or read ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json json = fuzz::parsed(fuzz::bytes(data, size));
    if (json.is_discarded()) {
        return 0;
    }
    const auto drafts = Drafts::fromJson(JsonReader(json));
    if (!drafts) {
        static_cast<void>(Drafts::describe(drafts.error()));
        return 0;
    }
    const nlohmann::json reread = fuzz::parsed(fuzz::written(drafts->toJson()));
    const auto again = Drafts::fromJson(JsonReader(reread));
    fuzz::require(again.has_value(), "written drafts read");
    // The comparison is between two readings, not with the input's JSON, which may differ from
    // what is written.
    fuzz::require(*again == *drafts, "drafts read back unchanged");
    return 0;
}
