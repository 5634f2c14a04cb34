#pragma once

#include "MorseCore/MorseTable.h"
#include "MorseCore/RandomDraws.h"
#include "MorseCore/SplitMix64.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TranscriptAccuracy.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrune::test {

// Seeded hand-keyed messages with known text, for the straight-key decoder's tests and its
// accuracy benchmark. Every draw goes through SplitMix64, so a seed gives the same message on
// every machine.

// How the messages of a corpus may vary; each message draws its own values uniformly from these.
struct HandShape {
    double slowestWpm = 8;
    double fastestWpm = 32;
    double leastJitter = 0.05; // standard deviation of every element and gap, as a share of it
    double mostJitter = 0.30;
    double lightestDah = 2.6; // the dah in units
    double heaviestDah = 3.6;
    double mostSlowing = -0.20; // the change of speed from the first element to the last
    double mostSpeeding = 0.25;
    int fewestWords = 8;
    int mostWords = 12;
};

struct KeyedPress {
    double down = 0;
    double up = 0;
};

struct HandKeyedMessage {
    QString text; // upper case, single spaces
    double wpm = 0;
    double jitter = 0;
    double dahWeight = 0;
    double drift = 0;
    std::vector<KeyedPress> presses;

    // The sender's dit at the first element, in seconds.
    double startUnit() const { return 1.2 / wpm; }
};

// Plain English words, with now and then a group of figures.
inline QString handKeyedWord(SplitMix64& generator) {
    static const QStringList list =
        QStringLiteral("THE OF AND TO IN IS IT YOU THAT HE WAS FOR ON ARE WITH "
                       "AS HIS THEY BE AT ONE HAVE THIS FROM OR HAD BY WORD BUT "
                       "WHAT SOME WE CAN OUT OTHER WERE ALL THERE WHEN UP USE "
                       "YOUR HOW SAID AN EACH SHE WHICH DO THEIR TIME IF WILL WAY "
                       "ABOUT MANY THEN THEM WRITE WOULD LIKE SO THESE HER LONG "
                       "MAKE THING SEE HIM TWO HAS LOOK MORE DAY COULD GO COME "
                       "DID NUMBER SOUND NO MOST PEOPLE MY OVER KNOW WATER THAN "
                       "CALL FIRST WHO MAY DOWN SIDE BEEN NOW FIND ANY NEW WORK "
                       "PART TAKE GET PLACE MADE LIVE WHERE AFTER BACK LITTLE "
                       "ONLY ROUND MAN YEAR CAME SHOW EVERY GOOD ME GIVE OUR "
                       "UNDER NAME VERY THROUGH JUST FORM SENTENCE GREAT THINK "
                       "SAY HELP LOW LINE DIFFER TURN CAUSE MUCH MEAN BEFORE "
                       "MOVE RIGHT BOY OLD TOO SAME TELL DOES SET THREE WANT AIR "
                       "WELL ALSO PLAY SMALL END PUT HOME READ HAND PORT LARGE "
                       "SPELL ADD EVEN LAND HERE MUST BIG HIGH SUCH FOLLOW ACT "
                       "WHY ASK MEN CHANGE WENT LIGHT KIND OFF NEED HOUSE "
                       "PICTURE TRY US AGAIN ANIMAL POINT MOTHER WORLD NEAR "
                       "BUILD SELF EARTH FATHER HEAD STAND OWN PAGE SHOULD "
                       "COUNTRY FOUND ANSWER SCHOOL GROW STUDY STILL LEARN PLANT "
                       "COVER FOOD SUN FOUR BETWEEN STATE KEEP EYE NEVER LAST "
                       "LET THOUGHT CITY TREE CROSS FARM HARD START MIGHT STORY "
                       "SAW FAR SEA DRAW LEFT LATE RUN WHILE PRESS CLOSE NIGHT "
                       "REAL LIFE FEW NORTH QUICK JUMP ZERO QUIZ BOX JAZZ")
            .split(u' ');
    static const std::vector<QString> words(list.begin(), list.end());
    if (randomBelow(generator, 10) == 0) {
        QString figures;
        const auto length = randomIn(generator, 1, 4);
        for (std::int64_t i = 0; i < length; ++i) {
            figures += QChar(u'0' + static_cast<char16_t>(randomBelow(generator, 10)));
        }
        return figures;
    }
    return randomElement(generator, words);
}

