/*
 * Feeds stamped inputs to the instrument model and checks the outputs each returns, along with the
 * paper tape, session tape and decoder unit the model keeps. Hand and paddle presses sound, emboss
 * and reach the decoder, whose letter closes on a later tick or by endLetter; machine marks reach
 * the paper the same way but take their letters from print inputs; a calibration run diverts a
 * hand's presses from the decoder. Helpers such as keyMarks send inputs in time order with ticks
 * between, since pauses are noticed on ticks. Paper moves at 4.6 cm/s, so 0.1 s makes 0.46 cm.
 */
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/TextEvent.h"
#include "Support/CorePrinters.h"
#include "Support/InstrumentPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace kestrune;

namespace {

using Outputs = std::vector<InstrumentOutput>;
using O = InstrumentOutput;
using Kind = InstrumentOutput::Kind;
using Sender = InstrumentModel::Sender;

constexpr MorseSymbol dit = MorseSymbol::dit;
constexpr MorseSymbol dah = MorseSymbol::dah;
constexpr double rate = TapeLog::speed;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Feed positions are sums of products of times and the paper speed: compare them, and every
// other number, to well below anything the paper or the ear could tell apart.
bool near(double a, double b) {
    // A NaN on either side makes the comparison false, so a value that is not a number can never
    // pass as expected.
    return std::abs(a - b) <= 1e-9;
}

bool sameLetter(const TimedLetter& a, const TimedLetter& b) {
    // The press counts are compared here, before the loop below indexes both lists by the same i.
    if (a.code != b.code || a.glyph != b.glyph || a.heldByPatience != b.heldByPatience ||
        !near(a.unit, b.unit) || a.presses.size() != b.presses.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.presses.size(); ++i) {
        if (!near(a.presses[i].start, b.presses[i].start) ||
            !near(a.presses[i].duration, b.presses[i].duration)) {
            return false;
        }
    }
    return true;
}

bool sameOutput(const O& a, const O& b) {
    // Fields that a kind does not use are compared as well, so a stray value in one of them makes
    // the test fail.
    return a.kind == b.kind && a.on == b.on && near(a.at, b.at) && a.down == b.down &&
           near(a.cm, b.cm) && a.text == b.text && near(a.atCm, b.atCm) && near(a.rate, b.rate) &&
           a.code == b.code && sameLetter(a.letter, b.letter) && near(a.unit, b.unit);
}

// The whole list, in order; both lists are printed when they differ.
testing::AssertionResult sameOutputs(const Outputs& actual, const Outputs& expected) {
    bool same = actual.size() == expected.size();
    // Lists of different length fail before any element is read, so the index stays inside both.
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = sameOutput(actual[i], expected[i]);
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "\n  actual:   " << testing::PrintToString(actual)
                                       << "\n  expected: " << testing::PrintToString(expected);
}

std::vector<Kind> kinds(const Outputs& outputs) {
    std::vector<Kind> result;
    for (const O& output : outputs) {
        result.push_back(output.kind);
    }
    return result;
}

void append(Outputs& to, const Outputs& more) {
    to.insert(to.end(), more.begin(), more.end());
}

InstrumentSettings straight(double wpm = 20) {
    return InstrumentSettings(MorseTiming(wpm), KeyingMode::makeStraight());
}

InstrumentSettings paddles(double wpm = 20, IambicMode mode = IambicMode::a) {
    return InstrumentSettings(MorseTiming(wpm), KeyingMode::makePaddles(mode));
}

Outputs keyDown(InstrumentModel& model, double at) {
    return model.handle(InstrumentInput::makeKeyDown(at));
}
Outputs keyUp(InstrumentModel& model, double at) {
    return model.handle(InstrumentInput::makeKeyUp(at));
}
Outputs tick(InstrumentModel& model, double at) {
    return model.handle(InstrumentInput::makeTick(at));
}

// Ticks at 30 Hz from just after `from` up to and including `to`, as the controller does.
Outputs ticksBetween(InstrumentModel& model, double from, double to) {
    Outputs outputs;
    // The first tick is the next multiple of 1/30 s strictly after from: from 0 it is 1/30, from
    // 0.1 it is 4/30. A tick therefore never repeats the moment of the key edge just sent.
    for (double t = std::floor(from * 30 + 1) / 30; t <= to; t += 1.0 / 30) {
        append(outputs, tick(model, t));
    }
    return outputs;
}

// Presses and releases the key over `marks`, ticking in between and for `tail` seconds after.
Outputs keyMarks(InstrumentModel& model, const std::vector<TimedMark>& marks, double tail) {
    Outputs outputs;
    // Starting at the first press means no ticks are sent before it. Separate calls therefore
    // leave the time between them without ticks, and the next press is the first input to show the
    // model that time has passed.
    double last = marks.empty() ? 0 : marks.front().start;
    for (const TimedMark& mark : marks) {
        append(outputs, ticksBetween(model, last, mark.start));
        append(outputs, keyDown(model, mark.start));
        append(outputs, ticksBetween(model, mark.start, mark.end()));
        append(outputs, keyUp(model, mark.end()));
        last = mark.end();
    }
    // With a tail of 0 no tick follows the last release, so the letter is left open for the test
    // to act on.
    append(outputs, ticksBetween(model, last, last + tail));
    return outputs;
}

std::vector<QString> texts(const Outputs& outputs, Kind kind) {
    std::vector<QString> result;
    for (const O& output : outputs) {
        // Glyph and timed letter are the two kinds that carry a letter. Asking for another kind
        // gives an empty list. A timed letter without a glyph is written as "?", the same text the
        // paper shows, so both lists can be compared with one expectation.
        if (output.kind == kind && kind == Kind::glyph) {
            result.push_back(output.text);
        } else if (output.kind == kind && kind == Kind::timedLetter) {
            result.push_back(output.letter.glyph ? output.letter.glyph->characterText() : "?");
        }
    }
    return result;
}

std::vector<QString> paperTexts(const TapeLog& tape) {
    std::vector<QString> result;
    for (const TapeGlyph& glyph : tape.glyphs()) {
        result.push_back(glyph.text);
    }
    return result;
}

std::vector<QString> sessionTexts(const SessionTape& session) {
    std::vector<QString> result;
    for (const SessionTape::Letter& letter : session.letters) {
        result.push_back(letter.text);
    }
    return result;
}

const std::vector<QString> sos{"S", "O", "S"};

} // namespace

// --- Construction --------------------------------------------------------------------------

struct SeedCase {
    const char* name;
    InstrumentSettings settings;
    // When empty, the model picks the sender from the keying: a hand for a straight key, the keyer
    // for paddles.
    std::optional<Sender> sender;
    // The dit length measured for this hand in seconds, if there is one. It is kept as given even
    // where the decoder starts from another value: 1.0 stays the hand unit while the decoder
    // starts at 0.3.
    std::optional<double> handUnit;
    Sender expectedSender;
    double expectedUnit;
};

class InstrumentModelSeed : public testing::TestWithParam<SeedCase> {};

