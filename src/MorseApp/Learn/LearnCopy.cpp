/*
 * Turns Morse codes and lists of labels into short phrases for the Learn tab, from the arguments
 * alone.
 */
#include "MorseApp/Learn/LearnCopy.h"

namespace kestrune::Copy {

QString Lesson::beats(const MorseCode& code) {
    QStringList words;
    for (std::size_t index = 0; index < code.size(); ++index) {
        if (code[index] == MorseSymbol::dah) {
            words.append(QStringLiteral("dah"));
        } else {
            words.append(index + 1 == code.size() ? QStringLiteral("dit") : QStringLiteral("di"));
        }
    }
    return words.join(u'-');
}

QString Course::few(const QStringList& labels) {
    constexpr qsizetype shown = 6;
    if (labels.size() <= shown) {
        return labels.join(u' ');
    }
    // Taking the first six is valid because shorter lists have already returned; eight labels end
    // in " and 2 more".
    return labels.first(shown).join(u' ') + QStringLiteral(" and ") +
           QString::number(labels.size() - shown) + QStringLiteral(" more");
}

} // namespace kestrune::Copy
