#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "Support/CorePrinters.h"
#include "Support/HandKeyedCorpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using namespace kestrune;

namespace {

using enum MorseSymbol;
using Kind = DecoderEvent::Kind;

MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

// Keys presses of given durations separated by given gaps and collects every event.
struct Hand {
    StraightKeyDecoder decoder;
    double now = 0;
    std::vector<DecoderEvent> events;

    explicit Hand(double seed, double start = 0)
        : decoder(seed)
        , now(start) {}

    void key(double duration) {
        append(decoder.press(now));
        now += duration;
        append(decoder.release(now));
    }
    void wait(double seconds) { now += seconds; }
    // Presses with one gap between each pair.
    void keyLetter(std::initializer_list<double> presses, double gap) {
        bool first = true;
        for (const double d : presses) {
            if (!first) {
                wait(gap);
            }
            key(d);
            first = false;
        }
    }
    void tick(double at) { append(decoder.tick(at)); }
    void append(std::vector<DecoderEvent> more) {
        events.insert(events.end(), more.begin(), more.end());
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> result;
        for (const auto& e : events) {
            result.push_back(e.kind);
        }
        return result;
    }
    std::vector<DecoderEvent> closing() const {
        std::vector<DecoderEvent> result;
        for (const auto& e : events) {
            if (e.kind != Kind::symbol) {
                result.push_back(e);
            }
        }
        return result;
    }
};

// A decoder whose estimates sit at exactly dit 0.1 and dah 0.3, past its re-judged letters.
StraightKeyDecoder settled() {
    StraightKeyDecoder decoder(0.1);
    decoder.reseed(0.1);
    return decoder;
}

} // namespace

TEST(StraightKeyDecoder, Seeds) {
    struct Case {
        double seed;
        double dit;
        double dah;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c :
         {Case{0.01, 0.03, 0.09}, Case{1.0, 0.4, 1.2}, Case{0.1, 0.1, 0.3}, Case{nan, 0.15, 0.45},
          Case{inf, 0.4, 1.2}, Case{-inf, 0.03, 0.09}, Case{-1, 0.03, 0.09}}) {
        const StraightKeyDecoder decoder(c.seed);
        EXPECT_DOUBLE_EQ(decoder.ditEstimate(), c.dit) << c.seed;
        EXPECT_DOUBLE_EQ(decoder.dahEstimate(), c.dah) << c.seed;
        EXPECT_DOUBLE_EQ(decoder.staleFactor(), 1.3);
    }
    struct SeedCase {
        std::optional<double> calibrated;
        double seed;
    };
    for (const SeedCase& c : {SeedCase{std::nullopt, 0.15}, SeedCase{0.1, 0.08},
                              SeedCase{0.04, 0.05}, SeedCase{0.5, 0.3}, SeedCase{nan, 0.15},
                              SeedCase{0.0, 0.15}, SeedCase{-0.2, 0.15}, SeedCase{inf, 0.15}}) {
        EXPECT_DOUBLE_EQ(StraightKeyDecoder::seedUnit(c.calibrated), c.seed);
    }
    EXPECT_DOUBLE_EQ(StraightKeyDecoder(0.1, 2.0).staleFactor(), 2.0);
}

TEST(StraightKeyDecoder, JudgesAgainstTheGeometricMeanAndAdapts) {
    struct Case {
        double press;
        MorseSymbol symbol;
        double dit;
        double dah;
    };
    const Case cases[] = {
        {0.17, dit, 0.1 + 0.3 * 0.07, 0.3},
        {0.18, dah, 0.1 + 0.1 * (0.06 - 0.1), 0.3 + 0.3 * (0.18 - 0.3)},
        {0.12, dit, 0.106, 0.3},
        {0.36, dah, 0.102, 0.318},
        // Exactly at the boundary counts as a dah.
        {std::sqrt(0.1 * 0.3), dah, 0.1 + 0.1 * (std::sqrt(0.03) / 3 - 0.1),
         0.3 + 0.3 * (std::sqrt(0.03) - 0.3)},
        // A hold is a dah that teaches nothing.
        {3.5, dah, 0.1, 0.3},
        {3.0, dah, 0.1, 0.3},
    };
    for (const Case& c : cases) {
        StraightKeyDecoder decoder = settled();
        EXPECT_TRUE(decoder.press(10).empty());
        EXPECT_EQ(decoder.release(10 + c.press), (std::vector{DecoderEvent::makeSymbol(c.symbol)}))
            << c.press;
        EXPECT_NEAR(decoder.ditEstimate(), c.dit, 1e-12) << c.press;
        EXPECT_NEAR(decoder.dahEstimate(), c.dah, 1e-12) << c.press;
    }
}