TEST_P(InstrumentModelSeed, SeedsTheDecoderFromTheSender) {
    const SeedCase& c = GetParam();
    // A keyer's seed follows from its speed, 1.2 / 20 = 0.06 s, and neither the wider Farnsworth
    // spacing nor a hand unit changes it. A hand without a unit starts at 0.15; with 0.1 measured
    // it starts at 0.08.
    const InstrumentModel model(c.settings, c.sender, c.handUnit);
    EXPECT_EQ(model.sender(), c.expectedSender);
    EXPECT_NEAR(model.decoderUnit(), c.expectedUnit, 1e-12);
    EXPECT_EQ(model.handUnit(), c.handUnit);
    EXPECT_FALSE(model.letterPending());
    EXPECT_TRUE(model.session().isEmpty());
    EXPECT_TRUE(model.tape().marks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentModelSeed,
    testing::Values(
        SeedCase{"handWithoutUnit", straight(), std::nullopt, std::nullopt, Sender::hand, 0.15},
        SeedCase{"keyerAt20", straight(20), Sender::keyer, std::nullopt, Sender::keyer, 0.06},
        SeedCase{"paddlesMeanKeyer", paddles(12), std::nullopt, std::nullopt, Sender::keyer, 0.1},
        SeedCase{"farnsworthPlaysNoPart",
                 InstrumentSettings(MorseTiming(20, 5), KeyingMode::makeStraight()), Sender::keyer,
                 std::nullopt, Sender::keyer, 0.06},
        SeedCase{"calibratedHand", straight(), Sender::hand, 0.1, Sender::hand, 0.08},
        SeedCase{"slowHandClamped", straight(), std::nullopt, 1.0, Sender::hand, 0.3},
        SeedCase{"keyerIgnoresHandUnit", straight(30), Sender::keyer, 0.2, Sender::keyer, 0.04}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hand keying ---------------------------------------------------------------------------

TEST(InstrumentModel, OneDitFromPressToMotorStopAndWordGap) {
    // One press followed through every stage, with the whole output list checked at each step
    // because the order of outputs is part of the contract. At the release the paper has moved 0.1
    // x 4.6 = 0.46 cm.
    InstrumentModel model(straight());
    EXPECT_TRUE(sameOutputs(keyDown(model, 0),
                            {O::makeTone(true, 0), O::makeLever(true), O::makeMarkStart(0),
                             O::makeMotor(true), O::makeFeed(0, rate)}));
    EXPECT_TRUE(model.letterPending());
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.1),
                            {O::makeTone(false, 0.1), O::makeLever(false), O::makeMarkEnd(0.46),
                             O::makeFeed(0.46, rate), O::makeCurrent({dit})}));
    EXPECT_TRUE(sameOutputs(tick(model, 0.2), {O::makeFeed(0.92, rate)}));

    // The glyph sits at 0.23, the middle of the mark from 0 to 0.46, although the paper has run on
    // to 1.84 by the time the letter closes. The unit of 0.135 lies between the seed of 0.15 and
    // the 0.1 held: the press has already drawn the estimate down.
    const TimedLetter e{{dit}, MorseGlyph::character("E"), {{0, 0.1}}, 0.135, false};
    EXPECT_TRUE(sameOutputs(tick(model, 0.4), {O::makeGlyph("E", 0.23), O::makeTimedLetter(e),
                                               O::makeCurrent({}), O::makeFeed(1.84, rate)}));
    EXPECT_FALSE(model.letterPending());

    // The run-on ends 0.9972826 s after the release, 4.5875 cm further on.
    EXPECT_TRUE(sameOutputs(tick(model, 1.2), {O::makeMotor(false), O::makeFeed(5.0475, 0)}));
    // No letter gap estimate yet: the word gap is 1.5 s of silence.
    EXPECT_TRUE(sameOutputs(tick(model, 1.5), {O::makeFeed(5.0475, 0)}));
    // The release was at 0.1, so 1.5 s of silence end at 1.6: the tick at 1.5 reports no gap, the
    // one at 1.7 does, and the one at 1.8 must not report it again.
    EXPECT_TRUE(sameOutputs(tick(model, 1.7), {O::makeWordGap(), O::makeFeed(5.0475, 0)}));
    EXPECT_TRUE(sameOutputs(tick(model, 1.8), {O::makeFeed(5.0475, 0)}));

    EXPECT_EQ(model.session().marks, (std::vector<SessionTape::Mark>{{0, 0.1, false}}));
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 0, 1, false}}));
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"E"});
    ASSERT_EQ(model.tape().marks().size(), 1u);
    // Dereferenced because a mark's end is optional: it has none while the key is still down.
    EXPECT_NEAR(*model.tape().marks()[0].end, 0.46, 1e-9);
}

TEST(InstrumentModel, ABounceEmbossesButStaysOutOfThePrintedSpan) {
    InstrumentModel model(straight());
    keyDown(model, 0);
    // The tone, the lever and the paper follow the contact as it is, 0.005 x 4.6 = 0.023 cm. Only
    // the decoder leaves so short a press out, which is why no current code is reported.
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.005), {O::makeTone(false, 0.005), O::makeLever(false),
                                                  O::makeMarkEnd(0.023), O::makeFeed(0.023, rate)}))
        << "no element, so no current code";
    keyDown(model, 0.2);
    keyUp(model, 0.3);
    const Outputs closing = tick(model, 0.6);
    ASSERT_FALSE(closing.empty());
    // The dit's mark runs from 0.92 to 1.38 cm; the bounce at 0...0.023 is not under the glyph.
    EXPECT_TRUE(sameOutputs({closing.front()}, {O::makeGlyph("E", 1.15)}));
    EXPECT_EQ(model.tape().marks().size(), 2u);
    ASSERT_EQ(model.session().marks.size(), 2u);
    // The first number is the index of the letter's first mark and the second the count of marks,
    // so {0, 2} takes in the bounce as well as the dit. The printed position leaves the bounce
    // out.
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 0, 2, false}}))
        << "the letter on the session tape begins at the bounce";
}

TEST(InstrumentModel, EightEvenDitsEraseAndPrintNothing) {
    InstrumentModel model(straight());
    std::vector<TimedMark> dits;
    for (int i = 0; i < 8; ++i) {
        dits.push_back({0.2 * i, 0.1});
    }
    const Outputs outputs = keyMarks(model, dits, 2.0);
    // The order matters here: the erase comes first and stands where the glyph output would be,
    // with the timed letter still reported after it so that listeners learn which code was sent.
    const auto erase = std::ranges::find(outputs, Kind::erase, &O::kind);
    ASSERT_NE(erase, outputs.end());
    const Outputs tail(erase, std::min(erase + 4, outputs.end()));
    EXPECT_EQ(kinds(tail),
              (std::vector<Kind>{Kind::erase, Kind::timedLetter, Kind::current, Kind::feed}));
    EXPECT_EQ(tail[1].letter.glyph, MorseGlyph::prosign(Prosign::error));
    EXPECT_EQ(tail[1].letter.code, MorseCode(8, dit));
    EXPECT_TRUE(texts(outputs, Kind::glyph).empty());
    EXPECT_TRUE(model.tape().glyphs().empty());
    // Erasing removes no marks, from the paper or from the session. Eight stay on each, which is
    // why the next letter below begins at index 8.
    EXPECT_EQ(model.tape().marks().size(), 8u);
    EXPECT_EQ(model.session().marks.size(), 8u);
    EXPECT_TRUE(model.session().letters.empty());
    // The next letter does not inherit the erased marks.
    keyMarks(model, {{4.0, 0.1}}, 1.0);
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 8, 1, false}}));
}

