/*
 * Supplies the built-in Morse lessons and answers questions about what a learner knows after a
 * given chapter. The text tables are turned into glyphs and strings once, when standard is first
 * called; the chapter builder does the parsing of keys. The glyphs function breaks any text into
 * glyphs for both canSend and problems, so the two agree on what has a code. The problems function
 * checks a course's numbering, words and sentences against the order in which its chapters
 * introduce glyphs.
 */
#include "MorseCore/Course.h"

#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTable.h"

#include <algorithm>
#include <array>

namespace kestrune {

namespace {

// Holds views of string literals, which live as long as the program, so the table can be
// constexpr; standard makes the owned copies.
struct ChapterText {
    int number;
    QStringView keys;
    QStringView words; // separated by single blanks
};

// clang-format off
constexpr std::array<ChapterText, 20> standardChapters{{
    {1, u"E T A", u"A AT ATE EAT TEA TEE ETA"},
    {2, u"N I", u"IN IT AN ANT TAN TEN TIN NET NEAT NINE TENT TEEN ANTE EATEN TITAN TENANT INITIATE"},
    {3, u"S O", u"SO NO ON TO SEA SIT SAT ONE TOE NOSE NOTE TONE STONE TASTE TOAST OASIS SEASON STATION"},
    {4, u"H R", u"HE HI HER HAT HOT THE RAIN ROSE TREE STAR HAIR HERO HORSE SHORE HEART EARTH THREE NORTH OTHER STORE SHIRT HONEST"},
    {5, u"D L", u"HELLO OLD LID DOLL SLED LAND LEAD DEAL TOLD HOLD ROAD READ LATE LION HOTEL SALAD IDEAL ISLAND DINNER LADDER HANDLE LETTER"},
    {6, u"U C", u"CAT CUT NUT SUN RUN CAR CUTE COLD CARD HOUSE UNDER CHAIR CLEAN UNCLE LUNCH CLOUD COUCH SAUCE CASTLE CIRCLE ORCHARD LETTUCE"},
    {7, u"M W", u"WORLD ME WE MOM MAN WOW TOWN SNOW MOON SWIM WARM WIND WATER MUSIC CAMEL WHALE WINDOW SUMMER MEADOW WELCOME"},
    {8, u"F G", u"GO FOG FUN GOOD GIFT FROG GOLF FISH FLAG FARM MAGIC GREEN GARDEN FLOWER FOREST FRIEND FINGER GUITAR COFFEE GIRAFFE"},
    {9, u"Y P", u"YES YOU PIE PEN PLAY PONY EASY STORY SUNNY HAPPY PUPPY PAPER PIANO PARTY YELLOW PEPPER PURPLE SPRING PICNIC PLANET"},
    {10, u"B K", u"KEY BOOK BIKE BAKE KITE BEAR BLUE BIRD CAKE KIND DUCK MILK BREAD BASKET KITTEN BUBBLE BAKERY BLANKET PUMPKIN BUTTERFLY"},
    {11, u"V X", u"VAN BOX FOX SIX WAX FIVE OVEN LOVE VASE NEXT TAXI SEVEN RIVER VOICE VISIT EXTRA RELAX VELVET VIOLIN EXPLORE"},
    {12, u"Q J Z", u"JAM JOY ZOO JAZZ QUIZ ZERO JUMP QUEEN QUIET JUICE ZEBRA QUICK QUILT PIZZA AMAZE PUZZLE JACKET SQUARE JUNGLE BREEZE"},
    {13, u"1 2 3", u"W1AW K1ABC 1ST 2ND 3RD 12 31 123 321"},
    {14, u"4 5 6", u"4TH 5TH 6TH 45 64 456 654 4PM 5AM 6PM 4X4"},
    {15, u"7 8", u"73 88 78 87 747 7TH 8TH 7AM 8PM"},
    {16, u"9 0", u"599 90 50 100 9TH 10TH 9AM 10PM 1990 2026"},
    {17, u". , ?", u"OK. YES. NO. WHY? HOW? WHAT? QTH? 3.5 7.1 1,000"},
    {18, u"/ ' !", u"I'M IT'S DON'T CAN'T LET'S WOW! YES! HI! 1/2 3/4 AND/OR W1AW/4"},
    {19, u"+ =", u"<AR> <BT> A+ 1+1=2 2+2=4 3+4=7 E=MC2"},
    {20, u"<SK> <HH>", u"<SK> <HH> 73<SK> TU<SK> BYE<SK> <AR><SK>"},
}};

// The size must be kept in step with the entries, as for the chapter table: too many do not
// compile, but too few do, and leave empty views at the end that would become empty sentences.
constexpr std::array<QStringView, 40> standardSentences{{
    u"THIS IS A TEST",
    u"SHE HAS A HAT",
    u"THE SEA IS NEAR",
    u"HE ATE HIS TOAST",
    u"I SEE THE STARS",
    u"HELLO THERE",
    u"THE OLD HOTEL IS ON THE ISLAND",
    u"THE CAT IS ON THE CHAIR",
    u"LUNCH IS AT ONE",
    u"HELLO WORLD",
    u"WE WENT TO TOWN",
    u"THE WIND IS COLD",
    u"CALL ME SOON",
    u"I AM AT HOME NOW",
    u"THE MOON IS OUT",
    u"GOOD MORNING",
    u"THE FOG IS LIFTING",
    u"SEE YOU SOON",
    u"PLEASE CALL ME",
    u"HAPPY BIRTHDAY",
    u"THANK YOU",
    u"BEST WISHES",
    u"GOOD LUCK",
    u"HAVE A NICE DAY",
    u"THE QUICK BROWN FOX",
    u"JUMP OVER THE LAZY DOG",
    u"CQ CQ DE W1AW",
    u"MEET ME AT 5 PM",
    u"SEE YOU AT 7",
    u"73 AND GOOD LUCK",
    u"YOUR SIGNAL IS 599",
    u"MY RIG RUNS 100 WATTS",
    u"HOW ARE YOU?",
    u"WHAT IS YOUR NAME?",
    u"YES, I CAN HEAR YOU.",
    u"I'M FINE, THANKS!",
    u"LET'S MEET AT 8.",
    u"TWO + TWO = FOUR",
    u"THAT IS ALL <AR>",
    u"THANKS FOR THE CHAT 73 <SK>",
}};
// clang-format on

QString decimal(int number) {
    return QString::number(number);
}

bool contains(const std::vector<MorseGlyph>& glyphs, const MorseGlyph& glyph) {
    return std::find(glyphs.begin(), glyphs.end(), glyph) != glyphs.end();
}

} // namespace

const Course& Course::standard() {
    // A local static is initialised once, on the first call, even when threads race to it, so the
    // returned reference stays valid for later callers.
    static const Course course = [] {
        Course built;
        built.chapters.reserve(standardChapters.size());
        for (const ChapterText& text : standardChapters) {
            // This split keeps empty parts, so a double blank in the words column would produce an
            // empty word. The keys are split inside the chapter builder, which skips empty parts.
            built.chapters.push_back(
                chapter(text.number, text.keys, text.words.toString().split(u' ')));
        }
        for (const QStringView sentence : standardSentences) {
            built.sentences.append(sentence.toString());
        }
        return built;
    }();
    return course;
}

Chapter Course::chapter(int number, QStringView keys, QStringList words) {
    Chapter built{number, {}, std::move(words)};
    for (const QStringView key : keys.split(u' ', Qt::SkipEmptyParts)) {
        // A key that gives no glyph is left out without an error; problems can then flag the words
        // of the course that use it.
        if (auto glyph = MorseGlyph::fromKey(key)) {
            built.newGlyphs.push_back(std::move(*glyph));
        }
    }
    return built;
}

std::vector<MorseGlyph> Course::known(int chapter) const {
    std::vector<const Chapter*> ordered;
    for (const Chapter& candidate : chapters) {
        if (candidate.number <= chapter) {
            ordered.push_back(&candidate);
        }
    }
    // Sorting pointers avoids copying chapters, and the stable sort keeps chapters that share a
    // number in list order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Chapter* lhs, const Chapter* rhs) {
        return lhs->number < rhs->number;
    });
    std::vector<MorseGlyph> glyphs;
    for (const Chapter* taken : ordered) {
        glyphs.insert(glyphs.end(), taken->newGlyphs.begin(), taken->newGlyphs.end());
    }
    return glyphs;
}