TEST(StraightKeyDecoder, EstimatesStayInTheirBounds) {
    StraightKeyDecoder decoder(0.1);
    double t = 0;
    // A burst of very short presses pulls the dit down to its floor and the dah with it.
    for (int i = 0; i < 40; ++i) {
        decoder.press(t);
        decoder.release(t + 0.009);
        t += 0.02;
    }
    EXPECT_DOUBLE_EQ(decoder.ditEstimate(), 0.03);
    EXPECT_LE(decoder.dahEstimate(), 5 * 0.03 + 1e-12);
    for (int i = 0; i < 40; ++i) {
        t += 5;
        decoder.press(t);
        decoder.release(t + 2.9);
        t += 2.9;
    }
    EXPECT_DOUBLE_EQ(decoder.ditEstimate(), 0.4);
    EXPECT_GE(decoder.dahEstimate(), 2 * 0.4);
    EXPECT_LE(decoder.dahEstimate(), 5 * 0.4);
}

TEST(StraightKeyDecoder, BouncesAndOutOfOrderCallsAreIgnored) {
    StraightKeyDecoder decoder = settled();
    decoder.press(1.0);
    decoder.release(1.1);
    EXPECT_TRUE(decoder.press(1.2).empty());
    EXPECT_TRUE(decoder.release(1.205).empty()); // a 5 ms bounce
    EXPECT_EQ(decoder.current(), code("."));
    // The bounce did not move the last release: the letter still closes 2 dits after 1.1.
    EXPECT_EQ(decoder.tick(1.31).size(), 1u);

    EXPECT_TRUE(decoder.release(2.0).empty()); // no press in progress
    // The press first ticks: the silence since 1.1 has become a word gap.
    EXPECT_EQ(decoder.press(3.0), (std::vector{DecoderEvent::makeWordGap()}));
    EXPECT_TRUE(decoder.press(3.05).empty()); // second press while down
    EXPECT_EQ(decoder.release(3.1).front().kind, Kind::symbol);
    EXPECT_EQ(decoder.lastLetter()->code, code("."));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(decoder.press(nan).empty());
    EXPECT_FALSE(decoder.letterPending() && decoder.current().empty());
    EXPECT_TRUE(decoder.tick(nan).empty());
    decoder.press(4.0);
    EXPECT_TRUE(decoder.release(std::numeric_limits<double>::infinity()).empty());
    EXPECT_EQ(decoder.release(4.1).size(), 1u);
    EXPECT_NEAR(decoder.ditEstimate(), 0.1, 0.01);
}

TEST(StraightKeyDecoder, LetterGapClosesTheLetter) {
    StraightKeyDecoder decoder = settled();
    decoder.press(0.9);
    decoder.release(1.0);
    decoder.reseed(0.1); // the press moved the dit; put it back to exactly 0.1
    EXPECT_TRUE(decoder.tick(1.19).empty());
    EXPECT_TRUE(decoder.letterPending());
    const auto events = decoder.tick(1.21);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], DecoderEvent::makeGlyph(MorseGlyph::character("E"), 0.9, 1.0));
    EXPECT_FALSE(decoder.letterPending());
}