TEST(InstrumentModel, ClosesUnknownCodesAsAQuestionMark) {
    // A keyer sender seeds the decoder with 0.06 s, the unit these marks are laid out in, so the
    // gaps of one unit keep all four elements in one letter.
    InstrumentModel model(straight(), Sender::keyer);
    // dit dit dah dah: no character has this code.
    const Outputs outputs =
        keyMarks(model, {{0, 0.06}, {0.12, 0.06}, {0.24, 0.18}, {0.48, 0.18}}, 1.0);
    EXPECT_EQ(texts(outputs, Kind::glyph), std::vector<QString>{"?"});
    EXPECT_EQ(sessionTexts(model.session()), std::vector<QString>{"?"});
    const auto letter = std::ranges::find(outputs, Kind::timedLetter, &O::kind);
    ASSERT_NE(letter, outputs.end());
    EXPECT_EQ(letter->letter.code, (MorseCode{dit, dit, dah, dah}));
    // The missing glyph, not the printed "?", is what tells an unknown code apart from a question
    // mark that was really sent.
    EXPECT_FALSE(letter->letter.glyph);
}

// Inputs that do not fit the state change nothing and report nothing.
struct MisfitCase {
    const char* name;
    InstrumentSettings settings;
    // Played first to bring the model into the state under test; what these inputs return is not
    // checked.
    std::vector<InstrumentInput> before;
    InstrumentInput input;
};

class InstrumentModelMisfit : public testing::TestWithParam<MisfitCase> {};

TEST_P(InstrumentModelMisfit, ReturnsNothing) {
    const MisfitCase& c = GetParam();
    InstrumentModel model(c.settings);
    for (const InstrumentInput& input : c.before) {
        model.handle(input);
    }
    // Taken after the preparation, since some cases emboss a mark there. An ignored input must not
    // add another, even where its output list is empty.
    const std::size_t marks = model.tape().marks().size();
    EXPECT_TRUE(sameOutputs(model.handle(c.input), {}));
    EXPECT_EQ(model.tape().marks().size(), marks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentModelMisfit,
    testing::Values(
        MisfitCase{"secondKeyDown",
                   straight(),
                   {InstrumentInput::makeKeyDown(0)},
                   InstrumentInput::makeKeyDown(0.05)},
        MisfitCase{"keyUpWithKeyUp", straight(), {}, InstrumentInput::makeKeyUp(0.05)},
        MisfitCase{"keyUpTwice",
                   straight(),
                   {InstrumentInput::makeKeyDown(0), InstrumentInput::makeKeyUp(0.1)},
                   InstrumentInput::makeKeyUp(0.2)},
        MisfitCase{
            "paddlesUnderStraight", straight(), {}, InstrumentInput::makePaddles(true, false, 0)},
        MisfitCase{"keyDownUnderPaddles", paddles(), {}, InstrumentInput::makeKeyDown(0)},
        MisfitCase{"keyUpUnderPaddles",
                   paddles(),
                   {InstrumentInput::makePaddles(true, false, 0)},
                   InstrumentInput::makeKeyUp(0.01)},
        MisfitCase{"timeNotANumber", straight(), {}, InstrumentInput::makeKeyDown(notANumber)},
        MisfitCase{"timeInfinite",
                   straight(),
                   {InstrumentInput::makeKeyDown(0)},
                   InstrumentInput::makeTick(std::numeric_limits<double>::infinity())}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstrumentModel, ATimeThatIsNotANumberLeavesTheSessionTapeClean) {
    InstrumentModel model(straight());
    model.handle(InstrumentInput::makeKeyDown(notANumber));
    keyMarks(model, {{1.0, 0.1}}, 1.0);
    ASSERT_EQ(model.session().marks.size(), 1u);
    // Session times count from the first press that is accepted, so the press at 1.0 is stored as
    // 0. Had the NaN been taken as the origin, every later start would have become NaN too.
    EXPECT_EQ(model.session().marks[0].start, 0) << "the session starts at the first usable press";
    EXPECT_NEAR(model.session().marks[0].duration, 0.1, 1e-12);
    EXPECT_EQ(sessionTexts(model.session()), std::vector<QString>{"E"});
}

// --- Paddles -------------------------------------------------------------------------------

TEST(InstrumentModel, PaddlesKeyThroughTheModelsKeyer) {
    InstrumentModel model(paddles(20));
    // The feed appears twice because a paddle input also advances the model like a tick: the
    // keyer's edge ends with one feed and the tick adds its own. A straight key press reports it
    // once.
    EXPECT_TRUE(sameOutputs(model.handle(InstrumentInput::makePaddles(true, false, 0)),
                            {O::makeTone(true, 0), O::makeLever(true), O::makeMarkStart(0),
                             O::makeMotor(true), O::makeFeed(0, rate), O::makeFeed(0, rate)}))
        << "the key down, then the tick tail";
    EXPECT_TRUE(sameOutputs(tick(model, 0.06), {O::makeTone(false, 0.06), O::makeLever(false),
                                                O::makeMarkEnd(0.276), O::makeFeed(0.276, rate),
                                                O::makeCurrent({dit}), O::makeFeed(0.276, rate)}));
    // Let go during the space: no further element, and the letter closes as E.
    model.handle(InstrumentInput::makePaddles(false, false, 0.1));
    const Outputs later = ticksBetween(model, 0.1, 1.0);
    EXPECT_EQ(texts(later, Kind::glyph), std::vector<QString>{"E"});
    EXPECT_EQ(model.tape().marks().size(), 1u);
}

// --- Settings ------------------------------------------------------------------------------

TEST(InstrumentModel, ApplyingEqualSettingsKeepsEverything) {
    InstrumentModel model(paddles(20), Sender::keyer);
    model.handle(InstrumentInput::makePaddles(true, false, 0));
    // Settings may be applied again without any change. That must not reset the keyer or the
    // decoder, since the dit begun at 0 would then lose its end at 0.06 and the tone would stay
    // on.
    EXPECT_TRUE(sameOutputs(model.apply(paddles(20), Sender::keyer), {}));
    EXPECT_TRUE(sameOutputs(model.apply(paddles(20)), {})) << "the keying gives the same sender";
    EXPECT_TRUE(model.letterPending());
    // The keyer's element still ends on time.
    EXPECT_EQ(kinds(tick(model, 0.06)).front(), Kind::tone);
}

struct SpeedChangeCase {
    const char* name;
    Sender sender;
    double newUnit; // the decoder's dit once the letter has closed; 0 for untouched
};

class InstrumentModelSpeedChange : public testing::TestWithParam<SpeedChangeCase> {};

TEST_P(InstrumentModelSpeedChange, ReseedsOnlyAKeyerAndOnlyAfterTheOpenLetter) {
    const SpeedChangeCase& c = GetParam();
    // The sender is given explicitly, so the same straight keying runs once as a keyer and once as
    // a hand.
    InstrumentModel model(straight(20), c.sender);
    keyDown(model, 0);
    keyUp(model, 0.06);
    const double during = model.decoderUnit();
    // The letter is still open, so nothing may be reported and the decoder must go on with the old
    // unit. Reseeding now would judge the rest of the letter by another speed than its first dit.
    EXPECT_TRUE(sameOutputs(model.apply(straight(10), c.sender), {}));
    EXPECT_EQ(model.decoderUnit(), during) << "the open letter keeps its estimates";
    const Outputs closing = ticksBetween(model, 0.06, 1.0);
    EXPECT_EQ(texts(closing, Kind::glyph), std::vector<QString>{"E"});
    // Once the E has closed, a keyer takes the new speed, 1.2 / 10 = 0.12 s. A hand keeps what the
    // decoder has learnt, because the speed setting says nothing about how a person keys.
    EXPECT_NEAR(model.decoderUnit(), c.newUnit == 0 ? during : c.newUnit, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstrumentModelSpeedChange,
                         testing::Values(SpeedChangeCase{"keyer", Sender::keyer, 0.12},
                                         SpeedChangeCase{"hand", Sender::hand, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstrumentModel, ASpeedChangeWithNoLetterOpenReseedsAtOnce) {
    InstrumentModel model(straight(20), Sender::keyer);
    model.apply(straight(12), Sender::keyer);
    EXPECT_NEAR(model.decoderUnit(), 0.1, 1e-12);
    model.apply(straight(12), Sender::hand);
    // Straight keying at 12 is unchanged here and only the sender differs, which is enough to
    // reseed: from the keyer's 1.2 / 12 = 0.1 to the 0.15 of a hand without a measured unit.
    EXPECT_NEAR(model.decoderUnit(), 0.15, 1e-12) << "a hand is seeded from its own unit";
    EXPECT_EQ(model.sender(), Sender::hand);
}

TEST(InstrumentModel, ChangingToPaddlesReleasesAHeldKeyAtTheLatestTime) {
    InstrumentModel model(straight());
    keyDown(model, 0);
    // Applying settings carries no time, so the release has to use the latest one the model has
    // seen. This tick makes that 0.1, and the mark ends at 0.46 cm.
    tick(model, 0.1);
    // A straight key's up is ignored under paddles, so a key held across the change would
    // otherwise sound for ever. The release goes through the usual outputs and counts as a dit.
    EXPECT_TRUE(sameOutputs(model.apply(paddles()),
                            {O::makeTone(false, 0.1), O::makeLever(false), O::makeMarkEnd(0.46),
                             O::makeFeed(0.46, rate), O::makeCurrent({dit})}));
    EXPECT_EQ(model.sender(), Sender::keyer);
    EXPECT_EQ(model.settings().keying, KeyingMode::makePaddles(IambicMode::a));
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.2), {})) << "the key is up already";
}

TEST(InstrumentModel, ASpeedChangeUnderStraightKeyingLeavesAHeldKeyDown) {
    InstrumentModel model(straight());
    keyDown(model, 0);
    tick(model, 0.1);
    // The keying stays straight, so the up of the held key will still arrive and no release has to
    // be made up.
    EXPECT_TRUE(sameOutputs(model.apply(straight(25)), {}));
    EXPECT_EQ(kinds(keyUp(model, 0.15)).front(), Kind::tone);
}

// --- Maintenance ---------------------------------------------------------------------------

TEST(InstrumentModel, EndLetterReportsAtOnceButNotWithTheKeyDown) {
    InstrumentModel model(straight());
    keyDown(model, 0);
    // With the key down the last element has no length yet, so the letter cannot be closed. The
    // call reports nothing and leaves the letter open for the later one.
    EXPECT_TRUE(sameOutputs(model.endLetter(0.05), {}));
    keyUp(model, 0.1);
    const TimedLetter e{{dit}, MorseGlyph::character("E"), {{0, 0.1}}, 0.135, false};
    // Closes the letter 0.01 s after the release without waiting for the pause, with the same
    // glyph and unit that the pause would have given. No feed is reported, since this is no tick.
    EXPECT_TRUE(sameOutputs(model.endLetter(0.11),
                            {O::makeGlyph("E", 0.23), O::makeTimedLetter(e), O::makeCurrent({})}));
    EXPECT_TRUE(sameOutputs(model.endLetter(0.12), {}));
}

TEST(InstrumentModel, ForgetLetterDropsTheOpenLetter) {
    InstrumentModel model(straight());
    // The tail of 0 sends no tick after the release, so the E is still open when it is forgotten.
    keyMarks(model, {{0, 0.1}}, 0);
    EXPECT_TRUE(sameOutputs(model.forgetLetter(), {O::makeCurrent({})}));
    EXPECT_FALSE(model.letterPending());
    const Outputs later = ticksBetween(model, 0.1, 3.0);
    EXPECT_TRUE(texts(later, Kind::glyph).empty());
    // A word gap follows a letter. With the only letter forgotten, the long silence up to 3.1 s
    // must not report one.
    EXPECT_EQ(std::ranges::count(later, Kind::wordGap, &O::kind), 0);
    EXPECT_TRUE(model.session().letters.empty());
    // The next letter starts afresh, without the forgotten mark.
    keyMarks(model, {{4.0, 0.1}}, 1.0);
    // Index 1, not 0: the forgotten press stays on the session tape as a mark without a letter,
    // and the new letter starts after it.
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 1, 1, false}}));
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"E"});
    EXPECT_TRUE(sameOutputs(model.forgetLetter(), {})) << "nothing open, nothing to report";
}

