/*
 * Stores pieces as one text, one run of code symbols and a list of end positions, and makes single
 * pieces from these on request. append() is the one place that adds a piece, and each start is
 * read from the end of the piece before, so the three stores must grow together.
 */
#include "MorseApp/Transcribe/TranscriptPieces.h"

#include <algorithm>

namespace kestrune {

TranscriptPieces::TranscriptPieces(std::initializer_list<TranscriptPiece> pieces) {
    for (const TranscriptPiece& piece : pieces) {
        push_back(piece);
    }
}

void TranscriptPieces::reserve(qsizetype pieces, qsizetype units) {
    m_ends.reserve(pieces);
    m_text.reserve(units);
}

void TranscriptPieces::append(QStringView text, Kind kind, const std::optional<MorseCode>& code) {
    m_text += text;
    if (code) {
        for (const MorseSymbol symbol : *code) {
            m_codes += rawValue(symbol);
        }
    }
    // Taken after both appends, so these are end positions. A piece without a code repeats the
    // code end of the one before it.
    m_ends.push_back(End{static_cast<int>(m_text.size()), static_cast<int>(m_codes.size()), kind,
                         code.has_value()});
}

TranscriptPiece TranscriptPieces::at(qsizetype index) const {
    return {m_text.sliced(start(index), end(index) - start(index)), kind(index), code(index)};
}

std::optional<MorseCode> TranscriptPieces::code(qsizetype index) const {
    const End& piece = m_ends.at(index);
    // The flag tells a piece with no code from one whose code is empty; the positions alone look
    // alike.
    if (!piece.hasCode) {
        return std::nullopt;
    }
    // For E, a space and A the code ends are 1, 1 and 3, so A's code is symbols 1 and 2, ".-".
    const int from = index == 0 ? 0 : m_ends.at(index - 1).code;
    MorseCode code;
    code.reserve(static_cast<std::size_t>(piece.code - from));
    for (int k = from; k < piece.code; ++k) {
        code.push_back(static_cast<MorseSymbol>(m_codes.at(k)));
    }
    return code;
}

qsizetype TranscriptPieces::commonPrefix(const TranscriptPieces& other) const {
    // A piece is the same in both when it ends at the same places, is of the same kind and lies
    // within what the two texts and the two codes have in common.
    const QStringView text(m_text);
    const QStringView otherText(other.m_text);
    const qsizetype sameText = std::ranges::mismatch(text, otherText).in1 - text.begin();
    const qsizetype sameCodes = std::ranges::mismatch(m_codes, other.m_codes).in1 - m_codes.begin();
    const qsizetype count = std::min(size(), other.size());
    qsizetype common = 0;
    // For "AB C" against "AB D" the texts share 3 units: A, B and the space count, while C ends at
    // 4 and stops the loop at 3.
    while (common < count && m_ends.at(common) == other.m_ends.at(common) &&
           m_ends.at(common).text <= sameText && m_ends.at(common).code <= sameCodes) {
        ++common;
    }
    return common;
}

} // namespace kestrune
