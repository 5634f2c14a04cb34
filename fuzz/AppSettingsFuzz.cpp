// settings.json as the settings store reads it; a file that reads writes and reads back the same.

#include "FuzzSupport.h"

#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/AppSettings.h"

#include <cstddef>
#include <cstdint>

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings = AppSettings::read(fuzz::bytes(data, size), &SettingsStore::finishKnown);
    if (!settings) {
        return 0;
    }
    const auto encoded = settings->encode();
    fuzz::require(encoded.has_value(), "settings that read also write");
    const auto again = AppSettings::read(*encoded, &SettingsStore::finishKnown);
    fuzz::require(again.has_value(), "written settings read");
    fuzz::require(*again == *settings, "settings read back unchanged");
    return 0;
}
