#pragma once

#include "MorseCore/IambicKeyer.h"
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TapeLog.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// The sounding machine as a pure state machine: the paper tape, the session tape being
// recorded, the straight-key decoder, an iambic keyer and the bookkeeping that joins them.
// Every input carries its own time (seconds on the owner's clock, never going backwards) and
// every operation returns the outputs to perform, in order. Inputs whose time is not finite are
// ignored. A plain value owned by one thread (the main thread in the application).
//
// A letter's code is the one its `timedLetter` carries, which follows its `glyph` in the same
// list: after a calibration run the last `current` shown is one element short, because the run
// ends with its last press.
class InstrumentModel {
public:
    using Sender = InstrumentSender;

    // A pause longer than this between two calibration presses starts the count again.
    static constexpr double calibrationRestart = 3.0;
    // The narrowest and widest dit a calibration may report, in seconds.
    static constexpr double minCalibratedUnit = 0.03;
    static constexpr double maxCalibratedUnit = 0.4;
    // Outputs of one step are few; one allocation of this many holds nearly all of them.
    static constexpr std::size_t typicalOutputs = 8;

    // Without a sender, the keying decides it: keyer for paddles, hand for the straight key.
    explicit InstrumentModel(const InstrumentSettings& settings,
                             std::optional<Sender> sender = std::nullopt,
                             std::optional<double> handUnit = std::nullopt);

    std::vector<InstrumentOutput> handle(const InstrumentInput& input);
    // The same step written into a caller's list, which is cleared first: a caller that keeps
    // one list ticks without allocating once the list has grown to its working size.
    void handle(const InstrumentInput& input, std::vector<InstrumentOutput>& into);

    // New settings and sender (derived from the keying when none); nothing happens when both
    // are unchanged. A held key is released first unless the keying stays straight, and a new
    // decoder seed waits for an open letter to close.
    std::vector<InstrumentOutput> apply(const InstrumentSettings& settings,
                                        std::optional<Sender> sender = std::nullopt);
    // Closes the letter being keyed at once when the key is up.
    std::vector<InstrumentOutput> endLetter(double at);
    std::vector<InstrumentOutput> forgetLetter();
    // Empties the paper and the session tape; the feed position stays.
    std::vector<InstrumentOutput> clearTape();
    // A new, empty session tape; the paper stays.
    void restartSession();
    // The decoder's estimate of the hand starts afresh from its seed (the calibrated unit, else a
    // learner's), as after a new calibration: presses that were no keying (keys mashed) stop
    // bending what the next letters are read as. A letter being keyed keeps the old estimate.
    void restartHand();
    // Keeps the motor running until the paper has moved `length` cm past the last release.
    std::vector<InstrumentOutput> feedClear(double length, double at);

    void expect(std::optional<Expectation> expectation);
    const std::optional<Expectation>& expected() const { return m_decoder.expected(); }
    bool letterPending() const { return m_decoder.letterPending(); }
    double decoderUnit() const { return m_decoder.ditEstimate(); }
    // When the next tick reports the pending word gap; none when no word gap is pending.
    std::optional<double> wordGapDue() const { return m_decoder.wordGapDue(); }

    // Ends a playback: closes its open mark at `at` and forgets its marks that have no letter.
    std::vector<InstrumentOutput> stopMachine(double at);
    // Prints the letters a playback held back, except those whose paper is gone.
    std::vector<InstrumentOutput> revealHeldGlyphs();
    void forgetHeldGlyphs();
    // Starts measuring the hand on a known code, printed as `label` when done. An empty code
    // does nothing. Only a hand sender's presses count; a keyer's decode as usual.
    void calibrate(MorseCode code, QString label);
    std::vector<InstrumentOutput> cancelCalibration();

    const InstrumentSettings& settings() const { return m_settings; }
    const TapeLog& tape() const { return m_tape; }
    const SessionTape& session() const { return m_session; }
    Sender sender() const { return m_sender; }
    std::optional<double> handUnit() const { return m_handUnit; }

private:
    using Outputs = std::vector<InstrumentOutput>;

    // A stretch of paper, in cm.
    struct Span {
        double start = 0;
        double end = 0;
    };
    struct HeldGlyph {
        QString text;
        Span span;
    };
    struct CalibrationRun {
        MorseCode code;
        QString label;
        std::vector<TimedMark> presses;
        std::vector<Span> marks;
        std::optional<double> lastRelease;
    };
    enum class OpenMark { none, hand, machine, calibration };

    static double seed(Sender sender, const MorseTiming& timing, std::optional<double> handUnit);
    static IambicMode keyerMode(const KeyingMode& keying);

    void noteTime(double t);
    bool calibrating() const;

    void keyDown(double t, Outputs& out);
    void keyUp(double t, Outputs& out);
    void handKeyDown(double t, Outputs& out);
    void handKeyUp(double t, Outputs& out);
    void calibrationKeyDown(double t, Outputs& out);
    void calibrationKeyUp(double t, Outputs& out);
    void machineDown(double t, Outputs& out);
    void machineUp(double t, Outputs& out);
    void printText(const InstrumentInput& input, Outputs& out);
    void keyerTransitions(const std::vector<IambicKeyer::KeyTransition>& transitions, Outputs& out);
    void tickTail(double t, Outputs& out);
    // Releases whatever mark is open at `t`, in the way its kind is released.
    void releaseOpenMark(double t, bool includingMachine, Outputs& out);
    void pressOnPaper(double t, OpenMark kind, Outputs& out);
    Span liftFromPaper(double t, Outputs& out);

    void reportDecoderEvents(const std::vector<DecoderEvent>& events, Outputs& out);
    void reportLetter(const DecoderEvent& event, bool lastOfRun, Outputs& out);
    void reportMotorAndFeed(double t, Outputs& out);
    void reportCurrent(Outputs& out);
    void restartCalibrationCount();
    void finishCalibration(Outputs& out);

    InstrumentSettings m_settings;
    TapeLog m_tape;
    SessionTape m_session;
    StraightKeyDecoder m_decoder;
    IambicKeyer m_keyer;
    bool m_motorWasOn = false;
    MorseCode m_lastCurrent;
    std::vector<Span> m_letterMarks;
    // The presses of those marks, in the same order.
    std::vector<TimedMark> m_letterPresses;
    std::optional<double> m_openMarkStart;
    OpenMark m_openMark = OpenMark::none;
    std::vector<Span> m_machineMarks;
    std::vector<HeldGlyph> m_heldGlyphs;
    std::optional<double> m_latestTime;
    std::optional<double> m_pendingUnit;
    Sender m_sender;
    std::optional<double> m_handUnit;
    std::optional<CalibrationRun> m_calibration;
    std::optional<double> m_openPressStart;
};

} // namespace kestrune
