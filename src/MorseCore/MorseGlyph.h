#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace kestrune {

// One code element.
enum class MorseSymbol : char { dit = '.', dah = '-' };

constexpr char rawValue(MorseSymbol symbol) {
    return static_cast<char>(symbol);
}

// Accepts exactly "." and "-".
constexpr std::optional<MorseSymbol> morseSymbol(char32_t raw) {
    switch (raw) {
    case U'.':
        return MorseSymbol::dit;
    case U'-':
        return MorseSymbol::dah;
    default:
        return std::nullopt;
    }
}

// An ordered list of elements; equatable and hashable (MorseCodeHash).
using MorseCode = std::vector<MorseSymbol>;

// The code written with "." and "-".
QString codeText(const MorseCode& code);

struct MorseCodeHash {
    std::size_t operator()(const MorseCode& code) const noexcept;
};

enum class Prosign { sk, error };

inline constexpr std::array<Prosign, 2> allProsigns{Prosign::sk, Prosign::error};

// "sk" and "error".
QString rawValue(Prosign prosign);
std::optional<Prosign> prosign(QStringView raw);

// A character that has a code (one user-perceived character), or a prosign.
class MorseGlyph {
public:
    static MorseGlyph character(QString character) { return MorseGlyph(std::move(character)); }
    static MorseGlyph prosign(Prosign prosign) { return MorseGlyph(prosign); }

    bool isCharacter() const { return std::holds_alternative<QString>(m_value); }
    bool isProsign() const { return std::holds_alternative<Prosign>(m_value); }

    // The character, or an empty string for a prosign.
    const QString& characterText() const;
    std::optional<Prosign> prosignValue() const;

    // The text that names the glyph in stored records: the character itself, "<SK>" or "<HH>".
    QString key() const;
    // "<SK>", "<HH>", or one character that upper-casing leaves alone and that has a code; none
    // for anything else (a lower-case letter, "<AR>", two characters, "").
    static std::optional<MorseGlyph> fromKey(QStringView key);

    friend bool operator==(const MorseGlyph&, const MorseGlyph&) = default;

    std::size_t hash() const noexcept;

private:
    explicit MorseGlyph(QString character)
        : m_value(std::move(character)) {}
    explicit MorseGlyph(Prosign prosign)
        : m_value(prosign) {}

    std::variant<QString, Prosign> m_value;
};

inline size_t qHash(const MorseGlyph& glyph, size_t seed = 0) noexcept {
    return glyph.hash() ^ seed;
}

} // namespace kestrune

template <>
struct std::hash<kestrune::MorseGlyph> {
    std::size_t operator()(const kestrune::MorseGlyph& glyph) const noexcept {
        return glyph.hash();
    }
};
