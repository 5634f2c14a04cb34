#pragma once

#include "MorseCore/StraightKeyDecoder.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct AVTXContext;
struct AVComplexFloat;

namespace kestrune {

// Holds back key edges until they have stood for `minimum` seconds, so that a click is not a
// mark and a drop-out inside a mark does not split it. A committed transition keeps the time of
// its edge, moved no earlier than the one before. A plain value; any thread.
struct GlitchFilter {
    struct Transition {
        bool down = false;
        double at = 0;

        friend bool operator==(const Transition&, const Transition&) = default;
    };

    static constexpr double defaultMinimum = 0.009;

    double minimum = defaultMinimum;
    bool isDown = false;
    std::optional<double> pendingPress;
    std::optional<double> pendingRelease;
    double last = -std::numeric_limits<double>::infinity();

    // At most one transition is committed per call.
    std::optional<Transition> edge(bool down, double at);
    // Commits a pending edge that has held for `minimum` by `to`, the press before the release.
    std::optional<Transition> advance(double to);
    // Commits whatever is pending: the end of the stream.
    std::optional<Transition> flush() { return advance(std::numeric_limits<double>::infinity()); }

    friend bool operator==(const GlitchFilter&, const GlitchFilter&) = default;
};

enum class ToneDecoderError {
    sampleRateOutOfRange, // below `minimumSampleRate`, above `maximumSampleRate` or not a number
    fftSetup,             // the FFT could not be set up
};

// A short sentence for the log.
const char* describe(ToneDecoderError error);

// Reads Morse from mono audio: finds the keyed tone's pitch with an FFT over the last second,
// follows its level in 5 ms hops with tuned single-frequency filters, turns rises and falls
// into key edges with sub-hop timing, drops glitches and hands the edges to a straight-key
// decoder, whose events it returns. Times are seconds from the first sample fed.
//
// Owns its buffers and FFT setup; everything is allocated at construction, and the sample path
// allocates nothing (only the returned events do). One thread at a time, any thread; not for
// the render thread.
class ToneDecoder {
public:
    static constexpr double minimumSampleRate = 2500;
    // Above this the one-second FFT would pass a million points.
    static constexpr double maximumSampleRate = 768'000;
    static constexpr double pitchBandLow = 300;
    static constexpr double pitchBandHigh = 1200;

    static constexpr double analysisSeconds = 0.25;
    static constexpr double hopSeconds = 0.005;
    static constexpr double neighbourNear = 40; // Hz from the peak
    static constexpr double neighbourFar = 160; // Hz from the peak
    static constexpr double sameTone = 30;      // Hz: a pitch this close is the same tone
    static constexpr double lockRatio = 100;    // peak over neighbourhood power
    static constexpr double lockContrast = 4.0; // keying contrast
    static constexpr int contrastMinimumHops = 10;
    static constexpr double contrastHigh = 0.9; // percentile of the marks
    static constexpr double contrastLow = 0.3;  // percentile of the gaps
    static constexpr double scoreFloorDb = 15;  // tone score 0
    static constexpr double scoreSpanDb = 15;   // tone score 1 at 30 dB
    static constexpr double qualityContrastFloor = 2.5;
    static constexpr double qualityContrastSpan = 3.5;
    static constexpr double floorSeed = 1.65;
    static constexpr double lowShare = 0.35;
    static constexpr double lowOverFloor = 2.5;
    static constexpr double highShare = 0.5;
    static constexpr double highOverFloor = 3.5;
    static constexpr double holdOverOffTone = 1.5;
    static constexpr double riseOverOffTone = 2.0;
    static constexpr double glitchDits = 0.3;
    static constexpr double shortestHeldMark = 0.008;
    static constexpr std::size_t heldMarksToStart = 6;
    static constexpr double finalUnit = 0.08;
    static constexpr double staleFactor = 1.3;
    static constexpr double finalTick = 10;
    static constexpr double floorTime = 0.5;   // s: time constant of the quiet level
    static constexpr double peakTime = 1.0;    // s: decay of the mark level
    static constexpr double tiny = 0.000001;   // the least level a floor or a divisor takes
    static constexpr double probeFloor = 50;   // Hz: lowest probe below the tone
    static constexpr double probeCeiling = 50; // Hz below half the sample rate
    // Samples beyond this are clipped, so the float FFT cannot overflow.
    static constexpr float sampleLimit = 1e6F;

