/*
 * Turns codes, prosigns and glyphs into text and back, and hashes them for lookup. A glyph holds
 * either a character or a prosign, and each accessor branches on which one is there. key() and
 * fromKey() form a pair for stored text, and fromKey() asks MorseTable whether a character has a
 * code.
 */
#include "MorseCore/MorseGlyph.h"

#include "MorseCore/Graphemes.h"
#include "MorseCore/MorseTable.h"

namespace kestrune {

QString codeText(const MorseCode& code) {
    QString text;
    text.reserve(static_cast<qsizetype>(code.size()));
    for (const MorseSymbol symbol : code) {
        text.append(QLatin1Char(rawValue(symbol)));
    }
    return text;
}

std::size_t MorseCodeHash::operator()(const MorseCode& code) const noexcept {
    // FNV-1a over the elements, with the length folded in so that codes differ from prefixes.
    std::size_t hash = 1469598103934665603ULL ^ code.size();
    for (const MorseSymbol symbol : code) {
        hash ^= static_cast<unsigned char>(rawValue(symbol));
        hash *= 1099511628211ULL;
    }
    return hash;
}

// These names differ from the ones key() writes: the error prosign is "error" here and "<HH>"
// there.
QString rawValue(Prosign prosign) {
    switch (prosign) {
    case Prosign::sk:
        return QStringLiteral("sk");
    case Prosign::error:
        return QStringLiteral("error");
    }
    return {};
}

std::optional<Prosign> prosign(QStringView raw) {
    for (const Prosign candidate : allProsigns) {
        if (raw == rawValue(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

const QString& MorseGlyph::characterText() const {
    // A shared empty string gives the returned reference something lasting to point at when the
    // glyph is a prosign.
    static const QString none;
    const auto* text = std::get_if<QString>(&m_value);
    return text ? *text : none;
}

std::optional<Prosign> MorseGlyph::prosignValue() const {
    const auto* value = std::get_if<Prosign>(&m_value);
    return value ? std::optional<Prosign>(*value) : std::nullopt;
}

QString MorseGlyph::key() const {
    if (const auto* text = std::get_if<QString>(&m_value)) {
        return *text;
    }
    return std::get<Prosign>(m_value) == Prosign::sk ? QStringLiteral("<SK>")
                                                     : QStringLiteral("<HH>");
}

std::optional<MorseGlyph> MorseGlyph::fromKey(QStringView key) {
    if (key == u"<SK>") {
        return prosign(Prosign::sk);
    }
    if (key == u"<HH>") {
        return prosign(Prosign::error);
    }
    // One user-perceived character has two boundaries, its start and its end.
    if (key.isEmpty() || graphemeBoundaries(key).size() != 2) {
        return std::nullopt;
    }
    const QString text = key.toString();
    // The table lookup upper-cases its input, so "a" would pass it; this comparison refuses "a"
    // and leaves "A" as the one key.
    if (text.toUpper() != text || !MorseTable::code(text)) {
        return std::nullopt;
    }
    return character(text);
}

std::size_t MorseGlyph::hash() const noexcept {
    if (const auto* text = std::get_if<QString>(&m_value)) {
        return ::qHash(*text);
    }
    return 0x9e3779b97f4a7c15ULL + static_cast<std::size_t>(std::get<Prosign>(m_value));
}

} // namespace kestrune