// The first chapter in list order that introduces the glyph wins; none means the course does not
// teach it.
std::optional<int> Course::chapter(const MorseGlyph& glyph) const {
    for (const Chapter& candidate : chapters) {
        if (contains(candidate.newGlyphs, glyph)) {
            return candidate.number;
        }
    }
    return std::nullopt;
}

QStringList Course::problems() const {
    QStringList messages;
    GlyphSet introduced;
    int position = 0;
    for (const Chapter& current : chapters) {
        ++position;
        const QString prefix =
            QStringLiteral("chapter ") + decimal(current.number) + QStringLiteral(": ");
        // Numbers have to run 1, 2, 3 in list order. The position is counted from 1 for this
        // comparison, while the prefix of the other messages uses the chapter's own number.
        if (current.number != position) {
            messages.append(QStringLiteral("chapter ") + decimal(position) +
                            QStringLiteral(" is numbered ") + decimal(current.number));
        }
        for (const MorseGlyph& glyph : current.newGlyphs) {
            if (introduced.contains(glyph)) {
                messages.append(prefix + label(glyph) + QStringLiteral(" is introduced twice"));
            }
        }
        // This has to follow the loop above, or every glyph would count as introduced twice, and
        // precede the words, which may use the chapter's own new glyphs.
        introduced.insert(current.newGlyphs.begin(), current.newGlyphs.end());
        for (const QString& word : current.words) {
            const auto wordGlyphs = glyphs(word);
            if (!wordGlyphs) {
                // The tests form a chain, so a word gets at most one message, for the first rule
                // it breaks. In chapter 2, "SIT" would need a character not yet known, as S comes
                // in chapter 3, while "TEA" would have none of the new characters N and I.
                messages.append(prefix + word + QStringLiteral(" has a character without a code"));
            } else if (!std::all_of(
                           wordGlyphs->begin(), wordGlyphs->end(),
                           [&](const MorseGlyph& glyph) { return introduced.contains(glyph); })) {
                messages.append(prefix + word + QStringLiteral(" needs a character not yet known"));
            } else if (std::none_of(wordGlyphs->begin(), wordGlyphs->end(),
                                    [&](const MorseGlyph& glyph) {
                                        return contains(current.newGlyphs, glyph);
                                    })) {
                messages.append(prefix + word + QStringLiteral(" has none of its new characters"));
            }
        }
    }
    // Sentences belong to no chapter, so only the presence of a code is checked for them; canSend
    // decides whether a given set of glyphs covers one.
    for (const QString& sentence : sentences) {
        if (!glyphs(sentence)) {
            messages.append(QStringLiteral("sentence ") + sentence +
                            QStringLiteral(" has a character without a code"));
        }
    }
    return messages;
}