TEST(InstrumentModel, ClearTapeReleasesTheKeyFirstAndKeepsTheFeed) {
    InstrumentModel model(straight());
    keyMarks(model, {{0, 0.1}}, 1.0);
    // The motor stopped at 5.0475 cm, so this press starts there and not at 2.0 x 4.6. By 2.1 it
    // has added 0.46 cm, which gives the 5.5075 below.
    keyDown(model, 2.0);
    tick(model, 2.1);
    // The release comes first so that tone and lever are not left on by a key whose mark is about
    // to vanish. It still reports the dit as the current code, and the clearing then empties that
    // code, hence two current outputs in a row.
    EXPECT_TRUE(sameOutputs(model.clearTape(), {O::makeTone(false, 2.1), O::makeLever(false),
                                                O::makeMarkEnd(5.5075), O::makeFeed(5.5075, rate),
                                                O::makeCurrent({dit}), O::makeCurrent({})}));
    EXPECT_TRUE(model.session().isEmpty());
    EXPECT_TRUE(model.session().letters.empty());
    EXPECT_TRUE(model.tape().marks().empty());
    EXPECT_TRUE(model.tape().glyphs().empty());
    // The feed position goes on counting although the marks are gone, so positions reported after
    // the clearing stay on the same scale as those before it.
    EXPECT_NEAR(model.tape().feed(), 5.5075, 1e-9);
    EXPECT_FALSE(model.letterPending());
    EXPECT_TRUE(texts(ticksBetween(model, 2.1, 4.0), Kind::glyph).empty());
}

TEST(InstrumentModel, RestartSessionKeepsThePaper) {
    InstrumentModel model(straight());
    keyMarks(model, {{0, 0.1}}, 1.0);
    model.restartSession();
    // The two records are separate: the session starts empty while the paper keeps the mark and
    // the glyph already on it.
    EXPECT_TRUE(model.session().isEmpty());
    EXPECT_EQ(model.tape().marks().size(), 1u);
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"E"});
}

