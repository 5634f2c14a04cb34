/*
 * Checks how typed text is prepared for Morse. Typographic quotes and dashes are first replaced by
 * ASCII ones, then the text is split at whitespace into words, made of pieces that either have a
 * code or are kept as uncoded characters.
 */
#include "MorseCore/MorseTable.h"
#include "MorseCore/TextMorse.h"
#include "Support/TextMorsePrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace Qt::StringLiterals;

namespace {

using Piece = TextMorse::Piece;
using Words = std::vector<TextMorse::Word>;

// The text must be a valid code, because the parse result is used unchecked.
Piece coded(const char* text) {
    return Piece::makeCode(*MorseTable::parse(QString::fromLatin1(text)));
}

Piece uncoded(const QString& character) {
    return Piece::makeUncoded(character);
}

} // namespace

TEST(TextMorse, PlainSubstitutesTypographicMarks) {
    EXPECT_EQ(TextMorse::plain(u"\u2018\u2019\u201A\u201B"_s), "''''");
    EXPECT_EQ(TextMorse::plain(u"\u201C\u201D\u201E\u201F"_s), R"("""")");
    EXPECT_EQ(TextMorse::plain(u"\u2010\u2011\u2012\u2013\u2014\u2015\u2212"_s), "-------");
    EXPECT_EQ(TextMorse::plain(u"\u201CIt\u2019s \u2014 ok\u201D"_s), R"("It's - ok")");
    // Neighbours of the table, an emoji and a lone surrogate pass through.
    const QString untouched = u"\u2016\u2020\u2211 \U0001F600"_s + QChar(0xD800) + u"x"_s;
    // U+2017 and U+2016 lie just outside the replaced ranges, so a range that is one too wide
    // fails here.
    EXPECT_EQ(TextMorse::plain(u"\u2017a"_s + untouched), u"\u2017a"_s + untouched);
}

TEST(TextMorse, PlainTextWithoutSubstitutionsIsTheSameString) {
    const QString text = QStringLiteral("Hi, \"you\" - it's \u00E9");
    const QString plain = TextMorse::plain(text);
    EXPECT_EQ(plain, text);
    // Equal data pointers mean the QString still shares its buffer, so text with nothing to
    // replace costs no copy.
    EXPECT_EQ(plain.constData(), text.constData());
}

TEST(TextMorse, Words) {
    struct Case {
        QString text;
        Words words;
    };
    // In <sk><x> the first bracketed name is a known prosign and becomes one code. The second is
    // not, so its brackets stay as uncoded pieces around an ordinary x. Blank text gives no words,
    // not one empty word.
    const Case cases[] = {
        {"a#b  c", {{coded(".-"), uncoded("#"), coded("-...")}, {coded("-.-.")}}},
        {"  e \t\n t  ", {{coded(".")}, {coded("-")}}},
        {"<sk><x>", {{coded("...-.-"), uncoded("<"), coded("-..-"), uncoded(">")}}},
        // Curly quotes and dashes are read as their ASCII forms, which have codes.
        {u"\u2019\u2014"_s, {{coded(".----."), coded("-....-")}}},
        // An emoji and a letter with a combining mark are one character each.
        {u"\U0001F600e\u0301"_s, {{uncoded(u"\U0001F600"_s), uncoded(u"e\u0301"_s)}}},
        {QString(QChar(0xDC00)), {{uncoded(QString(QChar(0xDC00)))}}},
        {" \r\n ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextMorse::words(c.text), c.words) << c.text.toStdString();
    }
}
