/*
 * Works out what a text field holds after a keyed event. The selection is first brought inside the
 * text and off surrogate pairs; the event then replaces it, erases, or changes nothing. Each edit
 * ends in a caret just after the inserted text, or where the deleted text began.
 */
#include "MorseCore/ComposeEdit.h"

#include "MorseCore/Graphemes.h"

#include <algorithm>

namespace kestrune {

namespace {

// A half of a surrogate pair is neither.
bool isWhitespace(QChar unit) {
    return unit.isSpace();
}

bool isBlank(QChar unit) {
    return unit.isSpace() && !isLineBreak(unit.unicode());
}

bool splitsPair(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}

TextRange clamped(const QString& text, TextRange selection) {
    const qsizetype length = text.size();
    const qsizetype start = std::clamp<qsizetype>(selection.start, 0, length);
    // The end is clamped from the start upwards, so a reversed selection collapses to a caret at
    // its start.
    qsizetype end = std::clamp<qsizetype>(selection.end, start, length);
    // Carets are handled apart, or one inside a pair would widen into a selection of that pair.
    if (end == start) {
        const qsizetype caret = splitsPair(text, start) ? start - 1 : start;
        return {caret, caret};
    }
    if (splitsPair(text, end)) {
        ++end;
    }
    return {splitsPair(text, start) ? start - 1 : start, end};
}

ComposeEdit::Result replaced(const QString& text, TextRange selection, const QString& with) {
    QString result = text;
    result.replace(selection.start, selection.length(), with);
    const qsizetype caret = selection.start + with.size();
    return {result, {caret, caret}};
}

ComposeEdit::Result erased(const QString& text, TextRange selection) {
    if (!selection.isEmpty()) {
        return replaced(text, selection, {});
    }
    const qsizetype caret = selection.start;
    qsizetype from = caret;
    // Blanks go first, then the word before them: "AB CD " with the caret at 6 steps back to 5,
    // then to 3, leaving "AB ". A line break stops both loops, so nothing is erased directly after
    // one.
    while (from > 0 && isBlank(text.at(from - 1))) {
        --from;
    }
    while (from > 0 && !isWhitespace(text.at(from - 1))) {
        --from;
    }
    return replaced(text, {from, caret}, {});
}

} // namespace

ComposeEdit::Result ComposeEdit::apply(const TextEvent& event, const QString& text,
                                       TextRange selection) {
    const TextRange range = clamped(text, selection);
    const Result unchanged{text, range};
    switch (event.kind) {
    case TextEvent::Kind::letter:
        if (!event.glyph || event.glyph->prosignValue() == Prosign::error) {
            return unchanged;
        }
        return replaced(text, range, event.text);
    case TextEvent::Kind::wordGap:
        // Only the unit before the selection's start is looked at; when no space is due, selected
        // text stays in place and selected.
        if (range.start == 0 || isWhitespace(text.at(range.start - 1))) {
            return unchanged;
        }
        return replaced(text, range, QStringLiteral(" "));
    case TextEvent::Kind::erase:
        return erased(text, range);
    }
    return unchanged;
}

} // namespace kestrune
