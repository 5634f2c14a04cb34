#include "MorseCore/MorseWords.h"

namespace kestrune {

void MorseWords::add(const MorseCode& code) {
    if (m_anyCode) {
        m_text += m_wordBreak ? QStringLiteral(" / ") : QStringLiteral(" ");
    }
    m_anyCode = true;
    m_wordBreak = false;
    for (const MorseSymbol symbol : code) {
        m_text += QLatin1Char(rawValue(symbol));
    }
}

} // namespace kestrune