TEST(StraightKeyDecoder, PatienceHoldsALetterOnItsWayToTheExpectedCode) {
    struct Case {
        const char* keyed;
        double patience;
        double closesBy;
        double staysOpenAt;
    };
    const Case cases[] = {
        {"-.", 1.2, 2.21, 2.19},  // on the way to -.-: waits the patience
        {".-", 1.2, 1.21, 1.19},  // not a beginning of -.-
        {"-.", 0.15, 1.21, 1.19}, // patience shorter than two dits
        {"-.-", 1.2, 1.21, 1.19}, // already complete
    };
    for (const Case& c : cases) {
        StraightKeyDecoder decoder = settled();
        decoder.setExpected(Expectation{code("-.-"), c.patience});
        const MorseCode keyed = code(c.keyed);
        double t = 0;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            const double d = keyed[i] == dah ? 0.3 : 0.1;
            decoder.press(t);
            decoder.release(t + d);
            t += d + 0.1;
        }
        const double last = t - 0.1;
        // Shift the expectations so that the last release is at 1.0 with dit 0.1.
        decoder.reseed(0.1);
        const double shift = last - 1.0;
        EXPECT_TRUE(decoder.tick(c.staysOpenAt + shift).empty()) << c.keyed << " " << c.patience;
        EXPECT_EQ(decoder.tick(c.closesBy + shift).size(), 1u) << c.keyed << " " << c.patience;
    }
}

TEST(StraightKeyDecoder, APressWithinThePatienceContinuesTheLetterHeldByPatience) {
    StraightKeyDecoder decoder = settled();
    decoder.setExpected(Expectation{code("-.-"), 1.2});
    decoder.press(0.6);
    decoder.release(0.9);
    decoder.press(1.0);
    decoder.release(1.1);
    EXPECT_EQ(decoder.current(), code("-."));
    decoder.reseed(0.1);
    EXPECT_TRUE(decoder.tick(1.5).empty());
    decoder.press(1.6);
    EXPECT_TRUE(decoder.heldByPatience());
    decoder.release(1.9);
    const auto events = decoder.endLetter();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].glyph, MorseGlyph::character("K"));
    EXPECT_TRUE(decoder.lastLetter()->heldByPatience);
    EXPECT_EQ(decoder.lastLetter()->presses.size(), 3u);
}

TEST(StraightKeyDecoder, WordGapFollowsTheHandsLetterGaps) {
    // No recorded gaps: the word gap waits 1.5 s (1.5 x the first letter gap).
    StraightKeyDecoder fresh = settled();
    fresh.press(0);
    fresh.release(0.1);
    EXPECT_DOUBLE_EQ(fresh.letterGapEstimate(), 1.0);
    EXPECT_NEAR(fresh.wordGapThreshold(), 1.5, 1e-12);
    EXPECT_EQ(fresh.tick(0.4).size(), 1u); // the letter
    EXPECT_TRUE(fresh.tick(1.59).empty());
    EXPECT_EQ(fresh.tick(1.61), (std::vector{DecoderEvent::makeWordGap()}));
    EXPECT_TRUE(fresh.tick(100).empty()); // only one word gap however long the silence

    // Recorded gaps 0.3, 0.32, 0.35, 0.9 at dit 0.1: the estimate is the 30th percentile.
    StraightKeyDecoder steady(0.1);
    double t = 0;
    std::vector<double> gaps{0.3, 0.32, 0.35, 0.9};
    steady.press(t);
    steady.release(t + 0.1);
    t += 0.1;
    for (const double gap : gaps) {
        steady.tick(t + 0.25);
        steady.press(t + gap);
        t += gap + 0.1;
        steady.release(t);
    }
    EXPECT_NEAR(steady.ditEstimate(), 0.1, 1e-12);
    EXPECT_NEAR(steady.letterGapEstimate(), 0.32, 1e-12);
    EXPECT_NEAR(steady.wordGapThreshold(), 0.5, 1e-12);
}

