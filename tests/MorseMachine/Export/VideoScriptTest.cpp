/*
 * Checks how a recorded tape becomes a timed script of machine commands, captions and an end card
 * for a video. The helpers build small tapes and the expected opening step, and each test
 * constructs a script and reads its steps, captions, duration or cut tape. Tape time zero lands at
 * 0.8 s of video time, so expected step times are the tape's own times plus 0.8. Tapes reaching
 * past 30 s are shortened first, and the steps and captions then follow from what is left.
 */
#include "MorseMachine/Export/VideoScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kestrune;

namespace {

using C = MachineCommand;

struct MarkAt {
    double start;
    double duration;
};

// A tape whose marks each make one letter (texts in order), with word starts at the given marks.
SessionTape tapeOf(const std::vector<MarkAt>& marks, const std::vector<QString>& texts = {},
                   std::vector<qsizetype> words = {}) {
    // Word starts are indices into the marks, not seconds and not letter numbers.
    SessionTape tape;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        tape.marks.push_back({marks[i].start, marks[i].duration, true});
        // Fewer texts than marks leaves the later marks without a letter, and no texts at all
        // gives a tape that has marks but nothing to caption.
        if (i < texts.size()) {
            tape.letters.push_back({texts[i], static_cast<qsizetype>(i), 1, false});
        }
    }
    tape.wordStarts = std::move(words);
    return tape;
}

// The whole command vector is compared with this one, so the order of the commands counts as well
// as their presence.
std::vector<C> opening(const QString& finish) {
    return {C::makeFinish(finish), C::makeFraming(Framing::hero),
            C::makeClearTape(),    C::makeLight(C::LightMode::breathe),
            C::makeFeed(0, 0),     C::makeRelease()};
}

// Flattens the steps in script order, so the index of a glyph here is its place in printing order.
std::vector<C> glyphsOf(const VideoScript& script) {
    std::vector<C> glyphs;
    for (const ExportStep& step : script.steps) {
        for (const C& command : step.commands) {
            if (command.kind == C::Kind::glyph) {
                glyphs.push_back(command);
            }
        }
    }
    return glyphs;
}

} // namespace

TEST(VideoScript, AnEmptyTapeOpensTheMachineAndHoldsIt) {
    const VideoScript script(SessionTape{}, "midnight");
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_EQ(script.steps[0].t, 0);
    EXPECT_EQ(script.steps[0].commands, opening("midnight"));
    // With no marks only the fixed time around the tape remains: 3.5 s, which at 30 frames a
    // second makes 105 frames.
    EXPECT_DOUBLE_EQ(script.duration(), 3.5);
    EXPECT_EQ(script.frameCount(), 105);
    EXPECT_EQ(script.caption(0), (CaptionState{"", false}));
    // A time past the end is still answered, with the last caption.
    EXPECT_EQ(script.caption(99), (CaptionState{"", false}));
    EXPECT_FALSE(script.truncated);
}

TEST(VideoScript, CountsFramesWithoutGainingOneAtAWholeNumber) {
    EXPECT_EQ(VideoScript(tapeOf({{0, 0.5}}), "silver").frameCount(), 120);
    EXPECT_DOUBLE_EQ(VideoScript(tapeOf({{0, 0.5}}), "silver").duration(), 4.0);
    // A started frame counts in full: 3.5 + 0.51 = 4.01 s is 120.3 frames, hence 121. The 4.0 s
    // above must stay at 120 even if the floating-point product lands a hair over the whole
    // number.
    EXPECT_EQ(VideoScript(tapeOf({{0, 0.51}}), "silver").frameCount(), 121);
}

TEST(VideoScript, FadesTheEndCardInOverItsCrossfade) {
    // The fade begins 1.5 s before the end and takes 0.3 s. For 4.0 s that is 2.5 to 2.8, with the
    // halfway point at 2.65; outside that range the opacity stays at 0 or 1.
    const VideoScript script(tapeOf({{0, 0.5}}), "silver"); // 4.0 s
    EXPECT_EQ(script.endCardOpacity(0), 0);
    EXPECT_EQ(script.endCardOpacity(4.0 - 1.5), 0);
    EXPECT_NEAR(script.endCardOpacity(4.0 - 1.35), 0.5, 1e-9);
    EXPECT_NEAR(script.endCardOpacity(4.0 - 1.2), 1, 1e-9);
    EXPECT_EQ(script.endCardOpacity(10), 1);
}

