#include "MorseCore/ListenGrader.h"

#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

MorseGlyph glyph(const char* character) {
    return MorseGlyph::character(QString::fromUtf8(character));
}

// The verdicts as one mark per sent glyph, + right and - wrong, after the glyph keys.
std::string verdicts(const std::vector<CharacterResult>& results) {
    std::string keys;
    std::string marks;
    for (const CharacterResult& result : results) {
        keys += result.glyph.key().toStdString();
        marks += result.correct ? '+' : '-';
    }
    return keys + ' ' + marks;
}

} // namespace

TEST(ListenGrader, GradesEverySentGlyph) {
    const struct {
        const char* sent;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"SOS", "SOS", "SOS +++"},
        {"SOS", "s o s", "SOS +++"}, // case and blanks do not matter
        {"SOS", "", "SOS ---"},
        {"SOS", "SOOS", "SOS +++"}, // an extra character is dropped
        {"SOS", "SS", "SOS +-+"},   // a missing one is wrong alone
        {"SOS", "S#S", "SOS +-+"},  // a character without a code matches nothing
        {"S#S", "SS", "SS ++"},     // and is no glyph of the sent text
        {"ET", "TE", "ET --"},
        {"PARIS", "PAQIS", "PARIS ++-++"},
        {"  ", "E", " "},
        {"", "", " "},
        // Signs and prosigns by their code, by their sign, or by their two-letter label.
        {"<AR>", "AR", "+ +"},
        {"<AR>", "+", "+ +"},
        {"<AR>", "<AR>", "+ +"},
        {"<AR>", "ar", "+ +"},
        {"<AR>", "A", "+ -"},
        {"<AR>", "RA", "+ -"},
        {"=", "bt", "= +"},
        {"E<SK>", "ESK", "E<SK> ++"},
        {"E<SK>", "E SK", "E<SK> ++"},
        {"E<SK>", "EHH", "E<SK> +-"},
        {"<HH>", "hh", "<HH> +"},
        {"<SK><SK>", "SKSK", "<SK><SK> ++"},
        {"<SK><SK>", "SK<SK>", "<SK><SK> ++"},
        {"SK", "<SK>", "SK --"}, // the letters are not the prosign's label the other way round
        // Curly quotes stand for straight ones.
        {"IT'S", "it\u2019s", "IT'S ++++"},
        {"\"A\"", "\u201CA\u201D", "\"A\" +++"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            verdicts(ListenGrader::grade(QString::fromUtf8(c.sent), QString::fromUtf8(c.typed))),
            c.expected)
            << c.sent << " typed as " << c.typed;
    }
}

TEST(ListenGrader, LabelLettersOfTheSpecialGlyphs) {
    using Letters = std::optional<std::vector<MorseGlyph>>;
    const struct {
        MorseGlyph glyph;
        Letters expected;
    } cases[] = {
        {MorseGlyph::prosign(Prosign::sk), Letters{{glyph("S"), glyph("K")}}},
        {MorseGlyph::prosign(Prosign::error), Letters{{glyph("H"), glyph("H")}}},
        {glyph("+"), Letters{{glyph("A"), glyph("R")}}},
        {glyph("="), Letters{{glyph("B"), glyph("T")}}},
        {glyph("E"), std::nullopt},
        {glyph("7"), std::nullopt},
        {glyph("'"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListenGrader::labelLetters(c.glyph), c.expected)
            << testing::PrintToString(c.glyph);
    }
}

TEST(ListenGrader, PlainQuotes) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\u2018a\u2019 \u201Cb\u201D", "'a' \"b\""}, {"it\u2019s", "it's"},
        {"\u201A\u201E\u00AB", "\u201A\u201E\u00AB"}, // other quotes are left alone
        {"plain 'x' \"y\"", "plain 'x' \"y\""},       {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListenGrader::plainQuotes(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected));
    }
}
