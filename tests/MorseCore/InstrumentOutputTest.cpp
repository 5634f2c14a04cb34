/*
 * Checks how equality works for instrument inputs, timed playback events and instrument outputs.
 * Each test builds one list of values that differ in kind or in part of their payload and hands it
 * to a shared helper that compares them pairwise. An equality operator that skipped a field would
 * make two entries equal and fail the test.
 */
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/InstrumentOutput.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// Every value equals itself and differs from every other one in the list.
template <typename T>
void expectAllDistinct(const std::vector<T>& values) {
    // Walks ordered pairs, so (0, 1) and (1, 0) are both compared and a lopsided operator shows
    // up. The 15 inputs below give 225 comparisons, 15 of them equal.
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            if (i == j) {
                // A payload holding NaN would fail here, since NaN does not equal itself.
                EXPECT_EQ(values[i], values[j]) << i;
            } else {
                EXPECT_NE(values[i], values[j]) << i << " vs " << j;
            }
        }
    }
}

} // namespace

TEST(InstrumentInput, EqualityCoversKindAndEveryPayload) {
    using Input = InstrumentInput;
    // Key up, tick, machine down, machine up and word gap share the argument 1, so only the kind
    // separates them.
    expectAllDistinct<Input>({
        Input::makeKeyDown(1),
        Input::makeKeyDown(2),
        Input::makeKeyUp(1),
        Input::makePaddles(true, false, 1),
        Input::makePaddles(false, true, 1),
        Input::makePaddles(true, true, 1),
        Input::makePaddles(true, true, 2),
        Input::makeTick(1),
        Input::makeMachineDown(1),
        Input::makeMachineUp(1),
        Input::makePrintText("A", 1, true),
        Input::makePrintText("A", 1, false),
        Input::makePrintText("B", 1, true),
        Input::makePrintText("A", 2, true),
        Input::makePrintWordGap(1),
    });
}

TEST(PlaybackEvent, EqualityCoversTimeAndInput) {
    // The first two entries differ only in time, while the first and third differ only in input.
    expectAllDistinct<PlaybackEvent>({
        {1, InstrumentInput::makeMachineDown(1)},
        {2, InstrumentInput::makeMachineDown(1)},
        {1, InstrumentInput::makeMachineUp(1)},
        {1, InstrumentInput::makePrintText("E", 1, true)},
    });
}

TEST(InstrumentOutput, EqualityCoversKindAndEveryPayload) {
    using Output = InstrumentOutput;
    const TimedLetter e{{MorseSymbol::dit}, MorseGlyph::character("E"), {{0, 0.1}}, 0.1, false};
    // The copy changes one flag inside the letter, so the two timed-letter entries differ only if
    // equality looks into the letter itself.
    TimedLetter held = e;
    held.heldByPatience = true;
    expectAllDistinct<Output>({
        Output::makeTone(true, 1),
        Output::makeTone(false, 1),
        Output::makeTone(true, 2),
        Output::makeLever(true),
        Output::makeLever(false),
        Output::makeMarkStart(1),
        Output::makeMarkStart(2),
        Output::makeMarkEnd(1),
        Output::makeGlyph("A", 1),
        Output::makeGlyph("B", 1),
        Output::makeGlyph("A", 2),
        Output::makeFeed(1, 4.6),
        Output::makeFeed(1, 0),
        Output::makeFeed(2, 4.6),
        Output::makeMotor(true),
        Output::makeMotor(false),
        Output::makeCurrent({}),
        Output::makeCurrent({MorseSymbol::dit}),
        Output::makeCurrent({MorseSymbol::dah}),
        Output::makeTimedLetter(e),
        Output::makeTimedLetter(held),
        Output::makeCalibrated(0.1),
        Output::makeCalibrated(0.2),
        Output::makeWordGap(),
        Output::makeErase(),
    });
}