TEST(InstrumentModel, FeedClearRunsTheMotorOnUntilThePaperHasMoved) {
    InstrumentModel model(straight());
    keyMarks(model, {{0, 0.1}}, 2.0);
    ASSERT_FALSE(model.tape().motorRunning());
    // 10 cm past the release at 0.46 cm: 5.0475 cm are fed already, 4.9525 cm to go.
    EXPECT_TRUE(
        sameOutputs(model.feedClear(10, 3.0), {O::makeMotor(true), O::makeFeed(5.0475, rate)}));
    EXPECT_TRUE(sameOutputs(tick(model, 4.0), {O::makeFeed(5.0475 + rate, rate)}));
    // The end is 0.46 + 10 = 10.46 cm. From 5.0475 that is reached about 1.18 s after the call, so
    // the tick at 4.0 still finds the motor running and the one at 5.0 finds it stopped exactly
    // there.
    EXPECT_TRUE(sameOutputs(tick(model, 5.0), {O::makeMotor(false), O::makeFeed(10.46, 0)}));
}

TEST(InstrumentModel, AnExpectationLetsTheLetterWait) {
    InstrumentModel model(straight());
    const Expectation k{{dah, dit, dah}, 2.0};
    model.expect(k);
    EXPECT_EQ(model.expected(), k);
    // dah dit, then a pause that would normally close "N".
    const Outputs outputs = keyMarks(model, {{0, 0.45}, {0.6, 0.15}}, 1.0);
    EXPECT_TRUE(texts(outputs, Kind::glyph).empty());
    EXPECT_TRUE(model.letterPending());
    const Outputs rest = keyMarks(model, {{1.9, 0.45}}, 1.5);
    // The K must come from all three presses, the first two having been kept open over a pause of
    // 1.15 s.
    EXPECT_EQ(texts(rest, Kind::glyph), std::vector<QString>{"K"});
    model.expect(std::nullopt);
    EXPECT_FALSE(model.expected());
}

// --- Whole letters ---------------------------------------------------------------------------

struct KeyedCase {
    const char* name;
    std::optional<Sender> sender;
    double wpm; // the keying's speed; the timeline is laid out at it
};

class InstrumentModelKeyed : public testing::TestWithParam<KeyedCase> {};

TEST_P(InstrumentModelKeyed, KeyedSosReadsBackAsSos) {
    const KeyedCase& c = GetParam();
    InstrumentModel model(straight(c.wpm), c.sender);
    // The marks come from the encoder at the model's own speed, so this is a round trip from text
    // to marks and back. The hand case runs at 10, where a dit of 0.12 s is near the 0.15 a hand's
    // decoder starts from.
    const MorseTimeline timeline = Encoder::timeline(u"SOS", MorseTiming(c.wpm));
    const Outputs outputs = keyMarks(model, timeline.marks, 3.0);
    EXPECT_EQ(texts(outputs, Kind::glyph), sos);
    EXPECT_EQ(texts(outputs, Kind::timedLetter), sos);
    EXPECT_EQ(paperTexts(model.tape()), sos);
    EXPECT_EQ(sessionTexts(model.session()), sos);
    EXPECT_EQ(model.session().letters,
              (std::vector<SessionTape::Letter>{{"S", 0, 3}, {"O", 3, 3}, {"S", 6, 3}}));
    // The tail of 3 s is long enough for the last letter, the word gap and the motor stop. One gap
    // shows that the pauses between the letters were not taken for pauses between words.
    EXPECT_EQ(std::ranges::count(outputs, Kind::wordGap, &O::kind), 1);
    EXPECT_EQ(outputs.back().kind, Kind::feed);
    EXPECT_EQ(outputs.back().rate, 0) << "the motor has stopped";
    // Three glyphs, each centred under its own marks.
    const std::vector<TapeMark>& marks = model.tape().marks();
    ASSERT_EQ(marks.size(), 9u);
    for (std::size_t i = 0; i < 3; ++i) {
        // S, O and S have three marks each, so letter i covers marks 3i to 3i + 2, and its glyph
        // belongs halfway between the start of the first and the end of the last.
        EXPECT_NEAR(model.tape().glyphs()[i].at, (marks[3 * i].start + *marks[3 * i + 2].end) / 2,
                    1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstrumentModelKeyed,
                         testing::Values(KeyedCase{"handAt10", std::nullopt, 10},
                                         KeyedCase{"keyerAt20", Sender::keyer, 20},
                                         KeyedCase{"keyerAt30", Sender::keyer, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Marks keyed to plan in units of `unit` from t = 1: positive a press, negative a silence.
std::vector<TimedMark> plannedMarks(const std::vector<double>& plan, double unit) {
    std::vector<TimedMark> marks;
    double t = 1.0;
    for (const double units : plan) {
        // A silence adds no mark but still moves the time on, by the size of its negative number.
        // With a unit of 0.1, {1, -3, 3} gives a press at 1.0 for 0.1 s and another at 1.4 for 0.3
        // s.
        if (units > 0) {
            marks.push_back({t, units * unit});
        }
        t += std::abs(units) * unit;
    }
    return marks;
}

} // namespace

TEST(InstrumentModel, EachLetterOfAFirstWordSplitOnClosingCarriesItsOwnCode) {
    // A first word with no calibration: from the learner's seed (a dit of 0.15 s) the letters of
    // a hand at 18 wpm run together, and the first close splits them again by what the presses
    // have taught. Each letter heard (graders, the keying log, the transcript) must be its own,
    // not the last part's: "TEST" once read "SSST" there.
    struct Case {
        const char* text;
        std::vector<TimedMark> marks;
    };
    // About 0.067 s at 18 words per minute, so the pause between letters is 0.2 s. Against the
    // starting dit of 0.15 s that looks like a pause inside a letter, which is why the letters run
    // together at first.
    const double unit = 1.2 / 18;
    // T held 218 ms and E 81 ms, as a launch under Xvfb keyed them; S and T as planned.
    std::vector<TimedMark> test{{1.0, 0.218}, {1.418, 0.081}};
    for (const TimedMark& mark : plannedMarks({1, -1, 1, -1, 1, -3, 3}, unit)) {
        // The planned marks start at 1.0, so this moves the S to 1.699, which is 0.2 s or three
        // units after the E ends at 1.499.
        test.push_back({mark.start + 0.699, mark.duration});
    }
    const std::vector<Case> cases{
        {"TEST", test},
        {"TEST", plannedMarks({3, -3, 1, -3, 1, -1, 1, -1, 1, -3, 3}, unit)},
        {"MA", plannedMarks({3, -1, 3, -3, 1, -1, 3}, 1.2 / 28)},
        {"PARIS", Encoder::timeline(u"PARIS", MorseTiming(18)).marks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InstrumentModel model(straight(18));
        const Outputs outputs = keyMarks(model, c.marks, 3.0);
        std::vector<QString> letters;
        // Each case's text is its expected result as well: one character of it must come back as
        // one letter in all four records checked below.
        for (const QChar letter : QString::fromLatin1(c.text)) {
            letters.push_back(letter);
        }
        EXPECT_EQ(texts(outputs, Kind::glyph), letters);
        EXPECT_EQ(texts(outputs, Kind::timedLetter), letters);
        EXPECT_EQ(paperTexts(model.tape()), letters);
        EXPECT_EQ(sessionTexts(model.session()), letters);
        // The letters must cover the session marks without a hole or an overlap. For "TEST" the
        // ranges are {0, 1}, {1, 1}, {2, 3} and {5, 1}.
        qsizetype nextMark = 0;
        for (const SessionTape::Letter& letter : model.session().letters) {
            EXPECT_EQ(letter.first, nextMark) << letter.text.toStdString();
            EXPECT_EQ(letter.count, static_cast<qsizetype>(MorseTable::code(letter.text)->size()));
            nextMark = letter.first + letter.count;
        }
        // Every press belongs to exactly one letter, in order, and each code spells its letter.
        std::vector<TimedMark> presses;
        for (const O& output : outputs) {
            if (output.kind == Kind::timedLetter) {
                EXPECT_EQ(output.letter.code.size(), output.letter.presses.size());
                // Looks the reported code up again, so a letter carrying another part's code fails
                // even where its printed text is right.
                EXPECT_EQ(MorseTable::glyph(output.letter.code), output.letter.glyph);
                presses.insert(presses.end(), output.letter.presses.begin(),
                               output.letter.presses.end());
            }
        }
        ASSERT_EQ(presses.size(), c.marks.size());
        for (std::size_t i = 0; i < presses.size(); ++i) {
            EXPECT_TRUE(near(presses[i].start, c.marks[i].start)) << i;
        }
    }
}

// --- Playback --------------------------------------------------------------------------------

namespace {

Outputs machineDown(InstrumentModel& model, double at) {
    return model.handle(InstrumentInput::makeMachineDown(at));
}
Outputs machineUp(InstrumentModel& model, double at) {
    return model.handle(InstrumentInput::makeMachineUp(at));
}
// With shown set to false the letter is recorded on the session tape but held back from the paper
// until revealHeldGlyphs.
Outputs printText(InstrumentModel& model, const QString& text, double at, bool shown = true) {
    return model.handle(InstrumentInput::makePrintText(text, at, shown));
}

class InstrumentModelPlayback : public testing::TestWithParam<InstrumentSettings> {};

} // namespace

TEST_P(InstrumentModelPlayback, AMachineMarkSoundsEmbossesAndPrintsAsTheScriptSays) {
    // Run under straight keying and under paddles with the same expectations, since machine marks
    // must not depend on how the operator keys.
    InstrumentModel model(GetParam());
    // The first mark is at feed 0 although the clock says 1.0: the paper moves only while the
    // motor runs, and this mark starts it.
    EXPECT_TRUE(sameOutputs(machineDown(model, 1.0),
                            {O::makeTone(true, 1.0), O::makeLever(true), O::makeMarkStart(0),
                             O::makeMotor(true), O::makeFeed(0, rate)}));
    EXPECT_TRUE(
        sameOutputs(machineUp(model, 1.06), {O::makeTone(false, 1.06), O::makeLever(false),
                                             O::makeMarkEnd(0.276), O::makeFeed(0.276, rate)}));
    // The letter comes from the print input and is placed under the middle of the mark just
    // played, 0.276 / 2 = 0.138 cm.
    EXPECT_TRUE(sameOutputs(printText(model, "E", 1.061), {O::makeGlyph("E", 0.138)}));
    ASSERT_EQ(model.session().marks.size(), 1u);
    EXPECT_TRUE(model.session().marks[0].machine);
    EXPECT_NEAR(model.session().marks[0].duration, 0.06, 1e-12);
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 0, 1, false}}));
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"E"});
    EXPECT_FALSE(model.letterPending()) << "playback bypasses the decoder";
}

