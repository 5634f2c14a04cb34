#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/PaddleLevers.h"
#include "MorseApp/Instrument/PictureQueue.h"
#include "MorseCore/PlaceText.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Clock.h"
#include "MorseCore/GlyphDisplay.h"
#include "MorseCore/HandKey.h"
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/KeyRouter.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/SendPiece.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TapeLog.h"
#include "MorseCore/Transcript.h"
#include "MorseMachine/Framing.h"
#include "MorseMachine/MachineCommand.h"
#include "MorseMachine/MachineDriving.h"
#include "MorseMachine/MachineEvent.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// The instrument on the main thread: it turns key edges, the on-screen knob, the keyers'
// transitions and the places' requests into the model's inputs, and performs the model's outputs
// in order on the sound, the machine page, the transcript and the letter stream. It ticks the
// model 30 times a second while something moves (the motor, the lever, a code being keyed), with
// one tick on the end of the motor's run-on and one when a pending word gap falls due.
//
// Every operation is main thread only, except where a comment says otherwise. Scheduled actions
// and the keyers' deliveries hold the controller weakly: after it is gone they do nothing.
class InstrumentController final : public QObject, public PlaceText {
    Q_OBJECT

public:
    using Piece = SendPiece;

    // How long the paper motor runs on after the last release (the paper tape's run-on).
    static constexpr double runOn = TapeLog::runOn;
    static constexpr double tickInterval = 1.0 / 30.0;
    // Bounds of the dit length a ghost tape is drawn at, in seconds.
    static constexpr double minGhostUnit = 0.06;
    static constexpr double maxGhostUnit = 0.2;
    // The paper's feed rate while its motor runs, cm/s.
    static constexpr double feedRate = TapeLog::speed;

    // Marks per piece of a send: the sound core takes at most 4096 in one request.
    static constexpr int maxChunkMarks = 4000;
    // How far ahead of now the first piece is scheduled, so a busy main thread makes no gap.
    static constexpr double startLead = 0.06;
    // A refused play request is tried again this often, at most `maxRetries` times.
    static constexpr double retryInterval = 0.002;
    static constexpr int maxRetries = 10;
    // A later piece is handed over this long after the previous piece's last mark has ended...
    static constexpr double handoverAfter = 0.005;
    // ...but never earlier than this long before its own start.
    static constexpr double handoverAhead = 0.9;
    // How much earlier than a glyph's span a mark may start and still count as its first.
    static constexpr double glyphTolerance = 1e-9;

    // Told whether a send ran to its end.
    using SendCompletion = std::function<void(bool completed)>;

    // Builds the keyers on `sound` at the model's settings. Nothing reaches the sound or the page.
    // Without a scheduler, precise one-shot timers on this object's thread are used.
    InstrumentController(InstrumentModel model, std::shared_ptr<SoundDriving> sound,
                         std::shared_ptr<MachineDriving> machine, Clock clock,
                         Scheduler schedule = {}, QObject* parent = nullptr);
    ~InstrumentController() override;

    // Switches and hooks, set by the owners of places.
    bool transcribing = true;                               // hand-keyed letters enter the text
    bool knobKeys = true;                                   // the on-screen knob keys the machine
    KeyContext keyContext = KeyContext::instrument;         // where key presses go
    std::function<void()> onPress;                          // after every accepted press
    std::function<void()> whileLeverDown;                   // on every tick with the lever down
    std::function<void()> onSend;                           // a send begins
    std::function<void(std::optional<int>)> onSendingGlyph; // the sent glyph being shown
    std::function<double()> outputLatency = [] { return 0.0; }; // seconds
    // Whether the primary mouse button is down; a knob whose mouse-up went elsewhere is let go
    // by the next tick with the lever down. Defaults to the platform's state.
    std::function<bool()> isPrimaryMouseDown;

    // A routed key edge with the event's time: straight edges in straight keying, dit and dah
    // edges with paddles; everything else is ignored.
    void key(const RoutedKey& key, double at);
    // The page's knob was pressed or released.
    void knob(bool down);
    void tick();
    // Cuts a send, lets go of whatever holds the key.
    void releaseAll();
    // Lets go of the key and drops the letter being keyed.
    void cancelPress();
    // Cuts a send, lets go of the key, empties the paper, the transcript and the drawn tape.
    void clear() override;
    // Drops the letter being keyed; with none, deletes the last letter of the text.
    void deleteLastLetter();
    void forgetPendingLetter();
    // Settings already in force change nothing, not even the keyer.
    void apply(const InstrumentSettings& settings);

