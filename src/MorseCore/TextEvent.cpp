/*
 * Reduces a batch of instrument outputs to text events in one pass. A glyph or erase is only
 * remembered until a timedLetter turns it into an event; a timedLetter with nothing remembered is
 * spelled from its own glyph. The memory lasts for one call, so a glyph with no letter after it in
 * the batch gives no event.
 */
#include "MorseCore/TextEvent.h"

namespace kestrune {

namespace {

const QString skText = QStringLiteral("<SK>");

// A closed letter with nothing printed or erased before it speaks for itself.
TextEvent fromLetter(const TimedLetter& letter) {
    // The missing glyph tells this placeholder from a question mark that was really keyed.
    if (!letter.glyph) {
        return TextEvent::makeLetter(QStringLiteral("?"), std::nullopt, letter.code);
    }
    if (const auto prosign = letter.glyph->prosignValue()) {
        if (*prosign == Prosign::error) {
            return TextEvent::makeErase();
        }
        return TextEvent::makeLetter(skText, letter.glyph, letter.code);
    }
    return TextEvent::makeLetter(letter.glyph->characterText(), letter.glyph, letter.code);
}

} // namespace

std::vector<TextEvent> TextEvent::from(const std::vector<InstrumentOutput>& outputs) {
    using OutputKind = InstrumentOutput::Kind;
    std::vector<TextEvent> events;
    const InstrumentOutput* remembered = nullptr;
    for (const InstrumentOutput& output : outputs) {
        switch (output.kind) {
        case OutputKind::glyph:
        case OutputKind::erase:
            // A second glyph or erase before the letter replaces the first.
            remembered = &output;
            break;
        case OutputKind::wordGap:
            // What is remembered survives the gap, so glyph, gap, letter gives the word gap first
            // and then the letter.
            events.push_back(makeWordGap());
            break;
        case OutputKind::timedLetter: {
            const TimedLetter& letter = output.letter;
            if (remembered && remembered->kind == OutputKind::glyph) {
                // A bare SK gets the same bracketed text that fromLetter uses.
                const QString text = remembered->text == u"SK" ? skText : remembered->text;
                events.push_back(makeLetter(text, letter.glyph, letter.code));
            } else if (remembered) {
                events.push_back(makeErase());
            } else {
                events.push_back(fromLetter(letter));
            }
            remembered = nullptr;
            break;
        }
        case OutputKind::tone:
        case OutputKind::lever:
        case OutputKind::markStart:
        case OutputKind::markEnd:
        case OutputKind::feed:
        case OutputKind::motor:
        case OutputKind::current:
        case OutputKind::calibrated:
            break;
        }
    }
    return events;
}

} // namespace kestrune