TEST(StraightKeyDecoder, WordGapDueIsTheFirstTickThatReportsIt) {
    StraightKeyDecoder decoder = settled();
    EXPECT_FALSE(decoder.wordGapDue()); // nothing keyed yet
    decoder.press(0.7);
    EXPECT_FALSE(decoder.wordGapDue());
    decoder.release(0.8);
    EXPECT_FALSE(decoder.wordGapDue()); // the letter is still open
    ASSERT_EQ(decoder.tick(1.1).size(), 1u);
    const std::optional<double> due = decoder.wordGapDue();
    ASSERT_TRUE(due);
    EXPECT_NEAR(*due, 0.8 + 1.5, 1e-12);
    // Exactly at the due time the gap is reported, however the sum rounded; a moment before, not.
    EXPECT_TRUE(decoder.tick(std::nextafter(*due, 0.0)).empty());
    EXPECT_EQ(decoder.tick(*due), (std::vector{DecoderEvent::makeWordGap()}));
    EXPECT_FALSE(decoder.wordGapDue());

    // A press before the gap takes it back; a dropped letter leaves none pending.
    StraightKeyDecoder pressed = settled();
    pressed.press(0);
    pressed.release(0.1);
    pressed.tick(0.4);
    ASSERT_TRUE(pressed.wordGapDue());
    pressed.press(0.5);
    EXPECT_FALSE(pressed.wordGapDue());
    StraightKeyDecoder dropped = settled();
    dropped.press(0);
    dropped.release(0.1);
    dropped.tick(0.4);
    dropped.discardLetter();
    EXPECT_FALSE(dropped.wordGapDue());
}

TEST(StraightKeyDecoder, StaleGapsAreIgnoredOnceTheHandSpeedsUp) {
    // A gap recorded at dit 0.2, then the hand gets faster.
    StraightKeyDecoder decoder(0.2);
    decoder.press(0);
    decoder.release(0.2);
    decoder.tick(0.7);
    decoder.press(0.8); // records (0.6, 0.2)
    decoder.release(1.0);
    EXPECT_NEAR(decoder.letterGapEstimate(), 0.6, 1e-12);
    // Short dits pull the estimate below 0.2 / 1.3, about 0.154.
    double t = 1.0;
    while (decoder.ditEstimate() >= 0.2 / 1.3) {
        t += 0.05;
        decoder.press(t);
        t += 0.05;
        decoder.release(t);
    }
    EXPECT_DOUBLE_EQ(decoder.letterGapEstimate(), 1.0);
}

TEST(StraightKeyDecoder, ErrorProsignNeedsEvenKeying) {
    struct Case {
        std::vector<double> gaps; // seven gaps between eight dits of 0.1
        int dits;
        Kind closes;
    };
    const std::vector<double> even(7, 0.1);
    // One gap more than twice another, yet short of the letter gap.
    std::vector<double> uneven(7, 0.05);
    uneven[3] = 0.11;
    std::vector<double> wide(7, 0.16); // above 1.5 dits
    const Case cases[] = {
        {even, 8, Kind::glyph},
        {uneven, 8, Kind::unknown},
        {wide, 8, Kind::unknown},
        {std::vector<double>(6, 0.1), 7, Kind::unknown},
        {std::vector<double>(11, 0.1), 12, Kind::glyph},
    };
    for (const Case& c : cases) {
        StraightKeyDecoder decoder = settled();
        double t = 0;
        for (int i = 0; i < c.dits; ++i) {
            if (i > 0) {
                t += c.gaps[static_cast<std::size_t>(i - 1)];
            }
            decoder.press(t);
            t += 0.1;
            decoder.release(t);
        }
        const auto events = decoder.endLetter();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.closes) << c.dits;
        if (c.closes == Kind::glyph) {
            EXPECT_EQ(events[0].glyph, MorseGlyph::prosign(Prosign::error));
        } else {
            EXPECT_EQ(events[0].code, MorseCode(static_cast<std::size_t>(c.dits), dit));
            EXPECT_FALSE(decoder.lastLetter()->glyph.has_value());
        }
    }
}

TEST(StraightKeyDecoder, SkIsAProsign) {
    Hand hand(0.1);
    hand.decoder.reseed(0.1);
    hand.keyLetter({0.1, 0.1, 0.1, 0.3, 0.1, 0.3}, 0.1);
    hand.append(hand.decoder.endLetter());
    ASSERT_EQ(hand.closing().size(), 1u);
    EXPECT_EQ(hand.closing()[0].glyph, MorseGlyph::prosign(Prosign::sk));
}

