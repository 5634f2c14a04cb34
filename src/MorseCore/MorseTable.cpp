/*
 * Holds the character table and answers lookups from character to code and from code to glyph. The
 * first lookup that needs the tables builds them from the rows below, checks them and keeps them
 * for the life of the process. A character finds its code by its ASCII value, and a code finds its
 * glyph by a small packed number. The error prosign stays outside both arrays, because its run of
 * dits has no upper length.
 */
#include "MorseCore/MorseTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kestrune {

namespace {

// The row order is the order that characters() returns. Each code must be unique and have one to
// seven elements, or building the tables aborts the process.
constexpr std::array<std::pair<char, const char*>, 54> rows{{
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},    {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},    {'H', "...."},    {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},   {'M', "--"},      {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},     {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},   {'W', ".--"},     {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},   {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},   {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'.', ".-.-.-"}, {',', "--..--"},  {'?', "..--.."}, {'\'', ".----."},
    {'!', "-.-.--"}, {'/', "-..-."},  {'(', "-.--."},   {')', "-.--.-"}, {'&', ".-..."},
    {':', "---..."}, {';', "-.-.-."}, {'=', "-...-"},   {'+', ".-.-."},  {'-', "-....-"},
    {'_', "..--.-"}, {'"', ".-..-."}, {'$', "...-..-"}, {'@', ".--.-."},
}};

constexpr const char* skCode = "...-.-";

// Codes of one to seven elements packed with a leading marker bit: at most 0xFF.
constexpr std::size_t maxPackedLength = 7;

// The marker bit keeps codes of different length apart: "." packs to binary 10 (2) and ".." to 100
// (4). For C, "-.-.", the key grows 1, 3, 6, 13, 26. Seven dahs give 255, the last index of the
// reverse array.
std::optional<std::size_t> packed(const MorseCode& code) {
    if (code.empty() || code.size() > maxPackedLength) {
        return std::nullopt;
    }
    std::size_t key = 1;
    for (const MorseSymbol symbol : code) {
        key = (key << 1) | (symbol == MorseSymbol::dah ? 1U : 0U);
    }
    return key;
}

struct Tables {
    std::vector<QString> characters;
    std::array<std::optional<MorseCode>, 128> forward;
    std::array<std::optional<MorseGlyph>, 256> reverse;
    MorseCode sk;
};

[[noreturn]] void tableFault(const char* what) {
    std::fprintf(stderr, "morse table is broken: %s\n", what);
    std::abort();
}

// Runs while the tables are being built, so the parser it calls must not use tables() itself.
MorseCode parsedRow(const char* text) {
    auto code = MorseTable::parse(QString::fromLatin1(text));
    if (!code || code->empty()) {
        tableFault(text);
    }
    return *code;
}

const Tables& tables() {
    // A function-local static is initialised once even when several threads arrive together; later
    // callers just read it.
    static const Tables built = [] {
        Tables t;
        t.characters.reserve(rows.size());
        for (const auto& [character, text] : rows) {
            const QString name(QLatin1Char{character});
            const MorseCode code = parsedRow(text);
            const auto key = packed(code);
            // An occupied slot means that two rows share a code, which would make the reverse
            // lookup ambiguous.
            if (!key || t.reverse[*key]) {
                tableFault(text);
            }
            t.characters.push_back(name);
            t.forward[static_cast<unsigned char>(character)] = code;
            t.reverse[*key] = MorseGlyph::character(name);
        }
        // SK goes in after the characters, so a row with the same code is caught here instead of
        // being overwritten.
        t.sk = parsedRow(skCode);
        const auto skKey = packed(t.sk);
        if (!skKey || t.reverse[*skKey]) {
            tableFault(skCode);
        }
        t.reverse[*skKey] = MorseGlyph::prosign(Prosign::sk);
        return t;
    }();
    return built;
}

} // namespace

const std::vector<QString>& MorseTable::characters() {
    return tables().characters;
}

std::optional<MorseCode> MorseTable::code(const QString& character) {
    const QString upper = character.toUpper();
    // Upper-casing can change the length: "ß" becomes "SS" and is refused here.
    if (upper.size() != 1) {
        return std::nullopt;
    }
    const char16_t unit = upper.front().unicode();
    if (unit >= 128) {
        return std::nullopt;
    }
    // An ASCII character without a row, such as "#" or a blank, finds an empty entry and so gives
    // none.
    return tables().forward[unit];
}

MorseCode MorseTable::code(Prosign prosign) {
    switch (prosign) {
    case Prosign::sk:
        return tables().sk;
    case Prosign::error:
        break;
    }
    // The shortest run that glyph() reads back as the error prosign.
    return MorseCode(errorLength, MorseSymbol::dit);
}

std::optional<MorseCode> MorseTable::code(const MorseGlyph& glyph) {
    if (const auto prosign = glyph.prosignValue()) {
        return code(*prosign);
    }
    return code(glyph.characterText());
}

std::optional<MorseGlyph> MorseTable::glyph(const MorseCode& code) {
    // Runs of eight or more dits are too long to pack, so they are recognised before the lookup.
    // Six or seven dits do pack, but no row has them, and they give none.
    if (code.size() >= errorLength &&
        std::ranges::all_of(code, [](MorseSymbol s) { return s == MorseSymbol::dit; })) {
        return MorseGlyph::prosign(Prosign::error);
    }
    const auto key = packed(code);
    if (!key) {
        return std::nullopt;
    }
    return tables().reverse[*key];
}

std::optional<MorseCode> MorseTable::parse(QStringView text) {
    MorseCode code;
    code.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'.':
        case u'\u00B7':
        case u'\u2022':
            code.push_back(MorseSymbol::dit);
            break;
        case u'-':
        case u'\u2013':
        case u'_':
        case u'\u2212':
            code.push_back(MorseSymbol::dah);
            break;
        default:
            // One foreign character, even a blank, rejects the whole text instead of being
            // skipped.
            return std::nullopt;
        }
    }
    return code;
}

} // namespace kestrune
