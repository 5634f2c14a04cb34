/*
 * Splits text into grapheme clusters with Qt's boundary finder and classifies clusters and code
 * points.
 */
#include "MorseCore/Graphemes.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace kestrune {

std::vector<qsizetype> graphemeBoundaries(QStringView text) {
    std::vector<qsizetype> bounds;
    bounds.reserve(static_cast<std::size_t>(text.size()) + 1);
    bounds.push_back(0);
    if (text.isEmpty()) {
        return bounds;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    // The finder starts at 0, which is already stored, and returns -1 when no boundary is left,
    // which ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bounds.push_back(next);
    }
    // Callers rely on the text's length being last; the test avoids adding it twice.
    if (bounds.back() != text.size()) {
        bounds.push_back(text.size());
    }
    return bounds;
}

char32_t firstCodePoint(QStringView cluster) {
    if (cluster.isEmpty()) {
        return 0;
    }
    // Joins a surrogate pair: D83D and DE00 give 1F600.
    if (cluster.size() > 1 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    }
    return cluster[0].unicode();
}

bool isWhitespace(QStringView cluster) {
    // CR LF forms one cluster and is judged by its CR.
    return !cluster.isEmpty() && QChar::isSpace(firstCodePoint(cluster));
}

bool isLineBreak(char32_t codePoint) {
    switch (codePoint) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace kestrune