TEST(StraightKeyDecoder, FirstLettersAreJudgedAgainWhenTheyClose) {
    Hand hand(0.08, 5.0);
    hand.keyLetter({0.12, 0.04, 0.04}, 0.04);
    EXPECT_EQ(hand.kinds(), (std::vector{Kind::symbol, Kind::symbol, Kind::symbol}));
    for (const auto& e : hand.events) {
        EXPECT_EQ(e.symbol, dit);
    }
    EXPECT_NEAR(hand.decoder.ditEstimate(), 0.0563, 1e-4);
    EXPECT_NEAR(hand.decoder.dahEstimate(), 0.24, 1e-12);
    hand.tick(hand.now + 0.5);
    ASSERT_EQ(hand.closing().size(), 1u);
    const DecoderEvent letter = hand.closing()[0];
    EXPECT_EQ(letter.glyph, MorseGlyph::character("D"));
    EXPECT_DOUBLE_EQ(letter.start, 5.0);
    EXPECT_NEAR(letter.end, 5.0 + 0.12 + 4 * 0.04, 1e-12);
    EXPECT_EQ(hand.decoder.lastLetter()->code, code("-.."));
    EXPECT_EQ(hand.decoder.lastLetter()->presses.size(), 3u);
    EXPECT_NEAR(hand.decoder.lastLetter()->unit, hand.decoder.ditEstimate(), 1e-15);
}

TEST(StraightKeyDecoder, OnlyTwoLettersAfterSeedingAreJudgedAgain) {
    // Two letters pass, then the same keying is read press by press.
    auto third = [](bool reseedBefore) {
        StraightKeyDecoder decoder(0.08);
        double t = 0;
        for (int letter = 0; letter < 3; ++letter) {
            if (letter == 2 && reseedBefore) {
                decoder.reseed(0.08);
            }
            if (letter < 2) {
                decoder.press(t);
                decoder.release(t + 0.08);
                t += 0.08;
                decoder.endLetter();
                t += 1;
                continue;
            }
            for (const double d : {0.12, 0.04, 0.04}) {
                decoder.press(t);
                decoder.release(t + d);
                t += d + 0.04;
            }
            const auto events = decoder.endLetter();
            return events.front();
        }
        return DecoderEvent{};
    };
    // With the estimates around 0.08 the 0.12 s press is a dit: "S" judged press by press.
    EXPECT_EQ(third(false).glyph, MorseGlyph::character("S"));
    // After a reseed the letter is read again with the settled estimates.
    EXPECT_EQ(third(true).glyph, MorseGlyph::character("D"));
}

TEST(StraightKeyDecoder, EndAndDiscardLetter) {
    StraightKeyDecoder decoder = settled();
    EXPECT_TRUE(decoder.endLetter().empty());
    decoder.press(0);
    EXPECT_TRUE(decoder.letterPending());
    EXPECT_TRUE(decoder.endLetter().empty()); // key still down
    decoder.release(0.3);
    const auto events = decoder.endLetter();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].glyph, MorseGlyph::character("T"));

    StraightKeyDecoder dropped = settled();
    dropped.press(0);
    dropped.release(0.1);
    dropped.discardLetter();
    EXPECT_FALSE(dropped.letterPending());
    for (double t = 0.2; t < 5; t += 0.1) {
        EXPECT_TRUE(dropped.tick(t).empty()) << t;
    }
    EXPECT_FALSE(dropped.lastLetter().has_value());
}

TEST(StraightKeyDecoder, NoWordGapBeforeTheFirstLetter) {
    StraightKeyDecoder decoder = settled();
    for (double t = 0; t < 10; t += 0.5) {
        EXPECT_TRUE(decoder.tick(t).empty());
    }
}

TEST(StraightKeyDecoder, ReseedForgetsGapsAndKeepsTheOpenLetter) {
    StraightKeyDecoder decoder(0.1);
    decoder.press(0);
    decoder.release(0.1);
    decoder.reseed(0.25);
    EXPECT_DOUBLE_EQ(decoder.ditEstimate(), 0.25);
    EXPECT_DOUBLE_EQ(decoder.dahEstimate(), 0.75);
    EXPECT_EQ(decoder.current(), code("."));
    decoder.reseed(5);
    EXPECT_DOUBLE_EQ(decoder.ditEstimate(), 0.4);
    EXPECT_DOUBLE_EQ(decoder.letterGapEstimate(), 1.0);
}