    // Transitions of the keyers, on the main thread. Stale ones (an older generation; a paddle
    // transition with straight keying) are dropped.
    void tapTransition(const TapKeyer::Transition& transition);
    void paddleTransition(const PaddleKeyer::Transition& transition);

    // Which surface hears the letter stream; setting it drops the model's expectation.
    std::optional<Surface> activeSurface() const { return m_stream.active(); }
    void setActiveSurface(std::optional<Surface> surface);
    ListenerToken subscribe(Surface surface, InstrumentListener listener);

    // The tap keyer, keyed from the key tap's thread.
    TapKeyer& tapKeyer() { return *m_tapKeyer; }
    // The paddles, for keying from another thread. Any thread may use the result.
    PaddleLevers paddleLevers() const { return PaddleLevers(m_keyer); }

    // Published values; each signal fires only when its value changed.
    const QString& text() const { return m_text; }
    // The code being keyed, "·" for a dit and "–" for a dah.
    const QString& current() const { return m_current; }
    bool canClear() const override { return m_canClear; }
    bool stageHasMarks() const { return m_stageHasMarks; }
    const QString& finish() const { return m_finish; }

    QString morse() const { return m_transcript.morse(); }
    const Transcript& transcript() const { return m_transcript; }
    QString copyableText() const override { return m_text; }
    QString copyableMorse() const override { return morse(); }

    // The machine page's own state.
    // An unknown finish shows "silver"; the finish already shown sends nothing.
    void setFinish(const QString& id);
    // Shows the guide strip of `code` at `unit` (the hand's estimate when none), clamped.
    void showGhost(const MorseCode& code, const QString& label, std::optional<double> unit);
    void clearGhost();
    void setFraming(Framing framing);
    std::optional<Framing> framing() const { return m_framing; }
    void resetView();
    // An event of the page: the knob, or "ready", which gets the whole state resent.
    void machineEvent(const MachineEvent& event);
    // The unit clamped to 0.06...0.2 s; a unit that is not a number gives the lower bound.
    static double ghostUnit(double unit);
    // Everything the page shows, for a page that has lost what it drew.
    std::vector<MachineCommand> stateCommands() const;

    // Sending through the machine. A send sounds on the sound core's scheduled playback while the
    // model is fed its machine inputs in step; page commands wait the output latency measured at
    // its start. Keying, another send, releaseAll(), clear() and stopSending() cut it. The
    // completion is called on the main thread exactly once for a send that began (after the
    // operation that ended the send has done its own work), never for a refused one.

    // Sends `text` at `timing`; `labels` are printed under the glyphs (their own printed forms
    // when none). False, changing nothing, when the text has no marks (no codable character, an
    // unusable speed) or the labels are not one per glyph.
    bool sendText(const QString& text, const MorseTiming& timing,
                  std::optional<std::vector<QString>> labels = std::nullopt,
                  GlyphDisplay display = GlyphDisplay::shown, SendCompletion completion = {});
    // Replays a recorded tape. False, changing nothing, when the tape has no marks.
    bool sendTape(const SessionTape& tape, SendCompletion completion = {});
    // Ends a running send as not completed; with `printingCut` the letter being sent prints at
    // once. Without a send, flushes the picture queue.
    void stopSending(bool printingCut = false);
    bool isSending() const { return m_isSending; }

    // Per glyph of `timeline`, the index of its first mark; none for a glyph without marks.
    static std::vector<std::optional<std::size_t>> firstMarks(const MorseTimeline& timeline);
    // The pieces a timeline is sent in: the whole of it when short, else cut at word starts,
    // else letter starts, into pieces of at most `maxChunkMarks` marks without glyphs.
    static std::vector<Piece> pieces(const MorseTimeline& timeline);
    // The pieces of a tape whose first mark starts at 0.
    static std::vector<Piece> pieces(const SessionTape& rebased);

