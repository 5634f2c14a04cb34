/*
 * Pins the built-in Morse course word for word and checks the rules its chapters, words and
 * callsigns keep. The tests read the one object behind Course::standard(), turn the glyphs known
 * after some chapter into a GlyphSet and hand that to canSend and callsign. Small courses built by
 * hand drive known and problems through cases that the standard course does not contain. Callsigns
 * are drawn first from a scripted generator, which shows the meaning of each draw, and then from
 * seeded SplitMix64 runs, which show that results repeat.
 */
#include "MorseCore/Course.h"

#include "MorseCore/MorseTable.h"
#include "MorseCore/SplitMix64.h"
#include "Support/LearnPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

using namespace kestrune;

namespace {

// Takes the text as it stands, without folding case or going through fromKey. So ch("e") differs
// from ch("E"), and the key tests have an expected value that does not come from the function they
// check.
MorseGlyph ch(const char* text) {
    return MorseGlyph::character(QString::fromUtf8(text));
}

// These two prosigns are glyphs of their own, with the keys <SK> and <HH>. <AR> and <BT> are not:
// the tests below read them as the characters + and =.
const MorseGlyph sk = MorseGlyph::prosign(Prosign::sk);
const MorseGlyph hh = MorseGlyph::prosign(Prosign::error);

// Each key must be one that fromKey accepts, because the optional is dereferenced without a check.
// Order and repeats are kept, which the inconsistency test needs for "N I I", and an empty text
// gives an empty list.
std::vector<MorseGlyph> glyphsOf(const char* keys) {
    std::vector<MorseGlyph> glyphs;
    for (const QString& key : QString::fromUtf8(keys).split(u' ', Qt::SkipEmptyParts)) {
        glyphs.push_back(*MorseGlyph::fromKey(key));
    }
    return glyphs;
}

// Order and repeats are lost here, which suits canSend and callsign: they ask which glyphs are
// known, not when they were taught.
GlyphSet setOf(const std::vector<MorseGlyph>& glyphs) {
    return GlyphSet(glyphs.begin(), glyphs.end());
}

// 64-bit FNV-1a: each byte is mixed in by xor before the multiplication, and the unsigned product
// wraps modulo 2^64. Swapping the two steps would give another digest.
std::uint64_t fnv1a(const QByteArray& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char byte : bytes) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // flip the upper 56 bits as well, so the digest would depend on the platform.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001B3u;
    }
    return hash;
}

TEST(Course, StandardCourseHasItsShape) {
    const Course& course = Course::standard();
    // Equal addresses show that standard() returns one shared object and not a fresh copy for each
    // call.
    EXPECT_EQ(&course, &Course::standard());
    // This has to stop the test on failure, since the code below indexes wordCounts by chapter and
    // reads chapters up to position 19.
    ASSERT_EQ(course.chapters.size(), 20u);
    EXPECT_EQ(course.sentences.size(), 40);

    // One count per chapter, in order. The first row adds up to 188 and the second to 114, which
    // makes the 302 checked after the loop.
    const std::vector<int> wordCounts{7,  17, 18, 22, 22, 22, 20, 20, 20, 20,
                                      20, 20, 9,  11, 9,  10, 10, 12, 7,  6};
    int words = 0;
    for (std::size_t index = 0; index < course.chapters.size(); ++index) {
        const Chapter& chapter = course.chapters[index];
        EXPECT_EQ(chapter.number, int(index) + 1);
        EXPECT_EQ(chapter.id(), chapter.number);
        EXPECT_EQ(chapter.words.size(), wordCounts[index]) << chapter.number;
        words += int(chapter.words.size());
    }
    EXPECT_EQ(words, 302);

    EXPECT_EQ(course.chapters.front().newGlyphs, glyphsOf("E T A"));
    EXPECT_EQ(course.chapters.front().words,
              (QStringList{"A", "AT", "ATE", "EAT", "TEA", "TEE", "ETA"}));
    // Positions run from 0 and chapter numbers from 1, so position 16 is chapter 17.
    EXPECT_EQ(course.chapters[16].newGlyphs, glyphsOf(". , ?"));
    EXPECT_EQ(course.chapters[17].words.front(), QStringLiteral("I'M"));
    EXPECT_EQ(course.chapters[18].newGlyphs, (std::vector<MorseGlyph>{ch("+"), ch("=")}));
    EXPECT_EQ(course.chapters[19].newGlyphs, (std::vector<MorseGlyph>{sk, hh}));
    EXPECT_EQ(course.chapters[19].words,
              (QStringList{"<SK>", "<HH>", "73<SK>", "TU<SK>", "BYE<SK>", "<AR><SK>"}));
    EXPECT_EQ(course.sentences.front(), QStringLiteral("THIS IS A TEST"));
    EXPECT_EQ(course.sentences.back(), QStringLiteral("THANKS FOR THE CHAT 73 <SK>"));

    EXPECT_TRUE(course.problems().isEmpty()) << course.problems().join(u'\n').toStdString();
}

