// Dots and dashes as a user pastes them into Transcribe.

#include "FuzzSupport.h"

#include "MorseCore/PastedMorse.h"

#include <cstddef>
#include <cstdint>

using namespace kestrune;

// Parses the input as pasted code and, when a reading comes back, aborts if it, a word in it or a
// letter's code is empty. Text that gives no reading is accepted as it is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto words = PastedMorse::parse(fuzz::text(data, size));
    if (!words) {
        return 0;
    }
    fuzz::require(!words->empty(), "a reading has a word");
    for (const PastedMorse::Word& word : *words) {
        fuzz::require(!word.empty(), "a word has a letter");
        for (const PastedLetter& letter : word) {
            fuzz::require(!letter.code.empty(), "a letter has a code");
        }
    }
    return 0;
}