    // A sample rate out of range or a failed FFT setup leaves the decoder inert: `error()` says
    // why, and it reports no events, no pitch and no speed.
    explicit ToneDecoder(double sampleRate);
    ~ToneDecoder();
    ToneDecoder(const ToneDecoder&) = delete;
    ToneDecoder& operator=(const ToneDecoder&) = delete;

    const std::optional<ToneDecoderError>& error() const { return m_error; }

    // Blocks of any size; samples that are not finite count as silence.
    std::vector<DecoderEvent> process(std::span<const float> samples);
    // Once, after the last block: closes the last letter and gives the word gap.
    std::vector<DecoderEvent> finish();

    std::optional<double> pitch() const { return m_pitch; }
    double signalQuality() const { return m_signalQuality; }
    std::optional<double> wpm() const;

    double sampleRate() const { return m_sampleRate; }
    int windowLength() const { return m_windowLength; }
    int fftSize() const { return m_fftSize; }
    int bandLow() const { return m_bandLow; }
    int bandHigh() const { return m_bandHigh; }
    int sideNear() const { return m_sideNear; }
    int sideFar() const { return m_sideFar; }
    int hop() const { return m_hop; }
    int analysisInterval() const { return m_analysisInterval; }
    int historyLength() const { return static_cast<int>(m_history.size()); }
    double floorAlpha() const { return m_floorAlpha; }
    double peakDecay() const { return m_peakDecay; }
    // The three off-tone probe frequencies of the locked pitch, in Hz.
    std::optional<std::array<double, 3>> probeFrequencies() const;

private:
    struct PendingStart {
        double magnitude;
        double before;
        double end;
    };
    struct FftDeleter {
        void operator()(AVTXContext* context) const;
    };
    struct AvDeleter {
        void operator()(AVComplexFloat* buffer) const;
    };

    void store(std::span<const float> chunk);
    void runHopFilters(std::int64_t from, std::int64_t to);
    void hopStep(double on, double off, double end);
    void analyse();
    void computePower();
    double measureContrast(double frequency);
    double contrast(std::size_t count);
    void lock(double frequency);
    void settle();
    void keyDown(double at);
    void keyUp(double at);
    void setGlitchMinimum();
    void commit(const GlitchFilter::Transition& transition);
    void commit(const std::optional<GlitchFilter::Transition>& transition);
    void startDecoding(double unit);
    float ringAt(std::int64_t index) const;

    std::optional<ToneDecoderError> m_error;
    double m_sampleRate = 0;
    int m_windowLength = 0;
    int m_fftSize = 0;
    int m_bandLow = 0;
    int m_bandHigh = 0;
    int m_sideNear = 0;
    int m_sideFar = 0;
    int m_hop = 0;
    double m_hopDuration = 0;
    int m_analysisInterval = 0;
    int m_untilAnalysis = 0;

    std::vector<float> m_ring;
    std::int64_t m_written = 0;
    std::vector<float> m_hann;
    std::vector<float> m_frame;
    std::vector<float> m_power;
    std::vector<float> m_twiddleRe;
    std::vector<float> m_twiddleIm;
    std::vector<float> m_sideScratch;
    std::unique_ptr<AVComplexFloat, AvDeleter> m_fftIn;
    std::unique_ptr<AVComplexFloat, AvDeleter> m_fftOut;
    std::unique_ptr<AVTXContext, FftDeleter> m_fft;
    void (*m_fftRun)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;

    std::vector<double> m_history;
    std::size_t m_historyNext = 0;
    std::size_t m_historyCount = 0;
    std::vector<double> m_hopScratch;

    std::optional<double> m_pitch;
    double m_coeff = 0;
    double m_s1 = 0;
    double m_s2 = 0;
    std::array<double, 3> m_probeFrequency{};
    std::array<double, 3> m_probeCoeff{};
    std::array<double, 3> m_p1{};
    std::array<double, 3> m_p2{};
    int m_inHop = 0;
    std::int64_t m_position = 0;

    double m_floor = tiny;
    double m_peak = tiny;
    bool m_isDown = false;
    double m_previous = 0;
    double m_beforePrevious = 0;
    std::optional<PendingStart> m_pendingStart;
    std::int64_t m_lastMarkEnd = 0;
    double m_floorAlpha = 0;
    double m_peakDecay = 0;
    GlitchFilter m_glitch;
    std::optional<StraightKeyDecoder> m_decoder;
    std::vector<GlitchFilter::Transition> m_held;
    std::vector<double> m_heldMarks;
    std::optional<double> m_heldPress;
    std::optional<double> m_markStart;
    std::vector<DecoderEvent> m_events;
    double m_signalQuality = 0;
};

} // namespace kestrune
