/*
 * Renders decoder events as text in a single pass. text() starts from an empty string, while
 * append() extends one the caller keeps, so a transcript can grow batch by batch.
 */
#include "MorseCore/DecodedText.h"

namespace kestrune {

namespace {

QStringView written(const MorseGlyph& glyph) {
    if (const auto prosign = glyph.prosignValue()) {
        switch (*prosign) {
        case Prosign::sk:
            return u"<SK>";
        case Prosign::error:
            return u"<HH>";
        }
    }
    return glyph.characterText();
}

} // namespace

QString DecodedText::text(const std::vector<DecoderEvent>& events) {
    QString text;
    append(events, text);
    return text;
}

void DecodedText::append(const std::vector<DecoderEvent>& events, QString& text) {
    for (const DecoderEvent& event : events) {
        switch (event.kind) {
        case DecoderEvent::Kind::symbol:
            break;
        case DecoderEvent::Kind::glyph:
            if (event.glyph) {
                text += written(*event.glyph);
            }
            break;
        case DecoderEvent::Kind::unknown:
            text += u'?';
            break;
        case DecoderEvent::Kind::wordGap:
            // Looks at the whole text, including what earlier calls added, so word gaps at the end
            // of one batch and the start of the next still give one space.
            if (!text.isEmpty() && !text.endsWith(u' ')) {
                text += u' ';
            }
            break;
        }
    }
}

} // namespace kestrune
