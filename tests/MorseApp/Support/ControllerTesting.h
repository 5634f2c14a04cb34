#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseMachine/MachineCommand.h"
#include "Support/AppPrinters.h"
#include "Support/ControllerPrinters.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

namespace kestrune::test {

using Batch = std::vector<MachineCommand>;

inline SoundCall soundCall(SoundCall::Kind kind) {
    return SoundCall::make(kind);
}

inline SoundCall motorCall(bool on) {
    SoundCall call = SoundCall::make(SoundCall::Kind::setMotor);
    call.on = on;
    return call;
}

// The sound of one letter keyed from a first press at 0: the press sounds, ticks the printer and
// starts the motor; each later press sounds and ticks; the motor stops at the end.
inline std::vector<SoundCall> letterSound(std::size_t presses) {
    using Kind = SoundCall::Kind;
    std::vector<SoundCall> calls{soundCall(Kind::keyDown), soundCall(Kind::printerTick),
                                 motorCall(true), soundCall(Kind::keyUp)};
    for (std::size_t k = 1; k < presses; ++k) {
        calls.push_back(soundCall(Kind::keyDown));
        calls.push_back(soundCall(Kind::printerTick));
        calls.push_back(soundCall(Kind::keyUp));
    }
    calls.push_back(motorCall(false));
    return calls;
}

// Page commands compared with a tolerance on their positions, which are sums of times.
inline void expectBatches(const std::vector<Batch>& actual, const std::vector<Batch>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t b = 0; b < actual.size(); ++b) {
        SCOPED_TRACE("batch " + std::to_string(b));
        ASSERT_EQ(actual[b].size(), expected[b].size()) << testing::PrintToString(actual[b]);
        for (std::size_t c = 0; c < actual[b].size(); ++c) {
            MachineCommand a = actual[b][c];
            const MachineCommand& e = expected[b][c];
            EXPECT_NEAR(a.cm, e.cm, 1e-9) << testing::PrintToString(a);
            a.cm = e.cm;
            EXPECT_EQ(a, e);
        }
    }
}

// The page batches of one letter keyed from a first press at 0 with the given edges (press,
// release, press, ...), none of them on the 1/30 s grid of the ticks. The paper moves 4.6 cm/s
// from the first press until 0.9972826086956523 s after the last release. A tick falls every
// 1/30 s, its glyph printed by tick `glyphTick`; one more tick falls on the run-on's end and one
// when the pending word gap is due.
inline std::vector<Batch> letterBatches(const std::vector<double>& edges, int glyphTick,
                                        const QString& glyph) {
    const double runOnEnd = edges.back() + 0.9972826086956523;
    auto feed = [](double t) { return MachineCommand::makeFeed(t * 4.6, 4.6); };
    std::vector<Batch> batches;
    batches.push_back({MachineCommand::makePress(), MachineCommand::makeMarkStart(0), feed(0)});
    std::size_t next = 1;
    for (int k = 1; k / 30.0 < runOnEnd; ++k) {
        const double t = k / 30.0;
        for (; next < edges.size() && edges[next] < t; ++next) {
            const double at = edges[next];
            if (next % 2 == 1) {
                batches.push_back({MachineCommand::makeRelease(),
                                   MachineCommand::makeMarkEnd(at * 4.6), feed(at)});
            } else {
                batches.push_back({MachineCommand::makePress(),
                                   MachineCommand::makeMarkStart(at * 4.6), feed(at)});
            }
        }
        if (k == glyphTick) {
            batches.push_back({MachineCommand::makeGlyph(glyph, edges.back() * 4.6 / 2), feed(t)});
        } else {
            batches.push_back({feed(t)});
        }
    }
    batches.push_back({MachineCommand::makeFeed(runOnEnd * 4.6, 0)});
    batches.push_back({MachineCommand::makeFeed(runOnEnd * 4.6, 0)});
    return batches;
}

// Everything the letter stream hands a listener, in order, as short text.
struct Heard {
    std::vector<std::string> log;
    std::vector<TimedLetter> letters;
    std::size_t handKeys = 0;

    InstrumentListener listener() {
        InstrumentListener listener;
        listener.handKey = [this](const HandKey& key) {
            ++handKeys;
            log.push_back(key.kind == HandKey::Kind::down
                              ? "down " + number(key.at)
                              : "up " + number(key.mark.start) + "+" + number(key.mark.duration));
        };
        listener.letter = [this](const TimedLetter& letter) {
            letters.push_back(letter);
            log.push_back("letter " + codeText(letter.code).toStdString());
        };
        listener.text = [this](const TextEvent& event) {
            switch (event.kind) {
            case TextEvent::Kind::letter:
                log.push_back("text " + event.text.toStdString());
                break;
            case TextEvent::Kind::wordGap:
                log.push_back("text gap");
                break;
            case TextEvent::Kind::erase:
                log.push_back("text erase");
                break;
            }
        };
        listener.calibrated = [this](double unit) { log.push_back("calibrated " + number(unit)); };
        return listener;
    }

    // Four decimals with a point whatever the locale, as the logs expect.
    static std::string number(double value) {
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
        return std::string(text, end.ptr);
    }
};

} // namespace kestrune::test
