#include "MorseAudio/ToneDecoder.h"
#include "MorseAudio/ToneSynthesiser.h"

#include "MorseCore/DecodedText.h"
#include "MorseCore/Encoder.h"
#include "Support/CorePrinters.h"
#include "Support/ToneDecoderPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

using namespace kestrune;
using namespace kestrune::testing;

namespace {

using Transition = GlitchFilter::Transition;

// Forty characters with digits, long all-dah letters and punctuation.
const QString pangram = QStringLiteral("THE QUICK BROWN FOX 1234567890 JUMPS OK?");

struct Decoded {
    std::vector<DecoderEvent> fromProcess;
    std::vector<DecoderEvent> fromFinish;
    std::vector<DecoderEvent> events; // both, in order
    QString text;
    std::optional<double> pitch;
    std::optional<double> wpm;
    double quality = 0;
};

Decoded decode(std::span<const float> samples, double sampleRate, std::size_t block = 4096) {
    ToneDecoder decoder(sampleRate);
    Decoded result;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const auto events =
            decoder.process(samples.subspan(at, std::min(block, samples.size() - at)));
        result.fromProcess.insert(result.fromProcess.end(), events.begin(), events.end());
    }
    result.fromFinish = decoder.finish();
    result.events = result.fromProcess;
    result.events.insert(result.events.end(), result.fromFinish.begin(), result.fromFinish.end());
    result.text = DecodedText::text(result.events);
    result.pitch = decoder.pitch();
    result.wpm = decoder.wpm();
    result.quality = decoder.signalQuality();
    return result;
}

std::vector<float> render(const QString& text, double wpm, const ToneRendering& how = {}) {
    return renderTone(Encoder::timeline(text, MorseTiming(wpm)), how);
}

// The text as the decoder writes it back: the final word gap leaves one space at the end.
QString heard(const QString& text) {
    return text + QLatin1Char(' ');
}

} // namespace

// MARK: Glitch filter

