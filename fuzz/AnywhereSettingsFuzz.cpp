// The "anywhere" object of settings.json on its own: any JSON value either fails as a whole (not
// an object) or gives a record whose keys are all modifier keys, which writes and reads back the
// same.

#include "FuzzSupport.h"

#include "MorseCore/AnywhereSettings.h"
#include "MorseCore/JsonReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kestrune;

namespace {

bool allowed(std::uint16_t key) {
    return std::ranges::find(AnywhereSettings::modifierKeys, key) !=
           AnywhereSettings::modifierKeys.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json json = fuzz::parsed(fuzz::bytes(data, size));
    const auto settings = AnywhereSettings::fromJson(JsonReader(json));
    fuzz::require(settings.has_value() == json.is_object(), "only a non-object fails");
    if (!settings) {
        return 0;
    }
    fuzz::require(allowed(settings->straightKey) && allowed(settings->ditKey) &&
                      allowed(settings->dahKey),
                  "every key is a modifier key");
    const nlohmann::json written = fuzz::parsed(fuzz::written(settings->toJson()));
    const auto again = AnywhereSettings::fromJson(JsonReader(written));
    fuzz::require(again.has_value() && *again == *settings, "the record reads back unchanged");
    return 0;
}