// Every chapter's number, keys and words and every sentence, one per line, hashed: a changed,
// lost or reordered character anywhere in the course changes the digest.
TEST(Course, StandardContentIsPinnedCharacterForCharacter) {
    QString text;
    for (const Chapter& chapter : Course::standard().chapters) {
        QStringList keys;
        for (const MorseGlyph& glyph : chapter.newGlyphs) {
            keys.append(glyph.key());
        }
        // The separators keep the fields apart, so moving a word to the next chapter changes the
        // text even if the letters still follow each other in the same order. The first line reads
        // "1|E T A|A AT ATE EAT TEA TEE ETA".
        text += QString::number(chapter.number) + u'|' + keys.join(u' ') + u'|' +
                chapter.words.join(u' ') + u'\n';
    }
    for (const QString& sentence : Course::standard().sentences) {
        text += sentence + u'\n';
    }
    // An intended change to the course content needs a new digest here. The hash runs over the
    // UTF-8 bytes, not over QString's UTF-16 units.
    EXPECT_EQ(fnv1a(text.toUtf8()), 0xB05E69766B9F1C4Du);
}

// Walks the course as a learner would: each word may use only what has been taught so far and
// must practise at least one of its chapter's new glyphs.
TEST(Course, EveryWordUsesKnownGlyphsAndAtLeastOneNewOne) {
    // Carried from chapter to chapter. A chapter's glyphs go in before its words are checked, so a
    // word may use the glyphs taught in its own chapter.
    GlyphSet taught;
    std::size_t introduced = 0;
    for (const Chapter& chapter : Course::standard().chapters) {
        for (const MorseGlyph& glyph : chapter.newGlyphs) {
            // insert reports false for a glyph that is already there, so this catches a repeat
            // within one chapter as well as across chapters.
            EXPECT_TRUE(taught.insert(glyph).second) << chapter.number;
        }
        introduced += chapter.newGlyphs.size();
        for (const QString& word : chapter.words) {
            SCOPED_TRACE(word.toStdString());
            const auto glyphs = Course::glyphs(word);
            ASSERT_TRUE(glyphs.has_value());
            EXPECT_FALSE(glyphs->empty());
            EXPECT_TRUE(Course::canSend(word, taught));
            // Whole glyphs are compared, not characters: in "73<SK>" the new glyph is the prosign,
            // although S and K were taught long before.
            bool practisesNew = false;
            for (const MorseGlyph& glyph : *glyphs) {
                for (const MorseGlyph& fresh : chapter.newGlyphs) {
                    practisesNew = practisesNew || glyph == fresh;
                }
            }
            EXPECT_TRUE(practisesNew);
            // canSend cannot catch a lower-case word, since it reads "tea" like "TEA"; the
            // spelling needs its own check.
            EXPECT_EQ(word, word.toUpper());
        }
    }
    // As no glyph was inserted twice, this is also the number of different glyphs taught, the same
    // 46 that known(20) must return.
    EXPECT_EQ(introduced, 46u);
    // Sentences belong to no chapter, so they are checked against the whole course.
    for (const QString& sentence : Course::standard().sentences) {
        EXPECT_TRUE(Course::canSend(sentence, taught)) << sentence.toStdString();
    }
}