// A standard normal draw (Box and Muller, one of the pair).
inline double handKeyedNormal(SplitMix64& generator) {
    const double u = 1 - randomReal(generator, 1.0); // (0, 1]
    const double v = randomReal(generator, 1.0);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

inline double drawBetween(SplitMix64& generator, double lowest, double highest) {
    return highest > lowest ? lowest + randomReal(generator, highest - lowest) : lowest;
}

// One message keyed by a hand: elements 1 unit or the dah weight, 1 unit between elements, 3
// between letters, 7 between words; every length drawn with its own Gaussian jitter; the speed
// moving linearly from the start speed to (1 + drift) times it over the message.
inline HandKeyedMessage handKeyedMessage(std::uint64_t seed, const HandShape& shape = {}) {
    SplitMix64 generator{seed};
    HandKeyedMessage message;
    message.wpm = drawBetween(generator, shape.slowestWpm, shape.fastestWpm);
    message.jitter = drawBetween(generator, shape.leastJitter, shape.mostJitter);
    message.dahWeight = drawBetween(generator, shape.lightestDah, shape.heaviestDah);
    message.drift = drawBetween(generator, shape.mostSlowing, shape.mostSpeeding);
    const auto wordCount = randomIn(generator, shape.fewestWords, shape.mostWords);
    QStringList words;
    for (std::int64_t i = 0; i < wordCount; ++i) {
        words.append(handKeyedWord(generator));
    }
    message.text = words.join(u' ');

    // The nominal plan in units: a press is positive, a silence negative.
    std::vector<double> plan;
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0) {
            plan.push_back(-7);
        }
        for (qsizetype c = 0; c < words[w].size(); ++c) {
            if (c > 0) {
                plan.push_back(-3);
            }
            const MorseCode code = *MorseTable::code(QString(words[w][c]));
            for (std::size_t e = 0; e < code.size(); ++e) {
                if (e > 0) {
                    plan.push_back(-1);
                }
                plan.push_back(code[e] == MorseSymbol::dah ? message.dahWeight : 1);
            }
        }
    }
    double total = 0;
    for (const double units : plan) {
        total += std::abs(units);
    }

    double t = 1.0;
    double done = 0;
    for (const double units : plan) {
        const double speed = message.wpm * (1 + message.drift * done / total);
        const double stretch = std::max(0.2, 1 + message.jitter * handKeyedNormal(generator));
        const double length = std::abs(units) * 1.2 / speed * stretch;
        if (units > 0) {
            message.presses.push_back({t, t + length});
        }
        t += length;
        done += std::abs(units);
    }
    return message;
}

// `count` messages, the i-th from seed + i.
inline std::vector<HandKeyedMessage> handKeyedCorpus(std::uint64_t seed, int count,
                                                     const HandShape& shape = {}) {
    std::vector<HandKeyedMessage> corpus;
    corpus.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        corpus.push_back(handKeyedMessage(seed + static_cast<std::uint64_t>(i), shape));
    }
    return corpus;
}

// What a decoder started from `seedUnit` reads, ticked 30 times a second as the instrument does:
// glyphs as their characters, a letter that spells nothing or a prosign as "?", word gaps as " ".
inline QString decodeHandKeyed(const HandKeyedMessage& message, double seedUnit) {
    StraightKeyDecoder decoder(seedUnit);
    QString text;
    const auto read = [&text](const std::vector<DecoderEvent>& events) {
        for (const DecoderEvent& event : events) {
            if (event.kind == DecoderEvent::Kind::wordGap) {
                text += u' ';
            } else if (event.kind == DecoderEvent::Kind::glyph && event.glyph->isCharacter()) {
                text += event.glyph->characterText();
            } else if (event.kind != DecoderEvent::Kind::symbol) {
                text += u'?';
            }
        }
    };
    constexpr double tickEvery = 1.0 / 30;
    double nextTick = 0;
    for (const KeyedPress& press : message.presses) {
        for (; nextTick < press.down; nextTick += tickEvery) {
            read(decoder.tick(nextTick));
        }
        read(decoder.press(press.down));
        read(decoder.release(press.up));
    }
    const double end = message.presses.empty() ? 0 : message.presses.back().up + 5;
    for (; nextTick < end; nextTick += tickEvery) {
        read(decoder.tick(nextTick));
    }
    return text.trimmed();
}

// Character errors of the reading: edit distance over characters, spaces counted.
inline TranscriptAccuracy::Score handKeyedErrors(const HandKeyedMessage& message, double seedUnit) {
    return TranscriptAccuracy::score(decodeHandKeyed(message, seedUnit), message.text, false);
}

} // namespace kestrune::test
