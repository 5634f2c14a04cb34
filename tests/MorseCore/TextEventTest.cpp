/*
 * Checks how a list of instrument outputs is boiled down to text events. A printed glyph or an
 * erase gives no event by itself: it is remembered until a timed letter arrives, which then
 * decides the event and uses the memory up. Word gaps pass straight through, and outputs with no
 * bearing on text are skipped.
 */
#include "MorseCore/MorseTable.h"
#include "MorseCore/TextEvent.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using Output = InstrumentOutput;

// The parse result is used unchecked, so the text must be valid dots and dashes.
MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

// The glyph is looked up from the code, so it is empty for a code that spells nothing. The timing
// values are fillers, as no expected event contains them.
TimedLetter letterOf(const MorseCode& keyed) {
    return {keyed, MorseTable::glyph(keyed), {{0, 0.1}}, 0.1, false};
}

Output closed(const char* keyed) {
    return Output::makeTimedLetter(letterOf(code(keyed)));
}

const MorseCode a = code(".-");
const MorseCode sk = MorseTable::code(Prosign::sk);
const MorseCode error = MorseTable::code(Prosign::error);
const MorseGlyph glyphA = MorseGlyph::character("A");

} // namespace

TEST(TextEvent, FromOutputs) {
    struct Case {
        const char* name;
        std::vector<Output> outputs;
        std::vector<TextEvent> expected;
    };
    // In the last erase row the outputs are erase, .- and -... : the first letter takes the erase
    // and yields only that, and the second finds nothing remembered, so it is read from its own
    // code as B. A word gap between a glyph and its letter comes out first and leaves the glyph
    // remembered. A remembered glyph supplies just the text, while glyph and code still come from
    // the letter, which is why Ä appears with the glyph and code of A.
    const std::vector<Case> cases = {
        {"printed glyph then its letter",
         {Output::makeGlyph("A", 1.5), closed(".-")},
         {TextEvent::makeLetter("A", glyphA, a)}},
        {"printed SK is written as a prosign",
         {Output::makeGlyph("SK", 2), Output::makeTimedLetter(letterOf(sk))},
         {TextEvent::makeLetter("<SK>", MorseGlyph::prosign(Prosign::sk), sk)}},
        {"printed text wins over the letter's own",
         {Output::makeGlyph("Ä", 2), closed(".-")},
         {TextEvent::makeLetter("Ä", glyphA, a)}},
        {"erase output then a letter",
         {Output::makeErase(), closed(".-")},
         {TextEvent::makeErase()}},
        {"a code that spells nothing",
         {closed("......-")},
         {TextEvent::makeLetter("?", std::nullopt, code("......-"))}},
        {"a lone sk letter",
         {Output::makeTimedLetter(letterOf(sk))},
         {TextEvent::makeLetter("<SK>", MorseGlyph::prosign(Prosign::sk), sk)}},
        {"a lone error letter",
         {Output::makeTimedLetter(letterOf(error))},
         {TextEvent::makeErase()}},
        {"a lone character letter", {closed(".-")}, {TextEvent::makeLetter("A", glyphA, a)}},
        {"word gap", {Output::makeWordGap()}, {TextEvent::makeWordGap()}},
        {"glyph without a letter", {Output::makeGlyph("A", 1)}, {}},
        {"erase without a letter", {Output::makeErase()}, {}},
        {"the later of two remembered outputs wins",
         {Output::makeGlyph("A", 1), Output::makeErase(), closed(".-")},
         {TextEvent::makeErase()}},
        {"a letter forgets the remembered output",
         {Output::makeErase(), closed(".-"), closed("-...")},
         {TextEvent::makeErase(),
          TextEvent::makeLetter("B", MorseGlyph::character("B"), code("-..."))}},
        {"word gap between glyph and letter comes at once",
         {Output::makeGlyph("E", 3), Output::makeWordGap(), closed(".")},
         {TextEvent::makeWordGap(),
          TextEvent::makeLetter("E", MorseGlyph::character("E"), code("."))}},
        {"other outputs are ignored",
         {Output::makeTone(true, 1), Output::makeLever(true), Output::makeMarkStart(1),
          Output::makeMarkEnd(2), Output::makeFeed(2, 4.6), Output::makeMotor(true),
          Output::makeCurrent(a), Output::makeCalibrated(0.1)},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextEvent::from(c.outputs), c.expected) << c.name;
    }
}