TEST(VideoScript, CutsOnlyTapesLongerThanTheLongestVideo) {
    // Marks every second; a word begins at 28 s.
    std::vector<MarkAt> marks;
    for (int s = 0; s <= 29; ++s) {
        marks.push_back({static_cast<double>(s), 0.1});
    }
    marks.push_back({29.5, 0.5}); // ends at exactly 30.0
    const VideoScript whole(tapeOf(marks, {}, {28}), "silver");
    EXPECT_FALSE(whole.truncated);
    EXPECT_EQ(whole.tape.marks.size(), marks.size());

    marks.back().duration = 0.51; // ends at 30.01
    const VideoScript cut(tapeOf(marks, {}, {10, 28}), "silver");
    EXPECT_TRUE(cut.truncated);
    // The cut falls on the last word start within reach, mark 28, so marks 0 to 27 stay. The word
    // start 28 goes too, since it would point past the last mark; 10 remains valid.
    EXPECT_EQ(cut.tape.marks.size(), 28u);
    EXPECT_EQ(cut.tape.wordStarts, (std::vector<qsizetype>{10}));
    EXPECT_TRUE(cut.caption(0).truncated);
}

TEST(VideoScript, CutsAtTheLastLetterWithinReachWhenNoWordStartsThere) {
    std::vector<MarkAt> marks;
    for (int s = 0; s < 40; ++s) {
        marks.push_back({static_cast<double>(s), 0.1});
    }
    // The only word starts at 35 s, out of reach, so the cut has to fall back on letters.
    SessionTape tape = tapeOf(marks, {}, {35});
    // Letters of four marks each: they start at 0, 4, ..., 36.
    for (qsizetype first = 0; first < 40; first += 4) {
        tape.letters.push_back({"A", first, 4, false});
    }
    const VideoScript script(tape, "silver");
    EXPECT_TRUE(script.truncated);
    EXPECT_EQ(script.tape.marks.size(), 28u); // the letter at 28 s is the last one within 30 s
}

TEST(VideoScript, MovesTheTapeToStartAtZeroAndKeepsAtLeastOneMark) {
    // The first mark alone lasts 40 s and there is neither a word nor a letter to cut at. One mark
    // is kept all the same, and its start moves from 5 to 0.
    const VideoScript script(tapeOf({{5, 40}, {50, 1}}), "silver");
    EXPECT_TRUE(script.truncated);
    ASSERT_EQ(script.tape.marks.size(), 1u);
    EXPECT_EQ(script.tape.marks[0].start, 0);
}

TEST(VideoScript, EndsTheCaptionOfACutTapeWithAnEllipsis) {
    std::vector<MarkAt> marks;
    for (int i = 0; i < 5; ++i) {
        marks.push_back({i * 0.5, 0.06});
    }
    // This mark is also the start of the second word, so the cut drops it whole along with its
    // letter W, leaving five marks for HELLO.
    marks.push_back({29, 2}); // begins within the video, ends after it
    const VideoScript hello(tapeOf(marks, {"H", "E", "L", "L", "O", "W"}, {5}), "silver");
    EXPECT_TRUE(hello.truncated);
    EXPECT_EQ(hello.captions.back().text, QStringLiteral("HELLO") + QChar(0x2026));
    EXPECT_EQ(hello.caption(100).text, QStringLiteral("HELLO") + QChar(0x2026));

    // Without letters there is no text to shorten, so the ellipsis must not appear alone.
    const VideoScript silent(tapeOf(marks, {}, {5}), "silver");
    EXPECT_TRUE(silent.truncated);
    EXPECT_EQ(silent.captions.back().text, QString());
}