TEST(StraightKeyDecoder, SendsAWholeMessage) {
    // PARIS PARIS keyed cleanly at 15 wpm by a calibrated hand.
    const double u = 1.2 / 15;
    Hand hand(StraightKeyDecoder::seedUnit(u));
    const char* words[] = {".--. .- .-. .. ...", ".--. .- .-. .. ..."};
    for (const char* word : words) {
        for (const QString& letter : QString::fromLatin1(word).split(' ')) {
            bool first = true;
            for (const QChar c : letter) {
                if (!first) {
                    hand.wait(u);
                }
                hand.key(c == '.' ? u : 3 * u);
                first = false;
            }
            for (int i = 1; i <= 3; ++i) {
                hand.tick(hand.now + i * u);
            }
            hand.wait(3 * u);
        }
        for (int i = 1; i <= 60; ++i) {
            hand.tick(hand.now + i * u);
        }
        hand.wait(60 * u);
    }
    QString text;
    for (const auto& e : hand.closing()) {
        text += e.kind == Kind::wordGap
                    ? QStringLiteral(" ")
                    : (e.glyph ? e.glyph->characterText() : QStringLiteral("?"));
    }
    EXPECT_EQ(text, "PARIS PARIS ");
}

TEST(StraightKeyDecoder, TwoShortSamplesInARowBeforeAnyDahMoveTheDitAtOnce) {
    // Keyed into a decoder seeded at the learner's 0.15 s: presses and gaps alternate, starting
    // with a press. A sample is short under a dit / 2.1.
    struct Case {
        const char* what;
        std::vector<double> keyed;
        double dit;
    };
    const double afterOne = 0.15 + 0.3 * (0.04 - 0.15); // 0.117
    const double afterDah = 0.15 + 0.1 * (0.5 / 3 - 0.15);
    const double afterDahAndGap = afterDah + 0.2 * (0.04 - afterDah);
    const double afterLongGap = afterOne + 0.2 * (0.06 - afterOne);
    const Case cases[] = {
        {"one short press takes the usual step", {0.04}, afterOne},
        // The gap makes two short samples: the dit goes to 0.045, which the next press confirms.
        {"a short press and a short gap", {0.04, 0.05, 0.045}, 0.045},
        {"a gap that is not short breaks the run",
         {0.04, 0.06, 0.04},
         afterLongGap + 0.3 * (0.04 - afterLongGap)},
        {"after a dah the usual steps",
         {0.5, 0.04, 0.04},
         afterDahAndGap + 0.3 * (0.04 - afterDahAndGap)},
    };
    for (const Case& c : cases) {
        StraightKeyDecoder decoder(StraightKeyDecoder::learnerUnit);
        double t = 0;
        for (std::size_t i = 0; i < c.keyed.size(); ++i) {
            if (i % 2 == 0) {
                decoder.press(t);
            }
            t += c.keyed[i];
            if (i % 2 == 0) {
                decoder.release(t);
            }
        }
        EXPECT_NEAR(decoder.ditEstimate(), c.dit, 1e-12) << c.what;
        EXPECT_EQ(decoder.current().size(), (c.keyed.size() + 1) / 2) << c.what;
    }
}

