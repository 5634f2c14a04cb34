/*
 * Both functions walk the elements in order and give an empty string for an empty code. What of()
 * writes can be read back by MorseTable::parse().
 */
#include "MorseCore/MorseString.h"

namespace kestrune::MorseString {

QString of(const MorseCode& code) {
    QString text;
    text.reserve(static_cast<qsizetype>(code.size()));
    for (const MorseSymbol symbol : code) {
        text += symbol == MorseSymbol::dit ? QChar(0x00B7) : QChar(0x2013);
    }
    return text;
}

QString spoken(const MorseCode& code) {
    QString text;
    for (const MorseSymbol symbol : code) {
        if (!text.isEmpty()) {
            text += u' ';
        }
        text += symbol == MorseSymbol::dit ? u"dit" : u"dah";
    }
    return text;
}

} // namespace kestrune::MorseString
