/*
 * Checks the text that MorseWords builds from codes and word breaks: one blank between codes, a
 * slash with blanks around it between words. Each table row is replayed as a breakWord() before
 * every word and an add() per code, and the whole text is compared.
 */
#include "MorseCore/MorseWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// Every character other than '.' becomes a dah, and an empty string gives an empty code, which
// some rows rely on.
MorseCode code(const std::string& text) {
    MorseCode result;
    for (const char c : text) {
        result.push_back(c == '.' ? MorseSymbol::dit : MorseSymbol::dah);
    }
    return result;
}

struct Case {
    const char* name;
    std::vector<std::vector<std::string>> words;
    const char* text;
};

TEST(MorseWords, WritesCodesSpacedAndWordsApartBySlashes) {
    const std::vector<Case> cases{
        {"nothing", {}, ""},
        {"words without codes", {{}, {}}, ""},
        {"one code", {{".-"}}, ".-"},
        {"one word", {{"-.-.", "--.-"}}, "-.-. --.-"},
        {"two words", {{"-.-.", "--.-"}, {"-.."}}, "-.-. --.- / -.."},
        {"a prosign", {{"...-.-"}, {"."}}, "...-.- / ."},
        {"empty words neither lead, double nor trail",
         {{}, {".-"}, {}, {}, {"-..."}, {}},
         ".- / -..."},
        {"an empty code keeps its blanks", {{".-", "", "-"}}, ".-  -"},
        {"an empty code first", {{""}, {"-"}}, " / -"},
    };
    for (const Case& c : cases) {
        MorseWords morse;
        for (const std::vector<std::string>& word : c.words) {
            // The break comes before the first word too, so the rows also cover a leading break
            // and several in a row for empty words.
            morse.breakWord();
            for (const std::string& each : word) {
                morse.add(code(each));
            }
        }
        EXPECT_EQ(morse.text().toStdString(), c.text) << c.name;
    }
}

TEST(MorseWords, ABreakTakesEffectOnlyBeforeTheNextCode) {
    MorseWords morse;
    morse.add(code("..."));
    morse.breakWord();
    EXPECT_EQ(morse.text(), "...") << "a break writes nothing of its own";
    morse.breakWord();
    morse.add(code("---"));
    morse.add(code("..."));
    EXPECT_EQ(morse.text(), "... / --- ...");
}

} // namespace
} // namespace kestrune
