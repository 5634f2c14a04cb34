#pragma once

#include <QStringView>

#include <vector>

namespace kestrune {

// The UTF-16 offsets at which user-perceived characters (grapheme clusters) start, with the
// text's length last: cluster i spans [bounds[i], bounds[i + 1]). "" gives {0}.
std::vector<qsizetype> graphemeBoundaries(QStringView text);

// The first code point of a non-empty cluster; a lone surrogate stands for itself.
char32_t firstCodePoint(QStringView cluster);

// Any Unicode whitespace, line breaks and tabs included, judged by the first code point.
bool isWhitespace(QStringView cluster);

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
bool isLineBreak(char32_t codePoint);

} // namespace kestrune
