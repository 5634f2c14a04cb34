#include "MorseCore/MorseTable.h"
#include "MorseCore/PastedMorse.h"
#include "Support/TextMorsePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace Qt::StringLiterals;

namespace {

MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

// The words as "code=glyph" letters joined by " " and words joined by " / "; a code that
// spells nothing shows "none", a prosign its raw name, a text without letters "(none)".
std::string described(const std::optional<std::vector<PastedMorse::Word>>& words) {
    if (!words) {
        return "(none)";
    }
    QString text;
    for (const PastedMorse::Word& word : *words) {
        if (!text.isEmpty()) {
            text += u" / ";
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            const PastedLetter& letter = word[i];
            text += (i == 0 ? u""_s : u" "_s) + codeText(letter.code) + u'=';
            if (!letter.glyph) {
                text += u"none";
            } else if (const auto prosign = letter.glyph->prosignValue()) {
                text += rawValue(*prosign);
            } else {
                text += letter.glyph->characterText();
            }
        }
    }
    return text.toStdString();
}

} // namespace

TEST(PastedMorse, SpacesSeparatorsAndElements) {
    struct Case {
        QString text;
        const char* words;
    };
    const Case cases[] = {
        {".- -...", ".-=A -...=B"},
        {".-  -...", ".-=A -...=B"},
        {".-   -...", ".-=A / -...=B"},
        {".-          -...", ".-=A / -...=B"},
        {".-\t\t\t-...", ".-=A / -...=B"},
        {".-/-...", ".-=A / -...=B"},
        {".- | -...", ".-=A / -...=B"},
        {".-\n-...", ".-=A / -...=B"},
        {".-\r\n-...", ".-=A / -...=B"},
        {u".-\u2028-...\u0085-\u000B.\u000C..\u2029---"_s,
         ".-=A / -...=B / -=T / .=E / ..=I / ---=O"},
        // An ignored character neither ends a letter nor resets the count of spaces.
        {".-x-", ".--=W"},
        {". a .", ".=E .=E"},
        {". a  .", ".=E / .=E"},
        // A separator resets the count: the spaces around it do not add up to a word gap.
        {".  /  .", ".=E / .=E"},
        {"// .- //\n\n", ".-=A"},
        {"   .-   ", ".-=A"},
        {"........", "........=error"},
        {"............", "............=error"},
        {".......", ".......=none"},
        {"...---...", "...---...=none"},
        {"...-.- ...-..-", "...-.-=sk ...-..-=$"},
        // Typographic dots and dashes; the minus sign is not an element.
        {u"\u00B7\u2013 \u2022_ \u00B7\u2212\u00B7"_s, ".-=A .-=A ..=I"},
        // A dot carrying a combining mark is another character.
        {u".\u0301-"_s, "-=T"},
        {u".\U0001F600-\U0001F44D\U0001F3FD."_s, ".-.=R"},
        {u"\u00A0.\u3000\u2003\u2009-"_s, ".=E / -=T"},
        {"hello", "(none)"},
        {"", "(none)"},
        {" \t/|\r\n\u2029", "(none)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(described(PastedMorse::parse(c.text)), c.words) << c.text.toStdString();
    }
}

TEST(PastedMorse, LettersAreWholeValues) {
    const auto words = PastedMorse::parse(u"-.-. / ......... ..--");
    const std::vector<PastedMorse::Word> expected{
        {{code("-.-."), MorseGlyph::character("C")}},
        {{code("........."), MorseGlyph::prosign(Prosign::error)}, {code("..--"), std::nullopt}},
    };
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, expected);
}

TEST(PastedMorse, LoneSurrogatesAreSkipped) {
    QString text = u".-"_s;
    text += QChar(0xD83D); // a high surrogate with no low one after it
    text += u" -"_s;
    text += QChar(0xDE00); // a low surrogate with no high one before it
    text += QChar(0xDE00);
    text += u".."_s;
    text += QChar(0xD800);
    EXPECT_EQ(described(PastedMorse::parse(text)), ".-=A -..=D");
}

TEST(PastedMorse, LongPastes) {
    QString letters;
    for (int i = 0; i < 50'000; ++i) {
        letters += u". "_s;
    }
    const auto words = PastedMorse::parse(letters);
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 1u);
    EXPECT_EQ(words->front().size(), 50'000u);

    const auto oneLetter = PastedMorse::parse(QString(200'000, u'.'));
    ASSERT_TRUE(oneLetter);
    EXPECT_EQ(oneLetter->front().front().code.size(), 200'000u);
    EXPECT_EQ(oneLetter->front().front().glyph, MorseGlyph::prosign(Prosign::error));

    EXPECT_FALSE(PastedMorse::parse(QString(200'000, u' ')));
    EXPECT_FALSE(PastedMorse::parse(QString(200'000, u'/')));
}
