#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace kestrune {

// One shown piece of either result: a letter (or a code that spells none) or a separator.
struct TranscriptPiece {
    enum class Kind : std::uint8_t { sure, unknown, space };

    QString text;
    Kind kind = Kind::space;
    // The dots and dashes the piece stands for; none for separators and uncoded characters.
    std::optional<MorseCode> code;

    static TranscriptPiece makeSpace(QString text) { return {std::move(text), Kind::space, {}}; }

    friend bool operator==(const TranscriptPiece&, const TranscriptPiece&) = default;
};

// A result's pieces in order, kept as the text they make and where each piece ends in it: a long
// message's hundred thousand pieces take a few bytes each instead of an object each, and a view
// writes runs of the text as they stand. Implicitly shared: the model, its copies and the view
// that shows it hold one list. Read one at a time, a piece is made on the spot.
class TranscriptPieces {
public:
    using Kind = TranscriptPiece::Kind;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TranscriptPiece;
        using difference_type = qsizetype;
        using reference = TranscriptPiece;

        Iterator() = default;
        TranscriptPiece operator*() const { return m_pieces->at(m_index); }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++m_index;
            return was;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.m_index == b.m_index;
        }

    private:
        friend class TranscriptPieces;
        Iterator(const TranscriptPieces* pieces, qsizetype index)
            : m_pieces(pieces)
            , m_index(index) {}

        const TranscriptPieces* m_pieces = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = Iterator;
    using const_iterator = Iterator;

    TranscriptPieces() = default;
    TranscriptPieces(std::initializer_list<TranscriptPiece> pieces);

    // Room for this many pieces whose texts take this many UTF-16 units.
    void reserve(qsizetype pieces, qsizetype units);
    void push_back(const TranscriptPiece& piece) { append(piece.text, piece.kind, piece.code); }
    void append(QStringView text, Kind kind, const std::optional<MorseCode>& code);

    qsizetype size() const { return m_ends.size(); }
    bool empty() const { return m_ends.isEmpty(); }

    TranscriptPiece at(qsizetype index) const;
    TranscriptPiece operator[](qsizetype index) const { return at(index); }
    TranscriptPiece back() const { return at(size() - 1); }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // Every piece's text, in order.
    const QString& text() const { return m_text; }
    // Where a piece's text begins and ends in text().
    int start(qsizetype index) const { return index == 0 ? 0 : m_ends.at(index - 1).text; }
    int end(qsizetype index) const { return m_ends.at(index).text; }
    Kind kind(qsizetype index) const { return m_ends.at(index).kind; }
    std::optional<MorseCode> code(qsizetype index) const;

    // How many pieces from the first on are the same in both.
    qsizetype commonPrefix(const TranscriptPieces& other) const;

    friend bool operator==(const TranscriptPieces& a, const TranscriptPieces& b) {
        return a.m_ends == b.m_ends && a.m_text == b.m_text && a.m_codes == b.m_codes;
    }

private:
    struct End {
        // Of the piece's text in m_text and of its code in m_codes.
        int text = 0;
        int code = 0;
        Kind kind = Kind::space;
        bool hasCode = false;

        friend bool operator==(const End&, const End&) = default;
    };

    QString m_text;
    // The codes' symbols one after another, as "." and "-".
    QByteArray m_codes;
    QList<End> m_ends;
};

} // namespace kestrune