INSTANTIATE_TEST_SUITE_P(BothKeyings, InstrumentModelPlayback,
                         testing::Values(straight(), paddles()));

TEST(InstrumentModel, PrintTextWithoutMarksOrTextRecordsNothing) {
    InstrumentModel model(straight());
    machineDown(model, 0);
    machineUp(model, 0.06);
    // An empty text prints nothing but still uses up the mark waiting for a letter. That is why
    // the "A" right after it finds no mark to stand under.
    EXPECT_TRUE(sameOutputs(printText(model, "", 0.07), {}));
    EXPECT_TRUE(sameOutputs(printText(model, "A", 0.08), {})) << "no playback mark since";
    machineDown(model, 0.3);
    machineUp(model, 0.36);
    // The motor has run on since 0, so the second mark lies from 1.38 to 1.656 cm and its middle
    // is 1.518. The first mark is not counted into the span.
    EXPECT_TRUE(sameOutputs(printText(model, "E", 0.37), {O::makeGlyph("E", 1.518)}));
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"E", 1, 1, false}}))
        << "the first mark stays without a letter";
}

TEST(InstrumentModel, HeldGlyphsPrintWhenRevealed) {
    InstrumentModel model(straight());
    machineDown(model, 1.0);
    machineUp(model, 1.06);
    EXPECT_TRUE(sameOutputs(printText(model, "E", 1.061, false), {}));
    EXPECT_TRUE(model.tape().glyphs().empty());
    EXPECT_EQ(sessionTexts(model.session()), std::vector<QString>{"E"}) << "recorded when played";
    // The glyph goes to the place worked out when it was played, and a second call must not print
    // it again. Revealing touches the paper alone: the session already has its letter, and its
    // count stays at one.
    EXPECT_TRUE(sameOutputs(model.revealHeldGlyphs(), {O::makeGlyph("E", 0.138)}));
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"E"});
    EXPECT_TRUE(sameOutputs(model.revealHeldGlyphs(), {}));
    EXPECT_EQ(model.session().letters.size(), 1u);
}

TEST(InstrumentModel, HeldGlyphsWhosePaperIsGoneAreSkipped) {
    InstrumentModel model(straight());
    machineDown(model, 0);
    machineUp(model, 0.06);
    printText(model, "E", 0.061, false);
    machineDown(model, 1.0);
    machineUp(model, 14.0); // 60 cm of paper pass under one long mark
    printText(model, "T", 14.001, false);
    // By 14.0 s the paper stands at 14 x 4.6 = 64.4 cm. The E belongs at 0.138 cm, which the tape
    // no longer keeps, while the T belongs at 34.5 cm, the middle of its own long mark.
    const Outputs revealed = model.revealHeldGlyphs();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0].text, "T");
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"T"});
}

TEST(InstrumentModel, ForgottenHeldGlyphsAreNeverPrinted) {
    InstrumentModel model(straight());
    machineDown(model, 0);
    machineUp(model, 0.06);
    printText(model, "E", 0.061, false);
    model.forgetHeldGlyphs();
    // Forgetting drops the waiting glyphs and prints none of them, so the later reveal has nothing
    // to report.
    EXPECT_TRUE(sameOutputs(model.revealHeldGlyphs(), {}));
    EXPECT_TRUE(model.tape().glyphs().empty());
}

TEST(InstrumentModel, HandAndMachineMarksDoNotCloseEachOther) {
    InstrumentModel model(straight());
    machineDown(model, 0);
    // There is one key and one open mark. While the machine holds it, the hand's down and up are
    // both ignored, so the hand cannot cut the machine's mark short.
    EXPECT_TRUE(sameOutputs(keyDown(model, 0.01), {}));
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.02), {}));
    EXPECT_EQ(kinds(machineUp(model, 0.06)).front(), Kind::tone);

    keyDown(model, 0.5);
    EXPECT_TRUE(sameOutputs(machineDown(model, 0.55), {}));
    // The same the other way round: a machine up must not end a mark the hand began, nor may
    // stopping the playback, or the tone would stop under a finger still pressing.
    EXPECT_TRUE(sameOutputs(machineUp(model, 0.58), {}));
    EXPECT_TRUE(sameOutputs(model.stopMachine(0.59), {})) << "a hand mark is left alone";
    EXPECT_EQ(kinds(keyUp(model, 0.6)).front(), Kind::tone);
    EXPECT_EQ(model.tape().marks().size(), 2u);
}