TEST(Course, KnownGlyphsGrowChapterByChapter) {
    const Course& course = Course::standard();
    // A number below the first chapter gives an empty list, and one past the last, such as 99
    // below, gives the whole course. Neither is an error.
    EXPECT_TRUE(course.known(0).empty());
    EXPECT_TRUE(course.known(-3).empty());
    EXPECT_EQ(course.known(1), glyphsOf("E T A"));
    EXPECT_EQ(course.known(3), glyphsOf("E T A N I S O"));

    const std::vector<MorseGlyph> all = course.known(20);
    ASSERT_EQ(all.size(), 46u);
    // Collecting keys rather than glyphs also shows that no two of the 46 glyphs share a key.
    std::set<QString> keys;
    for (const MorseGlyph& glyph : all) {
        keys.insert(glyph.key());
    }
    EXPECT_EQ(keys.size(), 46u);
    EXPECT_EQ(all[all.size() - 2], sk);
    EXPECT_EQ(all.back(), hh);
    EXPECT_EQ(course.known(99), all);

    // Chapters count by number, not by position; equal numbers keep course order.
    const Course shuffled{{
                              Chapter{2, glyphsOf("N I"), {}},
                              Chapter{1, glyphsOf("E T"), {}},
                              Chapter{2, glyphsOf("S"), {}},
                              Chapter{3, glyphsOf("O"), {}},
                          },
                          {}};
    EXPECT_EQ(shuffled.known(2), glyphsOf("E T N I S"));
    EXPECT_EQ(shuffled.known(1), glyphsOf("E T"));
}

// A glyph that no chapter teaches gives nullopt. That holds for the colon, which has a valid key,
// and for lower-case e, which is not matched to E.
TEST(Course, FindsTheChapterThatIntroducesAGlyph) {
    const struct {
        MorseGlyph glyph;
        std::optional<int> chapter;
    } cases[] = {
        {ch("E"), 1},
        {ch("A"), 1},
        {ch("Q"), 12},
        {ch("Z"), 12},
        {ch("0"), 16},
        {ch("+"), 19},
        {ch("="), 19},
        {sk, 20},
        {hh, 20},
        {ch(":"), std::nullopt},
        {ch("e"), std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Course::standard().chapter(entry.glyph), entry.chapter)
            << entry.glyph.key().toStdString();
    }
}

// fromKey accepts just the spelling that key() writes. <AR> is refused although Course::glyphs
// reads it in a text, because its glyph writes itself as "+". So one glyph has one key, with no
// second spelling to look out for.
TEST(Course, GlyphKeysReadOnlyWhatTheyWrite) {
    const struct {
        const char16_t* key;
        std::optional<MorseGlyph> glyph;
    } cases[] = {
        {u"E", ch("E")},
        {u"e", std::nullopt},
        {u"<HH>", hh},
        {u"<SK>", sk},
        {u"<AR>", std::nullopt},
        {u"<BT>", std::nullopt},
        {u"<sk>", std::nullopt},
        {u"+", ch("+")},
        {u":", ch(":")},
        {u"7", ch("7")},
        {u"", std::nullopt},
        {u"AB", std::nullopt},
        {u" ", std::nullopt},
        {u"#", std::nullopt},
        {u"É", std::nullopt},
        {u"ß", std::nullopt},
        {u"E\u0301", std::nullopt},
    };
    for (const auto& entry : cases) {
        const QString key = QString::fromUtf16(entry.key);
        EXPECT_EQ(MorseGlyph::fromKey(key), entry.glyph) << key.toStdString();
    }

    EXPECT_EQ(sk.key(), QStringLiteral("<SK>"));
    EXPECT_EQ(hh.key(), QStringLiteral("<HH>"));
    EXPECT_EQ(ch("+").key(), QStringLiteral("+"));
    // Goes through each character in the table, whether or not the course teaches it.
    for (const QString& character : MorseTable::characters()) {
        const MorseGlyph glyph = MorseGlyph::character(character);
        EXPECT_EQ(MorseGlyph::fromKey(glyph.key()), glyph) << character.toStdString();
    }
    for (const MorseGlyph& glyph : {sk, hh}) {
        EXPECT_EQ(MorseGlyph::fromKey(glyph.key()), glyph);
    }
}

// Reading a text is more lenient than reading a key: lower case is folded, white space is skipped,
// and <AR> and <BT> become + and =. A blank text gives an empty list, while a single unreadable
// character makes the whole result nullopt, so callers must tell the two apart.
TEST(Course, ReadsTheGlyphsOfATextLikeTheEncoder) {
    const struct {
        const char16_t* text;
        std::optional<std::vector<MorseGlyph>> glyphs;
    } cases[] = {
        {u"73<SK>", std::vector<MorseGlyph>{ch("7"), ch("3"), sk}},
        {u"A B", std::vector<MorseGlyph>{ch("A"), ch("B")}},
        {u"a  b", std::vector<MorseGlyph>{ch("A"), ch("B")}},
        {u"<AR><BT><hh>", std::vector<MorseGlyph>{ch("+"), ch("="), hh}},
        {u"", std::vector<MorseGlyph>{}},
        {u" \t", std::vector<MorseGlyph>{}},
        {u"A#B", std::nullopt},
        {u"HÉ", std::nullopt},
    };
    for (const auto& entry : cases) {
        const QString text = QString::fromUtf16(entry.text);
        EXPECT_EQ(Course::glyphs(text), entry.glyphs) << text.toStdString();
    }
}

