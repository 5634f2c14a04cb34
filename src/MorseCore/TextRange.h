#pragma once

#include <QtGlobal>

namespace kestrune {

// A half-open range of UTF-16 code units in a QString, as text fields and selections count them.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    bool isEmpty() const { return end <= start; }
    bool contains(qsizetype position) const { return position >= start && position < end; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

} // namespace kestrune