TEST(InstrumentModel, WordGapsOfAPlayback) {
    InstrumentModel model(straight());
    // The gap is reported even though nothing has been played, but with no marks before it the
    // session must not record the next mark as a new word.
    EXPECT_TRUE(
        sameOutputs(model.handle(InstrumentInput::makePrintWordGap(0)), {O::makeWordGap()}));
    machineDown(model, 0.1);
    machineUp(model, 0.16);
    EXPECT_TRUE(model.session().wordStarts.empty()) << "an empty tape marks no word start";
    model.handle(InstrumentInput::makePrintWordGap(0.5));
    machineDown(model, 0.6);
    machineUp(model, 0.66);
    // Word starts are indexes into the session's marks: the second mark, at index 1, is the first
    // after the gap at 0.5.
    EXPECT_EQ(model.session().wordStarts, std::vector<qsizetype>{1});
}

TEST(InstrumentModel, StopMachineClosesThePlaybackAndForgetsItsUnletteredMarks) {
    InstrumentModel model(straight());
    machineDown(model, 0);
    machineUp(model, 0.06);
    machineDown(model, 0.12);
    // Ends the mark left open at 0.12 so that tone and lever do not stay on, at 0.2 x 4.6 = 0.92
    // cm.
    EXPECT_TRUE(
        sameOutputs(model.stopMachine(0.2), {O::makeTone(false, 0.2), O::makeLever(false),
                                             O::makeMarkEnd(0.92), O::makeFeed(0.92, rate)}));
    // Both marks lost their claim to a letter when the playback stopped, so a late text finds none
    // to stand under. The marks themselves remain in the session.
    EXPECT_TRUE(sameOutputs(printText(model, "I", 0.21), {}));
    EXPECT_TRUE(model.session().letters.empty());
    EXPECT_EQ(model.session().marks.size(), 2u);
    EXPECT_TRUE(sameOutputs(model.stopMachine(0.3), {}));
}

TEST(InstrumentModel, EncodedSosPlaysBackAsSos) {
    InstrumentModel model(straight());
    const MorseTimeline timeline = Encoder::timeline(u"SOS", MorseTiming(20));
    Outputs outputs;
    for (const TimedGlyph& glyph : timeline.glyphs) {
        for (const TimedMark& mark : timeline.marks) {
            // Picks the marks that lie within this glyph's time, so that they are played before
            // its text is printed. Printing first would leave the text without marks.
            if (mark.start >= glyph.start && mark.end() <= glyph.end) {
                append(outputs, machineDown(model, mark.start));
                append(outputs, machineUp(model, mark.end()));
            }
        }
        // An entry without a glyph has no character to print and gets an empty text.
        const QString text = glyph.glyph ? glyph.glyph->characterText() : QString();
        append(outputs, printText(model, text, glyph.end + SessionTape::printDelay));
    }
    EXPECT_EQ(texts(outputs, Kind::glyph), sos);
    EXPECT_EQ(paperTexts(model.tape()), sos);
    EXPECT_EQ(model.session().letters,
              (std::vector<SessionTape::Letter>{{"S", 0, 3}, {"O", 3, 3}, {"S", 6, 3}}));
    EXPECT_TRUE(std::ranges::all_of(model.session().marks, &SessionTape::Mark::machine));
    EXPECT_EQ(std::ranges::count(outputs, Kind::markStart, &O::kind), 9);
    // Timed letters come from the decoder or from a calibration, and playback uses neither.
    EXPECT_EQ(std::ranges::count(outputs, Kind::timedLetter, &O::kind), 0);
}

// --- Calibration -----------------------------------------------------------------------------

namespace {

const MorseCode kCode{dah, dit, dah};
// Dahs of 0.375 s, a dit of 0.125 s and pauses of 0.125 s: an exact 3 to 1 keying, so the measured
// unit can be stated without rounding as 0.125.
const TimedLetter calibratedK{
    kCode, MorseGlyph::character("K"), {{0, 0.375}, {0.5, 0.125}, {0.75, 0.375}}, 0.125, false};

} // namespace

TEST(InstrumentModelCalibration, AnEvenKMeasuresTheUnitAndPrintsTheLabel) {
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    EXPECT_TRUE(sameOutputs(keyDown(model, 0),
                            {O::makeTone(true, 0), O::makeLever(true), O::makeMarkStart(0),
                             O::makeMotor(true), O::makeFeed(0, rate)}));
    // The current code grows with each release as it does in decoding, but it is the calibration
    // run that counts the elements.
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.375),
                            {O::makeTone(false, 0.375), O::makeLever(false), O::makeMarkEnd(1.725),
                             O::makeFeed(1.725, rate), O::makeCurrent({dah})}));
    EXPECT_TRUE(sameOutputs(keyDown(model, 0.5), {O::makeTone(true, 0.5), O::makeLever(true),
                                                  O::makeMarkStart(2.3), O::makeFeed(2.3, rate)}));
    EXPECT_TRUE(sameOutputs(keyUp(model, 0.625),
                            {O::makeTone(false, 0.625), O::makeLever(false), O::makeMarkEnd(2.875),
                             O::makeFeed(2.875, rate), O::makeCurrent({dah, dit})}));
    keyDown(model, 0.75);
    const Outputs last = keyUp(model, 1.125);
    // The third release completes the code, so the letter is reported in the same batch without
    // waiting for a pause. The glyph is centred over all 1.125 s, 5.175 / 2 = 2.5875 cm, and the
    // empty current code at the end clears the display.
    EXPECT_TRUE(sameOutputs(last, {O::makeTone(false, 1.125), O::makeLever(false),
                                   O::makeMarkEnd(5.175), O::makeGlyph("K", 2.5875),
                                   O::makeTimedLetter(calibratedK), O::makeCalibrated(0.125),
                                   O::makeFeed(5.175, rate), O::makeCurrent({})}));
    EXPECT_EQ(model.handUnit(), 0.125);
    // The decoder takes the measured unit as it stands, unlike a model constructed with a hand
    // unit, where 0.1 becomes 0.08.
    EXPECT_EQ(model.decoderUnit(), 0.125);
    EXPECT_EQ(model.session().letters, (std::vector<SessionTape::Letter>{{"K", 0, 3, false}}));
    EXPECT_EQ(paperTexts(model.tape()), std::vector<QString>{"K"});
    EXPECT_FALSE(model.letterPending()) << "the decoder never saw the presses";
    EXPECT_TRUE(texts(ticksBetween(model, 1.125, 3.0), Kind::glyph).empty());
}

TEST(InstrumentModelCalibration, TheLastReleaseCarriesTheWholeCodeOfTheLetter) {
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    keyMarks(model, {{0, 0.375}, {0.5, 0.125}}, 0);
    keyDown(model, 0.75);
    const Outputs last = keyUp(model, 1.125);
    // The code shown last was one element short; whatever records the letter takes its code
    // from the letter in the same batch.
    const std::vector<TextEvent> events = TextEvent::from(last);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], TextEvent::makeLetter("K", MorseGlyph::character("K"), kCode));
}

struct RestartCase {
    const char* name;
    Outputs (*action)(InstrumentModel&);
    // For the case without an action this is 4.125, which is 3.5 s after the last release at
    // 0.625. The others resume at 1.0, where the pause alone would be too short to restart the
    // run.
    double resumeAt; // the first press after the restart
};

class InstrumentModelCalibrationRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(InstrumentModelCalibrationRestart, StartsTheCountAgain) {
    const RestartCase& c = GetParam();
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    keyMarks(model, {{0, 0.375}, {0.5, 0.125}}, 0);
    // The code shown empties, and the first press after the restart is the first element.
    Outputs shown = c.action(model);
    append(shown, keyDown(model, c.resumeAt));
    // Searched from the back, since the latest current output is what stays on display; earlier
    // ones in the batch may still show elements.
    const auto current = std::ranges::find(shown.rbegin(), shown.rend(), Kind::current, &O::kind);
    ASSERT_NE(current, shown.rend());
    EXPECT_EQ(current->code, MorseCode{});
    const Outputs up = keyUp(model, c.resumeAt + 0.375);
    EXPECT_EQ(up.back(), O::makeCurrent({dah}));
    // This is the third press since the run began. Had the first two still counted, it would have
    // completed the K here.
    EXPECT_EQ(std::ranges::count(up, Kind::calibrated, &O::kind), 0);
    const double t = c.resumeAt + 0.5;
    // Finishes the K with the same spacing as before, a dit 0.5 s and a dah 0.75 s after the
    // resumed press, so the unit comes out as 0.125 again.
    const Outputs rest = keyMarks(model, {{t, 0.125}, {t + 0.25, 0.375}}, 0);
    const auto calibrated = std::ranges::find(rest, Kind::calibrated, &O::kind);
    ASSERT_NE(calibrated, rest.end());
    EXPECT_NEAR(calibrated->unit, 0.125, 1e-12) << "only the presses after the restart count";
    EXPECT_EQ(sessionTexts(model.session()), std::vector<QString>{"K"});
    // The three presses after the restart make up the letter; the two abandoned ones are not part
    // of its range.
    EXPECT_EQ(model.session().letters.back().count, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentModelCalibrationRestart,
    testing::Values(RestartCase{"pauseOfThreeAndAHalfSeconds",
                                [](InstrumentModel&) { return Outputs{}; }, 4.125},
                    RestartCase{"senderChange",
                                [](InstrumentModel& model) {
                                    Outputs outputs = model.apply(straight(), Sender::keyer);
                                    append(outputs, model.apply(straight(), Sender::hand));
                                    return outputs;
                                },
                                1.0},
                    RestartCase{"forgetLetter",
                                [](InstrumentModel& model) { return model.forgetLetter(); }, 1.0},
                    RestartCase{"clearTape",
                                [](InstrumentModel& model) { return model.clearTape(); }, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstrumentModelCalibration, ABouncedPressCountsForNothing) {
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    keyDown(model, 0);
    // The contact still sounds and embosses, but no current output appears, so the run has not
    // counted it as an element.
    EXPECT_TRUE(
        sameOutputs(keyUp(model, 0.005), {O::makeTone(false, 0.005), O::makeLever(false),
                                          O::makeMarkEnd(0.023), O::makeFeed(0.023, rate)}));
    const Outputs outputs = keyMarks(model, {{0.2, 0.375}, {0.7, 0.125}, {0.95, 0.375}}, 0);
    const auto glyph = std::ranges::find(outputs, Kind::glyph, &O::kind);
    ASSERT_NE(glyph, outputs.end());
    // Under the three counted marks only: 0.92...6.095 cm.
    EXPECT_NEAR(glyph->atCm, 3.5075, 1e-9);
    // The three real presses keep the even 3 to 1 pattern and measure 0.125 exactly, so neither
    // the bounce nor the pause after it has entered the measurement.
    EXPECT_EQ(std::ranges::find(outputs, Kind::calibrated, &O::kind)->unit, 0.125);
}

TEST(InstrumentModelCalibration, ASlowHandIsReportedAtTheWidestUnit) {
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    // Dahs of 1.5 s and a dit of 0.5 s point to a unit of 0.5, but 0.4 is the largest reported.
    // The output, the stored hand unit and the decoder must all agree on the limited value.
    const Outputs outputs = keyMarks(model, {{0, 1.5}, {2.0, 0.5}, {3.0, 1.5}}, 0);
    const auto calibrated = std::ranges::find(outputs, Kind::calibrated, &O::kind);
    ASSERT_NE(calibrated, outputs.end());
    EXPECT_EQ(calibrated->unit, 0.4);
    EXPECT_EQ(model.handUnit(), 0.4);
    EXPECT_EQ(model.decoderUnit(), 0.4);
}

TEST(InstrumentModelCalibration, AKeyerSendersPressesDecodeAsUsual) {
    InstrumentModel model(straight(20), Sender::keyer);
    // The run is requested but takes only a hand's presses. A keyer's timing says nothing about
    // the hand, so its K goes to the decoder and leaves the hand unit unset.
    model.calibrate(kCode, "K");
    const Outputs outputs = keyMarks(model, {{0, 0.18}, {0.24, 0.06}, {0.36, 0.18}}, 1.0);
    EXPECT_EQ(texts(outputs, Kind::glyph), std::vector<QString>{"K"});
    EXPECT_EQ(std::ranges::count(outputs, Kind::calibrated, &O::kind), 0);
    EXPECT_FALSE(model.handUnit());
    // Becoming a hand again picks the run up where it stands.
    model.apply(straight(20), Sender::hand);
    const Outputs calibration = keyMarks(model, {{3, 0.375}, {3.5, 0.125}, {3.75, 0.375}}, 0);
    // The request has survived the keyer's letter: three presses by the hand complete it without
    // another call to calibrate.
    EXPECT_EQ(std::ranges::count(calibration, Kind::calibrated, &O::kind), 1);
}

TEST(InstrumentModelCalibration, AnEmptyCodeStartsNoRun) {
    InstrumentModel model(straight());
    // With no elements to wait for, a run could not be completed by any press, so the call must
    // leave normal decoding in place.
    model.calibrate({}, "nothing");
    const Outputs outputs = keyMarks(model, {{0, 0.1}}, 1.0);
    EXPECT_EQ(texts(outputs, Kind::glyph), std::vector<QString>{"E"});
}

TEST(InstrumentModelCalibration, CancellingEndsTheRunAndAnOpenPressCountsForNothing) {
    InstrumentModel model(straight());
    model.calibrate(kCode, "K");
    keyMarks(model, {{0, 0.375}}, 0);
    keyDown(model, 0.5);
    // The dah counted so far was on display, so cancelling has to empty the current code; a second
    // cancel finds no run and reports nothing.
    EXPECT_TRUE(sameOutputs(model.cancelCalibration(), {O::makeCurrent({})}));
    // This press began under the run and ends after it. It sounds and embosses to the end, 0.625 x
    // 4.6 = 2.875 cm, but must not reach the decoder, which would otherwise print a letter for
    // half of an abandoned K.
    EXPECT_TRUE(
        sameOutputs(keyUp(model, 0.625), {O::makeTone(false, 0.625), O::makeLever(false),
                                          O::makeMarkEnd(2.875), O::makeFeed(2.875, rate)}));
    EXPECT_FALSE(model.letterPending());
    EXPECT_TRUE(texts(ticksBetween(model, 0.625, 3.0), Kind::glyph).empty());
    EXPECT_TRUE(model.session().letters.empty());
    EXPECT_FALSE(model.handUnit());
    EXPECT_TRUE(sameOutputs(model.cancelCalibration(), {}));
}
