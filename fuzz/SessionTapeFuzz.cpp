// A stored session tape, as Library items and drafts carry it, then the forms a player and the
// paper view derive from it; a tape that reads writes and reads back the same, with nothing
// dropped.

#include "FuzzSupport.h"

#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/SessionTape.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json json = fuzz::parsed(fuzz::bytes(data, size));
    if (json.is_discarded()) {
        return 0;
    }
    DroppedPieces dropped;
    const auto tape = SessionTape::fromJson(JsonReader(json, {}, &dropped));
    if (!tape) {
        return 0;
    }

    static_cast<void>(tape->duration());
    static_cast<void>(tape->rebased());
    static_cast<void>(tape->events(0));
    static_cast<void>(tape->handUnit());
    static_cast<void>(tape->pausesShortened());
    static_cast<void>(tape->timeline());
    static_cast<void>(tape->chunks(3));
    static_cast<void>(tape->prefix(static_cast<qsizetype>(tape->marks.size() / 2)));
    static_cast<void>(tape->paper());

    const nlohmann::json reread = fuzz::parsed(fuzz::written(tape->toJson()));
    DroppedPieces droppedAgain;
    const auto again = SessionTape::fromJson(JsonReader(reread, {}, &droppedAgain));
    fuzz::require(again.has_value(), "a written tape reads");
    fuzz::require(droppedAgain.count() == 0, "a written tape reads whole");
    fuzz::require(*again == *tape, "a tape reads back unchanged");
    return 0;
}