TEST(StraightKeyDecoder, UntilADahIsTaughtPressesAreJudgedAgainstThreeDits) {
    // After the jump to a dit of 0.045 the dah kept from the seed is 5 dits (0.225), yet presses
    // are judged against 3 dits: the boundary is about 0.078 s, not 0.1006 s.
    StraightKeyDecoder decoder(StraightKeyDecoder::learnerUnit);
    decoder.press(0);
    decoder.release(0.04);
    decoder.press(0.09);
    decoder.release(0.135);
    ASSERT_NEAR(decoder.ditEstimate(), 0.045, 1e-12);
    EXPECT_NEAR(decoder.dahEstimate(), 0.225, 1e-12);
    decoder.press(0.21); // after a gap too long to teach
    EXPECT_EQ(decoder.release(0.31), (std::vector{DecoderEvent::makeSymbol(dah)}));
    // The first dah corrects the dah of 3 dits it was judged against.
    EXPECT_NEAR(decoder.dahEstimate(), 0.135 + 0.3 * (0.1 - 0.135), 1e-12);
    EXPECT_NEAR(decoder.ditEstimate(), 0.045 + 0.1 * (0.1 / 3 - 0.045), 1e-12);
    EXPECT_EQ(decoder.endLetter().front().glyph, MorseGlyph::character("U"));

    // Once a press has taught the dah, presses are judged against the estimate itself; a reseed
    // makes the dah a guess again.
    StraightKeyDecoder taught(0.1);
    taught.press(0);
    taught.release(0.5); // a dah of 0.36 and a dit of about 0.105 after the next gap
    taught.press(0.6);
    // Against 3 dits the boundary would be about 0.182 s; against the taught dah it is 0.195 s.
    EXPECT_EQ(taught.release(0.79), (std::vector{DecoderEvent::makeSymbol(dit)}));
    taught.endLetter();
    taught.reseed(0.1);
    taught.press(2.0);
    taught.release(2.06);
    taught.press(2.12);
    // The dit is now 0.0824 and the dah 0.3 from the seed, judged as 0.247: the boundary is about
    // 0.143 s, where the kept dah would put it at 0.157 s.
    EXPECT_EQ(taught.release(2.275), (std::vector{DecoderEvent::makeSymbol(dah)}));
}

TEST(StraightKeyDecoder, ANewLearnerReadsAFastHandFromItsSecondWord) {
    // Clean hands at 25 to 32 wpm, started from the learner's seed with no calibration: the first
    // word may be lost while the estimates come down, every character after it is read.
    test::HandShape fast;
    fast.slowestWpm = 25;
    fast.fastestWpm = 32;
    fast.mostJitter = 0.10;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const test::HandKeyedMessage message = test::handKeyedMessage(seed, fast);
        const QString afterFirstWord = message.text.section(u' ', 1);
        const QString read = test::decodeHandKeyed(message, StraightKeyDecoder::learnerUnit);
        EXPECT_TRUE(read.endsWith(afterFirstWord)) << message.wpm << " wpm: " << read.toStdString()
                                                   << " for " << message.text.toStdString();
        // The same hand seeded at its own speed reads every character: the messages are fair.
        EXPECT_EQ(test::decodeHandKeyed(message, message.startUnit()), message.text) << seed;
    }
}

namespace {

// Presses keyed to plan in units of `unit`: positive a press, negative a silence, from t = 1.
std::vector<test::KeyedPress> keyedPlan(const std::vector<double>& plan, double unit) {
    std::vector<test::KeyedPress> presses;
    double t = 1.0;
    for (const double units : plan) {
        if (units > 0) {
            presses.push_back({t, t + units * unit, unit});
        }
        t += std::abs(units) * unit;
    }
    return presses;
}

// The characters a decoder reads from `presses`, ticked 30 times a second to 5 s after them.
QString readPresses(StraightKeyDecoder& decoder, const std::vector<test::KeyedPress>& presses) {
    QString text;
    double tick = 0;
    const auto read = [&text](const std::vector<DecoderEvent>& events) {
        for (const DecoderEvent& event : events) {
            if (event.kind == Kind::glyph) {
                text += event.glyph->isCharacter() ? event.glyph->characterText() : u"?"_qs;
            } else if (event.kind == Kind::unknown) {
                text += u'?';
            }
        }
    };
    for (const test::KeyedPress& press : presses) {
        for (; tick < press.down; tick += 1.0 / 30) {
            read(decoder.tick(tick));
        }
        read(decoder.press(press.down));
        read(decoder.release(press.up));
    }
    for (const double end = presses.back().up + 5; tick < end; tick += 1.0 / 30) {
        read(decoder.tick(tick));
    }
    return text;
}

} // namespace