// Spaces are dropped, and a single character without a code makes the whole result none rather
// than a shortened list. Text made up only of spaces gives an empty list, which is not a failure.
std::optional<std::vector<MorseGlyph>> Course::glyphs(QStringView text) {
    std::vector<MorseGlyph> found;
    for (Encoder::Token& token : Encoder::tokens(text)) {
        switch (token.kind) {
        case Encoder::Token::Kind::glyph:
            found.push_back(std::move(*token.glyph));
            break;
        case Encoder::Token::Kind::unknown:
            return std::nullopt;
        case Encoder::Token::Kind::space:
            break;
        }
    }
    return found;
}

bool Course::canSend(QStringView text, const GlyphSet& known) {
    const auto found = glyphs(text);
    // Text that yields no glyphs counts as sendable, since all_of holds for an empty range.
    return found && std::all_of(found->begin(), found->end(),
                                [&](const MorseGlyph& glyph) { return known.contains(glyph); });
}

// The characters + and = share their codes with the prosigns AR and BT and are stored as
// characters, so they are picked out by text. Among prosign values, anything but sk is labelled
// HH, so a further prosign would need its own case here and in name.
QString Course::label(const MorseGlyph& glyph) {
    if (const auto prosign = glyph.prosignValue()) {
        return *prosign == Prosign::sk ? QStringLiteral("SK") : QStringLiteral("HH");
    }
    const QString& character = glyph.characterText();
    if (character == u"+") {
        return QStringLiteral("AR");
    }
    if (character == u"=") {
        return QStringLiteral("BT");
    }
    return character;
}

// Follows the same cases as label, but ordinary characters have no name and give none.
std::optional<QString> Course::name(const MorseGlyph& glyph) {
    if (const auto prosign = glyph.prosignValue()) {
        return *prosign == Prosign::sk ? QStringLiteral("End of contact") : QStringLiteral("Error");
    }
    const QString& character = glyph.characterText();
    if (character == u"+") {
        return QStringLiteral("End of message");
    }
    if (character == u"=") {
        return QStringLiteral("Break");
    }
    return std::nullopt;
}

Course::CallsignAlphabet Course::callsignAlphabet(const GlyphSet& known) {
    CallsignAlphabet alphabet;
    // Walking the table rather than the set fixes the order of the result, whatever order the
    // known glyphs have. With E, 5 and ? known, E goes to the letters, 5 to the digits, and ? to
    // neither.
    for (const QString& character : MorseTable::characters()) {
        if (!known.contains(MorseGlyph::character(character))) {
            continue;
        }
        const QChar unit = character.front();
        if (unit >= u'A' && unit <= u'Z') {
            alphabet.letters.push_back(character);
        } else if (unit >= u'0' && unit <= u'9') {
            alphabet.digits.push_back(character);
        }
    }
    return alphabet;
}

} // namespace kestrune