// The answer changes at the chapter that teaches the last glyph needed: HELLO WORLD fails with six
// chapters and passes with seven, and <AR> waits for the + of chapter 19. A blank text can be sent
// with nothing known, while A# fails even after chapter 20, since # has no code.
TEST(Course, CanSendOnlyWithEveryGlyphKnown) {
    const Course& course = Course::standard();
    const struct {
        const char16_t* text;
        int through;
        bool sendable;
    } cases[] = {
        {u"TEA", 1, true},      {u"tea", 1, true},          {u"TEN", 1, false},
        {u"", 0, true},         {u"  ", 0, true},           {u"A#", 20, false},
        {u"<AR>", 18, false},   {u"<AR>", 19, true},        {u"73 <SK>", 19, false},
        {u"73 <SK>", 20, true}, {u"HELLO WORLD", 6, false}, {u"HELLO WORLD", 7, true},
    };
    for (const auto& entry : cases) {
        const QString text = QString::fromUtf16(entry.text);
        EXPECT_EQ(Course::canSend(text, setOf(course.known(entry.through))), entry.sendable)
            << text.toStdString() << " through " << entry.through;
    }
}

// A label is for showing and is not a key: the glyph + is labelled AR while its key stays "+", as
// the last line checks. Ordinary characters are labelled with themselves and have no name.
TEST(Course, LabelsAndNamesTheSpecialGlyphs) {
    const struct {
        MorseGlyph glyph;
        const char* label;
        std::optional<QString> name;
    } cases[] = {
        {sk, "SK", QStringLiteral("End of contact")},
        {hh, "HH", QStringLiteral("Error")},
        {ch("+"), "AR", QStringLiteral("End of message")},
        {ch("="), "BT", QStringLiteral("Break")},
        {ch("A"), "A", std::nullopt},
        {ch("?"), "?", std::nullopt},
        {ch("7"), "7", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Course::label(entry.glyph), QString::fromUtf8(entry.label));
        EXPECT_EQ(Course::name(entry.glyph), entry.name) << entry.label;
    }
    EXPECT_EQ(ch("+").key(), QStringLiteral("+"));
}

// The keys go through glyphsOf and must be valid even for a course that is meant to be broken;
// unreadable text belongs in the words or sentences.
Chapter chapterOf(int number, const char* keys, QStringList words) {
    return Chapter{number, glyphsOf(keys), std::move(words)};
}

// Chapter 3 lists I twice: only glyphs of earlier chapters count as introduced twice.
TEST(Course, ReportsEveryInconsistencyInCheckOrder) {
    const Course broken{{
                            chapterOf(1, "E T", {"TEE", "TEN", "ET#", "E"}),
                            chapterOf(3, "E N", {"NET", "TT"}),
                            chapterOf(3, "N I I", {"IN"}),
                        },
                        {"A SENTENCE", "NOT ~ SENDABLE", "UNTAUGHT Q IS FINE"}};
    // Chapters are reported in list order: the number first, then repeated glyphs, then words,
    // with sentences at the end. "chapter 2 is numbered 3" names the position, while the other
    // messages use the chapter's own number, so the second and third chapters both appear as
    // chapter 3. The sentence with the untaught Q passes, as sentences are checked here just for
    // characters without a code.
    EXPECT_EQ(broken.problems(), (QStringList{
                                     "chapter 1: TEN needs a character not yet known",
                                     "chapter 1: ET# has a character without a code",
                                     "chapter 2 is numbered 3",
                                     "chapter 3: E is introduced twice",
                                     "chapter 3: TT has none of its new characters",
                                     "chapter 3: N is introduced twice",
                                     "sentence NOT ~ SENDABLE has a character without a code",
                                 }));

    // Messages name glyphs by label, so + appears as AR. <BT> is a valid word for chapter 2
    // because it reads as the new glyph =, and no problem is reported for + in chapter 1 although
    // no word there uses it.
    const Course prosigns{{chapterOf(1, "<SK> +", {"<SK>"}), chapterOf(2, "<SK> + =", {"<BT>"})},
                          {}};
    EXPECT_EQ(prosigns.problems(), (QStringList{"chapter 2: SK is introduced twice",
                                                "chapter 2: AR is introduced twice"}));
}