TEST(StraightKeyDecoder, TheFirstLettersOfAFastHandAreToldApartOnceItsDitIsTaught) {
    // "MA" at 28 wpm from the learner's seed: the letter gap (0.13 s) is under the seed's
    // threshold of 0.3 s, so both letters run into one. When the run closes, the presses have
    // taught the dit, by which that silence was a letter gap: "MA", not "Q".
    const std::vector<double> ma = {3, -1, 3, -3, 1, -1, 3};
    const double unit = 1.2 / 28;
    StraightKeyDecoder learner(StraightKeyDecoder::learnerUnit);
    EXPECT_EQ(readPresses(learner, keyedPlan(ma, unit)), u"MA"_qs);
    ASSERT_TRUE(learner.lastLetter());
    EXPECT_EQ(learner.lastLetter()->code, code(".-"));

    // An expected letter's patience keeps a slow learner's letter open on purpose: no split.
    StraightKeyDecoder patient(StraightKeyDecoder::learnerUnit);
    patient.setExpected(Expectation{code("--.-"), 2.0});
    EXPECT_EQ(readPresses(patient, keyedPlan(ma, unit)), u"Q"_qs);

    // A letter keyed at the seed's own speed is read as one, as ever.
    StraightKeyDecoder seeded(StraightKeyDecoder::learnerUnit);
    EXPECT_EQ(readPresses(seeded, keyedPlan({3, -1, 3, -1, 1, -1, 3}, 0.15)), u"Q"_qs);
}

namespace {

// Words keyed one after another, each at its own speed, a word gap of the earlier speed apart,
// and what a decoder with the learner's seed reads of them: one entry per word gap it reports.
std::vector<QString> readWords(const std::vector<std::pair<QString, double>>& words) {
    std::vector<test::KeyedPress> presses;
    double t = 1.0;
    for (const auto& [word, wpm] : words) {
        const MorseTimeline timeline = Encoder::timeline(word, MorseTiming(wpm));
        for (const TimedMark& mark : timeline.marks) {
            presses.push_back({t + mark.start, t + mark.end(), 1.2 / wpm});
        }
        t += timeline.duration + 7 * 1.2 / wpm;
    }
    StraightKeyDecoder decoder(StraightKeyDecoder::learnerUnit);
    std::vector<QString> read{QString()};
    double tick = 0;
    const auto take = [&read](const std::vector<DecoderEvent>& events) {
        for (const DecoderEvent& event : events) {
            if (event.kind == Kind::wordGap) {
                read.emplace_back();
            } else if (event.kind == Kind::glyph) {
                read.back() += event.glyph->isCharacter() ? event.glyph->characterText() : u"?"_qs;
            } else if (event.kind == Kind::unknown) {
                read.back() += u'?';
            }
        }
    };
    for (const test::KeyedPress& press : presses) {
        for (; tick < press.down; tick += 1.0 / 30) {
            take(decoder.tick(tick));
        }
        take(decoder.press(press.down));
        take(decoder.release(press.up));
    }
    for (const double end = presses.back().up + 5; tick < end; tick += 1.0 / 30) {
        take(decoder.tick(tick));
    }
    if (read.back().isEmpty()) {
        read.pop_back();
    }
    return read;
}

} // namespace

TEST(StraightKeyDecoder, ASuddenChangeOfSpeedCostsAtMostTheFirstWordAtTheNewSpeed) {
    // The estimates move 0.3 of the way per press and 0.2 per gap. A hand that suddenly keys
    // twice as fast has its first dahs judged against the slow dit and its letter gaps fall under
    // the slow letter gap, so letters of that word run together ("PARIS" at 25 wpm after a word
    // at 12 reads "?S"); one twice as slow has its dits taken for dahs and its element gaps for
    // letter gaps at first. A smaller change is followed at once, and every change by the next
    // word.
    struct Case {
        double from;
        double to;
        bool followedAtOnce;
    };
    const std::vector<Case> cases{
        {12, 25, false}, {10, 25, false}, {25, 12, false},
        {18, 25, true},  {25, 18, true},  {15, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " wpm");
        const std::vector<QString> read =
            readWords({{u"PARIS"_qs, c.from}, {u"PARIS"_qs, c.to}, {u"PARIS"_qs, c.to}});
        ASSERT_EQ(read.size(), 3u) << testing::PrintToString(read);
        EXPECT_EQ(read[0], u"PARIS"_qs);
        if (c.followedAtOnce) {
            EXPECT_EQ(read[1], u"PARIS"_qs);
        }
        EXPECT_EQ(read[2], u"PARIS"_qs);
    }
}