TEST(VideoScript, JoinsTheFirstEventToTheDimmingAndPrintsAtTheRightMoments) {
    const VideoScript script(tapeOf({{0, 0.06}, {0.5, 0.18}, {1.5, 0.06}}, {"E", "SK", "HH"}, {2}),
                             "red");
    ASSERT_GE(script.steps.size(), 3u);
    // Step 0 is the opening; the first mark, at tape time 0, shares its step with the dimming at
    // 0.8 instead of getting one of its own.
    EXPECT_EQ(script.steps[1].t, 0.8);
    ASSERT_GE(script.steps[1].commands.size(), 2u);
    EXPECT_EQ(script.steps[1].commands[0], C::makeLight(C::LightMode::dim));
    EXPECT_EQ(std::ranges::count(script.steps[1].commands, C::makePress()), 1);
    EXPECT_TRUE(std::ranges::any_of(script.steps[1].commands,
                                    [](const C& c) { return c.kind == C::Kind::markStart; }));

    // Prosigns go to the page as printed and are captioned in brackets; words are spaced.
    const auto glyphs = glyphsOf(script);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].text, "SK");
    // Three letters give four captions, because the list begins with the empty caption shown
    // before anything is printed.
    ASSERT_EQ(script.captions.size(), 4u);
    EXPECT_EQ(script.captions[1].text, "E");
    EXPECT_EQ(script.captions[2].text, "E<SK>");
    EXPECT_EQ(script.captions[3].text, "E<SK> <HH>");
    EXPECT_GT(script.captions[1].t, 0.8);
    // A caption applies from its exact time onward; a microsecond earlier the previous one still
    // shows.
    EXPECT_EQ(script.caption(script.captions[2].t), (CaptionState{"E<SK>", false}));
    EXPECT_EQ(script.caption(script.captions[2].t - 1e-6).text, "E");

    // The last event brings the lamp back and frames the tape.
    bool framed = false;
    for (const ExportStep& step : script.steps) {
        framed = framed || std::ranges::count(step.commands, C::makeFraming(Framing::tape)) > 0;
    }
    EXPECT_TRUE(framed);
}

TEST(VideoScript, VisitsFramesOnlyWhileTheMachineMovesAndStopsTheMotorOnTime) {
    const VideoScript script(tapeOf({{0, 0.2}, {3, 0.2}}, {"T", "T"}, {1}), "silver");
    // Strictly rising times mean that events falling on the same moment are merged into one step.
    for (std::size_t i = 1; i < script.steps.size(); ++i) {
        EXPECT_LT(script.steps[i - 1].t, script.steps[i].t);
    }
    // The paper stops at each run-on's end: a feed at rate 0 exactly then.
    const double firstStop = 0.8 + 0.2 + TapeLog::runOn;
    // The opening also feeds at rate 0, but with no paper out; asking for cm above 0 skips it and
    // finds the first real stop.
    const auto stop = std::ranges::find_if(script.steps, [&](const ExportStep& step) {
        return std::ranges::any_of(step.commands, [](const C& c) {
            return c.kind == C::Kind::feed && c.rate == 0 && c.cm > 0;
        });
    });
    ASSERT_NE(stop, script.steps.end());
    EXPECT_DOUBLE_EQ(stop->t, firstStop);
    // While the machine stands between the runs, nothing is scripted.
    for (const ExportStep& step : script.steps) {
        // The second mark begins at 3 + 0.8 = 3.8 s. The small margins let the stop itself and the
        // step at 3.8 fall outside the quiet stretch.
        EXPECT_FALSE(step.t > firstStop + 1e-9 && step.t < 3.8 - 1e-9) << step.t;
    }
    // While it runs, the paper moves on every frame.
    const auto onFrame = std::ranges::count_if(script.steps, [](const ExportStep& step) {
        // Events may fall between frames, so only steps whose time times fps is a whole number are
        // counted. Frames 25 to 50, at 0.833 to 1.667 s, lie in this window, which makes 26.
        const double k = step.t * VideoScript::fps;
        return step.t > 0.81 && step.t < 1.7 && std::abs(k - std::round(k)) < 1e-9;
    });
    EXPECT_GE(onFrame, 25);
}

TEST(VideoScript, WritesItsStepsInThePageForm) {
    const VideoScript script(SessionTape{}, "sky/blue");
    const auto json = VideoScript::json(script.steps);
    ASSERT_TRUE(json);
    // The text is compared exactly: keys in alphabetical order, no spaces, whole numbers without a
    // decimal point and the slash in the finish left unescaped.
    EXPECT_EQ(*json,
              R"([{"commands":[{"id":"sky/blue","op":"finish"},{"name":"hero","op":"frame"},)"
              R"({"op":"clearTape"},{"mode":"breathe","op":"light"},)"
              R"({"cm":0,"op":"feed","rate":0},{"op":"release"}],"t":0}])");
    const auto fraction = VideoScript::json({{0.8, {C::makeRelease()}}});
    EXPECT_EQ(fraction.value_or(""), R"([{"commands":[{"op":"release"}],"t":0.8}])");
    // A number that is not finite, in a command or as a step's time, yields no text at all rather
    // than a partial script.
    EXPECT_FALSE(VideoScript::json({{0.8, {C::makeFeed(NAN, 0)}}}));
    EXPECT_FALSE(VideoScript::json({{INFINITY, {}}}));
}