// Hands out fixed words, so that a test decides every draw.
struct ScriptedGenerator {
    std::deque<std::uint64_t> words;
    int drawn = 0;
    // The script must hold at least as many words as the code under test draws, since front() on
    // an empty deque is undefined.
    std::uint64_t next() {
        ++drawn;
        const std::uint64_t word = words.front();
        words.pop_front();
        return word;
    }
};

constexpr std::uint64_t lowest = 1;           // the first element of a short list
constexpr std::uint64_t highest = UINT64_MAX; // the last element

TEST(Course, CallsignDrawsDigitPrefixAndSuffixInOrder) {
    // Letters A, E, T and digits 1, 2, 3, in table order.
    const GlyphSet known = setOf(glyphsOf("T E A 3 2 1"));
    // One word is drawn for each choice, in the order digit, prefix length, prefix letters, suffix
    // length, suffix letters. Here that takes 1 + 1 + 1 + 1 + 3 = 7 words. The digit is drawn
    // first although it stands in the middle.
    ScriptedGenerator script{{highest, lowest, highest, highest, lowest, highest, lowest}};
    // digit 3; prefix of 1: T; suffix of 3: A T A.
    EXPECT_EQ(Course::callsign(known, script), QStringLiteral("T3ATA"));
    EXPECT_EQ(script.drawn, 7);

    // The lengths are swapped, two letters before the digit and one after, so the count is 1 + 1 +
    // 2 + 1 + 1 = 6.
    ScriptedGenerator other{{lowest, highest, lowest, highest, lowest, lowest}};
    // digit 1; prefix of 2: A T; suffix of 1: A.
    EXPECT_EQ(Course::callsign(known, other), QStringLiteral("AT1A"));
    EXPECT_EQ(other.drawn, 6);
}

TEST(Course, CallsignNeedsTwoLettersAndADigit) {
    const Course& course = Course::standard();
    SplitMix64 random{7};
    // After chapter 12 there are plenty of letters but no digit yet; the next line has digits but
    // a single letter.
    EXPECT_EQ(Course::callsign(setOf(course.known(12)), random), std::nullopt);
    EXPECT_EQ(Course::callsign(setOf(glyphsOf("E 1 2")), random), std::nullopt);
    EXPECT_EQ(Course::callsign(GlyphSet{}, random), std::nullopt);
    // Refusing draws nothing.
    EXPECT_EQ(random, SplitMix64{7});

    const GlyphSet early = setOf(course.known(13));
    const QRegularExpression shape(QStringLiteral("^[A-Z]{1,2}[123][A-Z]{1,3}$"));
    std::set<int> lengths;
    for (int draw = 0; draw < 500; ++draw) {
        const auto sign = Course::callsign(early, random);
        ASSERT_TRUE(sign.has_value());
        EXPECT_TRUE(shape.match(*sign).hasMatch()) << sign->toStdString();
        EXPECT_TRUE(Course::canSend(*sign, early)) << sign->toStdString();
        lengths.insert(int(sign->size()));
    }
    // The shortest sign is 1 + 1 + 1 characters and the longest 2 + 1 + 3, so seeing both shows
    // that each length draw reaches its two ends. The seed is fixed, so the outcome does not vary
    // between runs.
    EXPECT_EQ(lengths, (std::set<int>{3, 4, 5, 6}));

    // Only the known letters are used.
    const GlyphSet two = setOf(glyphsOf("E T 5"));
    for (int draw = 0; draw < 50; ++draw) {
        const QString sign = *Course::callsign(two, random);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[ET]{1,2}5[ET]{1,3}$")).match(sign).hasMatch())
            << sign.toStdString();
    }
}

TEST(Course, SeededCallsignsRepeatBitForBit) {
    const GlyphSet all = setOf(Course::standard().known(20));
    // Starts a new generator for each call, so two runs with one seed share no state.
    auto run = [&](std::uint64_t seed) {
        SplitMix64 random{seed};
        QStringList signs;
        for (int draw = 0; draw < 6; ++draw) {
            signs.append(*Course::callsign(all, random));
        }
        return signs;
    };
    EXPECT_EQ(run(2026), run(2026));
    EXPECT_NE(run(2026), run(2027));
    // Comparing two runs cannot notice a change that affects both alike. These fixed texts do:
    // they depend on the generator's output and on the order of the draws.
    EXPECT_EQ(run(2026), (QStringList{"R8US", "IF9XI", "EF2Q", "QR5K", "ZX4MLK", "DT5XV"}));
}

} // namespace