namespace {

// One step: an edge (down or up) at a time, or an advance to a time.
struct GlitchStep {
    enum class Kind { press, release, advance } kind;
    double at;
};

struct GlitchCase {
    const char* name;
    double minimum;
    std::vector<GlitchStep> steps;
    std::vector<Transition> expected;
};

constexpr auto press = GlitchStep::Kind::press;
constexpr auto release = GlitchStep::Kind::release;
constexpr auto advance = GlitchStep::Kind::advance;
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(GlitchFilter, CommitsOnlyEdgesThatHold) {
    const std::vector<GlitchCase> cases = {
        {"a mark and its release, each held",
         0.01,
         {{press, 1.0}, {release, 1.1}, {advance, 1.2}},
         {{true, 1.0}, {false, 1.1}}},
        {"a click shorter than the minimum is dropped",
         0.01,
         {{press, 1.0}, {release, 1.005}, {advance, 2.0}},
         {}},
        {"a drop-out shorter than the minimum does not split the mark",
         0.01,
         {{press, 1.0}, {release, 1.1}, {press, 1.105}, {release, 1.3}, {advance, infinity}},
         {{true, 1.0}, {false, 1.3}}},
        {"a press commits once it has held, at its own time",
         0.01,
         {{press, 1.0}, {advance, 1.009}, {advance, 1.01}},
         {{true, 1.0}}},
        {"a release commits once it has held",
         0.01,
         {{press, 1.0}, {release, 1.1}, {advance, 1.109}},
         {{true, 1.0}}},
        {"a release is moved no earlier than the press before it",
         0.01,
         {{press, 1.0}, {advance, 1.02}, {release, 0.9}, {advance, infinity}},
         {{true, 1.0}, {false, 1.0}}},
        {"flushing commits what is pending however young",
         0.01,
         {{press, 1.0}, {advance, infinity}},
         {{true, 1.0}}},
        {"a zero minimum passes every edge",
         0,
         {{press, 1.0}, {release, 1.001}, {press, 1.002}, {release, 1.003}, {advance, infinity}},
         {{true, 1.0}, {false, 1.001}, {true, 1.002}, {false, 1.003}}},
        {"a second press while one is pending changes nothing",
         0.01,
         {{press, 1.0}, {press, 1.005}, {advance, 1.011}},
         {{true, 1.0}}},
        {"a release with the key up is ignored", 0.01, {{release, 1.0}, {advance, infinity}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlitchFilter filter;
        filter.minimum = c.minimum;
        std::vector<Transition> out;
        for (const auto& step : c.steps) {
            std::optional<Transition> t;
            switch (step.kind) {
            case press:
                t = filter.edge(true, step.at);
                break;
            case release:
                t = filter.edge(false, step.at);
                break;
            case advance:
                t = filter.advance(step.at);
                break;
            }
            if (t) {
                out.push_back(*t);
            }
        }
        EXPECT_EQ(out, c.expected);
    }
}

TEST(GlitchFilter, StartsUpWithNothingPending) {
    const GlitchFilter filter;
    EXPECT_EQ(filter.minimum, 0.009);
    EXPECT_FALSE(filter.isDown);
    EXPECT_FALSE(filter.pendingPress || filter.pendingRelease);
    EXPECT_EQ(filter.last, -infinity);
}

// MARK: Construction

namespace {

struct Geometry {
    double sampleRate;
    int windowLength, fftSize, bandLow, bandHigh, sideNear, sideFar, hop, analysisInterval,
        historyLength;
};

} // namespace

TEST(ToneDecoder, DerivesItsAnalysisFromTheSampleRate) {
    const std::vector<Geometry> cases = {
        {48000, 48000, 65536, 410, 1638, 55, 218, 240, 12000, 200},
        {44100, 44100, 65536, 446, 1783, 59, 238, 221, 11025, 199},
        {8000, 8000, 8192, 308, 1228, 41, 164, 40, 2000, 200},
        {2500, 2500, 4096, 492, 1966, 66, 262, 13, 625, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        const ToneDecoder decoder(c.sampleRate);
        ASSERT_FALSE(decoder.error());
        const Geometry got{decoder.sampleRate(),       decoder.windowLength(),
                           decoder.fftSize(),          decoder.bandLow(),
                           decoder.bandHigh(),         decoder.sideNear(),
                           decoder.sideFar(),          decoder.hop(),
                           decoder.analysisInterval(), decoder.historyLength()};
        EXPECT_EQ(std::tie(got.windowLength, got.fftSize, got.bandLow, got.bandHigh, got.sideNear,
                           got.sideFar, got.hop, got.analysisInterval, got.historyLength),
                  std::tie(c.windowLength, c.fftSize, c.bandLow, c.bandHigh, c.sideNear, c.sideFar,
                           c.hop, c.analysisInterval, c.historyLength));
        EXPECT_EQ(decoder.pitch(), std::nullopt);
        EXPECT_EQ(decoder.wpm(), std::nullopt);
        EXPECT_EQ(decoder.signalQuality(), 0);
    }
    const ToneDecoder at48k(48000);
    EXPECT_NEAR(at48k.floorAlpha(), 0.00995, 0.00001);
    EXPECT_NEAR(at48k.peakDecay(), 0.995012, 0.000001);
}

TEST(ToneDecoder, RefusesASampleRateOutOfRange) {
    for (const double rate : {2499.0, 0.0, -48000.0, 1e9, std::nan(""), infinity}) {
        SCOPED_TRACE(rate);
        ToneDecoder decoder(rate);
        EXPECT_EQ(decoder.error(), ToneDecoderError::sampleRateOutOfRange);
        const auto samples = render(QStringLiteral("SOS"), 15);
        EXPECT_TRUE(decoder.process(samples).empty());
        EXPECT_TRUE(decoder.finish().empty());
        EXPECT_EQ(decoder.pitch(), std::nullopt);
        EXPECT_EQ(decoder.wpm(), std::nullopt);
    }
    EXPECT_FALSE(ToneDecoder(ToneDecoder::minimumSampleRate).error());
    EXPECT_FALSE(ToneDecoder(ToneDecoder::maximumSampleRate).error());
}

// MARK: Decoding clean tones

class ToneDecoderSpeed : public ::testing::TestWithParam<double> {};

TEST_P(ToneDecoderSpeed, ReadsFortyCharactersExactly) {
    const double wpm = GetParam();
    const auto result = decode(render(pangram, wpm), 48000);
    EXPECT_EQ(result.text, heard(pangram));
    ASSERT_TRUE(result.pitch && result.wpm);
    EXPECT_NEAR(*result.pitch, 600, 1);
    EXPECT_NEAR(*result.wpm, wpm, 0.05 * wpm);
    EXPECT_GT(result.quality, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Wpm, ToneDecoderSpeed, ::testing::Values(12.0, 20.0, 30.0));

namespace {

struct RateCase {
    double sampleRate;
    double pitch;
    double leadIn;
};

} // namespace

TEST(ToneDecoder, ReadsSosAtCommonRates) {
    const std::vector<RateCase> cases = {
        {48000, 600, 0.5},
        {44100, 600, 0.5},
        // Keyed from the very first sample: the audio before the lock is replayed.
        {48000, 600, 0},
        {44100, 600, 0},
        {8000, 750, 0.3},
        {2500, 600, 0.5},
        {48000, 350, 0.5},
        {48000, 1150, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.sampleRate << " Hz, pitch " << c.pitch << ", lead-in " << c.leadIn);
        ToneRendering how;
        how.sampleRate = c.sampleRate;
        how.pitch = c.pitch;
        how.leadIn = c.leadIn;
        const auto result = decode(render(QStringLiteral("SOS"), 15, how), c.sampleRate);
        EXPECT_EQ(result.text, "SOS ");
        ASSERT_TRUE(result.pitch && result.wpm);
        EXPECT_NEAR(*result.pitch, c.pitch, 2);
        EXPECT_NEAR(*result.wpm, 15, 1);
    }
}

TEST(ToneDecoder, TimesLettersWithinAFractionOfAHop) {
    // Edges are placed inside the 5 ms hop from the levels on either side of it. A ramp inside
    // each mark moves the heard edge in to where the ramp passes half its amplitude.
    for (const double sampleRate : {48000.0, 44100.0}) {
        SCOPED_TRACE(sampleRate);
        ToneRendering how;
        how.sampleRate = sampleRate;
        how.leadIn = 0.5123;
        const MorseTimeline timeline =
            Encoder::timeline(QStringLiteral("PARIS 5NN"), MorseTiming(18));
        const auto result = decode(renderTone(timeline, how), sampleRate);
        std::vector<TimedGlyph> letters;
        for (const auto& event : result.events) {
            if (event.kind == DecoderEvent::Kind::glyph) {
                letters.push_back({event.glyph, event.start, event.end, false});
            }
        }
        ASSERT_EQ(letters.size(), timeline.glyphs.size());
        for (std::size_t i = 0; i < letters.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(letters[i].glyph, timeline.glyphs[i].glyph);
            const double halfRamp = how.ramp / 2;
            EXPECT_NEAR(letters[i].start, timeline.glyphs[i].start + how.leadIn + halfRamp, 0.0005);
            EXPECT_NEAR(letters[i].end, timeline.glyphs[i].end + how.leadIn - halfRamp, 0.0005);
        }
    }
}

TEST(ToneDecoder, LocksAtTheFirstAnalysisThatSeesKeying) {
    // Half a second of silence, then Morse: the analyses at 0.25 and 0.5 s hear nothing, the one
    // at 0.75 s hears the first quarter second of keying.
    const auto samples = render(QStringLiteral("PARIS"), 20);
    ToneDecoder decoder(48000);
    const auto quarter = static_cast<std::size_t>(decoder.analysisInterval());
    std::size_t at = 0;
    for (const bool locked : {false, false, true}) {
        decoder.process(std::span(samples).subspan(at, quarter));
        at += quarter;
        EXPECT_EQ(decoder.pitch().has_value(), locked) << at << " samples";
    }
    ASSERT_TRUE(decoder.pitch());
    EXPECT_NEAR(*decoder.pitch(), 600, 2);
}

TEST(ToneDecoder, SetsItsProbesAroundThePitch) {
    struct Case {
        double pitch;
        std::array<double, 3> offsets; // from the locked pitch
    };
    // Below 450 Hz the lower probe would fall under 50 Hz and moves 1200 Hz above.
    for (const Case& c : {Case{600, {400, -400, 800}}, Case{400, {400, 1200, 800}}}) {
        SCOPED_TRACE(c.pitch);
        ToneRendering how;
        how.pitch = c.pitch;
        ToneDecoder decoder(48000);
        EXPECT_EQ(decoder.probeFrequencies(), std::nullopt);
        decoder.process(render(QStringLiteral("PARIS"), 20, how));
        ASSERT_TRUE(decoder.pitch());
        const double p = *decoder.pitch();
        const auto probes = decoder.probeFrequencies();
        ASSERT_TRUE(probes);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR((*probes)[i], p + c.offsets[i], 1e-9);
        }
    }
}

TEST(ToneDecoder, GivesTheSameEventsWhateverTheBlockSize) {
    const auto samples = render(QStringLiteral("CQ DE 73"), 25);
    const auto whole = decode(samples, 48000, samples.size());
    ASSERT_EQ(whole.text, "CQ DE 73 ");
    for (const std::size_t block : {4096, 12000, 333, 1}) {
        SCOPED_TRACE(block);
        const auto result = decode(samples, 48000, block);
        EXPECT_EQ(result.events, whole.events);
        EXPECT_EQ(result.pitch, whole.pitch);
        EXPECT_EQ(result.wpm, whole.wpm);
    }
}

TEST(ToneDecoder, AnEmptyBlockChangesNothing) {
    const auto samples = render(QStringLiteral("CQ DE 73"), 25);
    const auto plain = decode(samples, 48000);
    ToneDecoder decoder(48000);
    std::vector<DecoderEvent> events;
    for (std::size_t at = 0; at < samples.size(); at += 4096) {
        EXPECT_TRUE(decoder.process({}).empty());
        const auto some = decoder.process(
            std::span(samples).subspan(at, std::min<std::size_t>(4096, samples.size() - at)));
        events.insert(events.end(), some.begin(), some.end());
    }
    EXPECT_TRUE(decoder.process({}).empty());
    const auto last = decoder.finish();
    events.insert(events.end(), last.begin(), last.end());
    EXPECT_EQ(events, plain.events);
}

TEST(ToneDecoder, HoldsEventsBackUntilSixMarksHaveBeenHeard) {
    struct Case {
        const char* text;
        bool fromProcess; // whether any event comes before the end
    };
    // "ET AT" has five marks, "ET ATEE" six before its last. The stream stops at the last mark, so
    // the last letter and the word gap can only come from the end.
    for (const Case& c : {Case{"ET AT", false}, Case{"ET ATEE", true}, Case{"TT", false}}) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        ToneRendering how;
        how.tail = 0;
        const auto result = decode(render(text, 20, how), 48000);
        EXPECT_EQ(!result.fromProcess.empty(), c.fromProcess);
        EXPECT_EQ(result.text, heard(text));
        ASSERT_FALSE(result.fromFinish.empty());
        EXPECT_EQ(result.fromFinish.back(), DecoderEvent::makeWordGap());
    }
}

TEST(ToneDecoder, AShortStreamIsDecodedFromTheFinalUnit) {
    // Five marks never start the decoder early; the letters come from a unit of 0.08 s.
    const auto result = decode(render(QStringLiteral("ET AT"), 15), 48000);
    EXPECT_TRUE(result.fromProcess.empty());
    EXPECT_EQ(result.text, "ET AT ");
    ASSERT_TRUE(result.wpm);
    EXPECT_GT(*result.wpm, 10);
}

// MARK: Glitches

namespace {

// Inserts a mark (a click) or cuts a gap (a drop-out) into a timeline.
MorseTimeline withClick(MorseTimeline timeline, double start, double duration) {
    timeline.marks.push_back({start, duration});
    std::sort(timeline.marks.begin(), timeline.marks.end(),
              [](const TimedMark& a, const TimedMark& b) { return a.start < b.start; });
    return timeline;
}

MorseTimeline withDropOut(MorseTimeline timeline, std::size_t markIndex, double gap) {
    const TimedMark mark = timeline.marks.at(markIndex);
    const double middle = mark.start + mark.duration / 2;
    timeline.marks[markIndex] = {mark.start, middle - gap / 2 - mark.start};
    timeline.marks.insert(timeline.marks.begin() + static_cast<std::ptrdiff_t>(markIndex) + 1,
                          {middle + gap / 2, mark.end() - middle - gap / 2});
    return timeline;
}

} // namespace

TEST(ToneDecoder, DropsClicksAndDropOuts) {
    // 15 wpm: a dit of 80 ms, so 0.3 dit is 24 ms once decoding has started.
    const MorseTimeline sos = Encoder::timeline(QStringLiteral("SOS SOS"), MorseTiming(15));
    const double dit = 0.08;
    // The first O starts at 5 units: its first dah is mark 3. The second SOS starts at
    // 9 + 3 + 9 + 7 = 28 units with mark 9; its O's middle dah is mark 13.
    ASSERT_EQ(sos.marks.size(), 18U);
    struct Case {
        const char* name;
        MorseTimeline timeline;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a 6 ms click in a letter gap before decoding", withClick(sos, 4.5 * dit, 0.006),
         "SOS SOS "},
        {"a 6 ms drop-out inside a dah before decoding", withDropOut(sos, 3, 0.006), "SOS SOS "},
        {"a 15 ms click in the word gap after decoding", withClick(sos, 24 * dit, 0.015),
         "SOS SOS "},
        {"a 15 ms drop-out in a dah after decoding", withDropOut(sos, 13, 0.015), "SOS SOS "},
        // A gap of most of a dit is a real gap: the middle dah of O splits, and O becomes X.
        {"a 60 ms gap splits the dah", withDropOut(sos, 13, 0.06), "SOS SXS "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToneRendering how;
        how.ramp = 0.002;
        const auto result = decode(renderTone(c.timeline, how), 48000);
        EXPECT_EQ(result.text, c.expected);
    }
}

// MARK: Moving the lock

TEST(ToneDecoder, MovesItsLockToASecondTone) {
    ToneRendering first;
    first.pitch = 600;
    first.tail = 1.0;
    ToneRendering second;
    second.pitch = 900;
    second.leadIn = 0;
    auto samples = render(QStringLiteral("PARIS PARIS"), 20, first);
    const auto more = render(QStringLiteral("CQ CQ"), 20, second);
    samples.insert(samples.end(), more.begin(), more.end());
    const auto result = decode(samples, 48000);
    ASSERT_TRUE(result.pitch);
    EXPECT_NEAR(*result.pitch, 900, 2);
    EXPECT_EQ(result.text, "PARIS PARIS CQ CQ ");
}

// MARK: Inputs with no Morse in them

TEST(ToneDecoder, FindsNothingWhereThereIsNoKeyedTone) {
    const double nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto noise = [](std::uint64_t seed) {
        ToneRendering how;
        how.amplitude = 0.5;
        how.snrDb = 0; // noise as loud as a tone would be, with no tone at all
        how.seed = seed;
        how.leadIn = 10;
        how.tail = 0;
        return renderTone({}, how);
    };
    struct Case {
        const char* name;
        std::vector<float> samples;
    };
    ToneRendering steady; // one long unkeyed tone: a peak without keying contrast
    steady.leadIn = 0;
    steady.tail = 0;
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"silence", std::vector<float>(480000, 0.0F)},
        {"white noise", noise(1)},
        {"other white noise", noise(2)},
        {"a steady unkeyed tone", renderTone({{{0, 8}}, {}, 8}, steady)},
        {"not a number", std::vector<float>(96000, static_cast<float>(nan))},
        {"infinities", std::vector<float>(96000, inf)},
        {"alternating infinities",
         [&] {
             std::vector<float> v(96000, inf);
             for (std::size_t i = 1; i < v.size(); i += 2) {
                 v[i] = -inf;
             }
             return v;
         }()},
        {"huge values", std::vector<float>(96000, 3e38F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decode(c.samples, 48000);
        EXPECT_TRUE(result.events.empty());
        EXPECT_EQ(result.pitch, std::nullopt);
        EXPECT_EQ(result.wpm, std::nullopt);
        EXPECT_GE(result.quality, 0);
        EXPECT_LT(result.quality, 0.5);
    }
}

TEST(ToneDecoder, TreatsBadSamplesInsideASignalAsSilence) {
    auto samples = render(pangram, 20);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < samples.size(); i += 997) {
        samples[i] = bad[(i / 997) % 3];
    }
    const auto result = decode(samples, 48000);
    EXPECT_EQ(result.text, heard(pangram));
    ASSERT_TRUE(result.pitch);
    EXPECT_NEAR(*result.pitch, 600, 1);
}

// MARK: Noise

namespace {

// The lowest signal-to-noise ratio (as ToneRendering defines it: sine power while keyed over
// the variance of noise white across 0...24 kHz) at which the pangram at 20 wpm, seeds 1 to 6,
// still decoded exactly when this was measured. It lay between -9.5 and -10.5 dB over 12, 20
// and 30 wpm; tests keep a margin above it.
constexpr double lowestSnrDb = -9.5;
constexpr double marginDb = 3.5;

} // namespace

TEST(ToneDecoder, ReadsThroughNoiseAFewDecibelsAboveItsLimit) {
    for (const double wpm : {12.0, 20.0, 30.0}) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << wpm << " wpm, seed " << seed);
            ToneRendering how;
            how.snrDb = lowestSnrDb + marginDb;
            how.seed = seed;
            const auto result = decode(render(pangram, wpm, how), 48000);
            EXPECT_EQ(result.text, heard(pangram));
            ASSERT_TRUE(result.pitch);
            EXPECT_NEAR(*result.pitch, 600, 2);
        }
    }
}

TEST(ToneDecoder, ReportsTheLowestSnrItReadsExactly) {
    // Steps down from the margin in half decibels until the first miss.
    double lowest = std::numeric_limits<double>::quiet_NaN();
    for (double snr = lowestSnrDb + marginDb; snr > -30; snr -= 0.5) {
        ToneRendering how;
        how.snrDb = snr;
        if (decode(render(pangram, 20, how), 48000).text != heard(pangram)) {
            break;
        }
        lowest = snr;
    }
    std::cout << "lowest SNR read exactly at 20 wpm: " << lowest << " dB\n";
    RecordProperty("lowestSnrDb", std::to_string(lowest));
    // Half a decibel of slack: another machine's FFT may round its last bits differently.
    EXPECT_LE(lowest, lowestSnrDb + 0.5);
    // Far below the limit, the noise must win: the rendering really adds it.
    ToneRendering drowned;
    drowned.snrDb = lowestSnrDb - 6;
    EXPECT_NE(decode(render(pangram, 20, drowned), 48000).text, heard(pangram));
}