    // Requests of the places, passed to the model.
    void endLetter();
    void feedClear(double cm);
    // Prints the letters a held send kept back, as the machine's own output.
    void revealHeldGlyphs();
    void forgetHeldGlyphs();
    void calibrate(const MorseCode& code, const QString& label);
    void cancelCalibration();
    void restartSession();
    const SessionTape& sessionTape() const { return m_model.session(); }
    bool letterPending() const { return m_model.letterPending(); }
    double handUnit() const { return m_model.decoderUnit(); }
    const std::optional<Expectation>& expected() const { return m_model.expected(); }
    // Only the surface that hears may set what the decoder expects.
    void expect(std::optional<Expectation> expectation, Surface from);

    // The model, read only: its paper tape and settings.
    const InstrumentModel& model() const { return m_model; }
    const InstrumentSettings& settings() const { return m_settings; }
    // The clock key event times are on.
    const Clock& clock() const { return m_clock; }

signals:
    void textChanged(const QString& text);
    void currentChanged(const QString& current);
    void canClearChanged(bool canClear);
    void stageHasMarksChanged(bool stageHasMarks);
    void finishChanged(const QString& finish);
    void isSendingChanged(bool isSending);

private:
    using Outputs = std::vector<InstrumentOutput>;
    // What an operation that ended a send calls as its very last step; empty when none.
    using Completion = std::function<void()>;

    struct Sending;
    using SendingStep = void (InstrumentController::*)(std::uint64_t generation);

    // Cuts a running send and returns its completion; without one, flushes the picture queue.
    Completion endSendBeforeKeying();
    void begin(std::shared_ptr<Sending> sending);
    void startPlayback(std::uint64_t generation);
    void advanceSend(std::uint64_t generation);
    // Performs the running send's due events and schedules the rest; ends it when all are done.
    void advancePlayback();
    void scheduleHandover(Sending& sending);
    void handover(std::uint64_t generation);
    // Ends `sending` if it still runs and returns what tells its owner; empty otherwise.
    Completion finish(const std::shared_ptr<Sending>& sending, bool completed, bool printingCut);
    bool runs(std::uint64_t generation) const;
    // Schedules `step` of the send `generation`, holding the controller weakly.
    Cancel scheduleStep(std::uint64_t generation, double delay, SendingStep step);
    void setIsSending(bool sending);
    double pictureLatency() const;
    void releaseHand();
    void handle(const InstrumentInput& input, bool soundDone, bool machine);
    // `soundDone`: the live key sound was made elsewhere; `machine`: the outputs come from a
    // playback, not a hand.
    void perform(const Outputs& outputs, bool soundDone, bool machine);
    void publish();
    void updateTicking();
    void cancelTick();
    void scheduleTick(double delay);
    void applyPicture(const PictureQueue::Item& item);
    void sendToMachine(const std::vector<MachineCommand>& commands);
    static void call(const Completion& completion);

    InstrumentModel m_model;
    InstrumentSettings m_settings;
    KeyingMode m_mode;
    std::shared_ptr<SoundDriving> m_sound;
    std::shared_ptr<MachineDriving> m_machine;
    Clock m_clock;
    Scheduler m_schedule;
    std::shared_ptr<PaddleKeyer> m_keyer;
    std::unique_ptr<TapKeyer> m_tapKeyer;
    LetterStream m_stream;
    std::int64_t m_tapGeneration = 0;
    bool m_tapHeld = false;
    std::int64_t m_keyerGeneration = 0;

    Transcript m_transcript;
    std::int64_t m_publishedVersion = 0;
    MorseCode m_currentCode;
    bool m_leverDown = false;
    std::optional<double> m_handDownAt;
    bool m_knobHeld = false;
    bool m_motorOn = false;
    std::optional<double> m_runOnEnd;
    Cancel m_cancelTick;
    // Kept between ticks so that an idle tick allocates nothing once warmed up.
    Outputs m_tickOutputs;

    QString m_text;
    QString m_current;
    bool m_canClear = false;
    bool m_stageHasMarks = false;
    QString m_finish;
    std::optional<MachineCommand> m_ghost;
    std::optional<Framing> m_framing;

    // The running send; each send has its own generation, and a scheduled action of any other
    // generation does nothing.
    std::shared_ptr<Sending> m_sending;
    std::uint64_t m_sendGeneration = 0;
    bool m_isSending = false;
    std::unique_ptr<PictureQueue> m_picture;
    // Scheduled actions and keyer deliveries hold the controller through this.
    std::shared_ptr<InstrumentController*> m_self;
};

} // namespace kestrune
