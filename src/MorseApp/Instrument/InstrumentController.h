#pragma once

#include "MorseApp/Instrument/InstrumentKeying.h"
#include "MorseApp/Instrument/InstrumentRouting.h"
#include "MorseApp/Instrument/InstrumentState.h"
#include "MorseApp/Instrument/MachineSender.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Instrument/MachinePage.h"
#include "MorseApp/Instrument/PaddleKeyer.h"
#include "MorseApp/Instrument/PaddleLevers.h"
#include "MorseApp/Instrument/TapKeyer.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Clock.h"
#include "MorseCore/HandKey.h"
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/KeyRouter.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/Published.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TapeLog.h"
#include "MorseCore/Transcript.h"
#include "MorseMachine/MachineDriving.h"
#include "MorseMachine/MachineEvent.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// The instrument on the main thread: it turns key edges, the on-screen knob, the keyers'
// transitions and the places' requests into the model's inputs, and performs the model's outputs
// in order on the sound, the machine page, the transcript and the letter stream. It ticks the
// model 30 times a second while something moves (the motor, the lever, a letter open), with
// one tick on the end of the motor's run-on and one when a pending word gap falls due; motion
// never waits for that word gap's tick, so a letter closes on its letter gap after any rest.
//
// Two parts of it have a class of their own, reached through the controller:
// - sender(): plays texts and recorded tapes through the machine (`MachineSender`), e.g.
//   `controller.sender().sendText(text, timing)`;
// - page(): the machine page's own state, its queue of commands and its redraw after a reload
//   (`MachinePage`), e.g. `controller.page().showGhost(code, label, std::nullopt)`.
// A place routes the instrument for itself with one value, `controller.route(routing)`, and
// hears it through the letter stream (subscribe), its published state (state()) and the signals
// below.
//
// Every operation is main thread only, except where a comment says otherwise. Scheduled actions
// and the keyers' deliveries hold the controller weakly: after it is gone they do nothing.
class InstrumentController final : public QObject,
                                   public PlaceText,
                                   private MachineSender::Instrument,
                                   private MachinePage::Instrument {
    Q_OBJECT

public:
    // How long the paper motor runs on after the last release (the paper tape's run-on).
    static constexpr double runOn = TapeLog::runOn;
    static constexpr double tickInterval = 1.0 / 30.0;

    // Builds the keyers on `sound` at the model's settings. Nothing reaches the sound or the page.
    // Without a scheduler, precise one-shot timers on this object's thread are used.
    InstrumentController(InstrumentModel model, std::shared_ptr<SoundDriving> sound,
                         std::shared_ptr<MachineDriving> machine, Clock clock,
                         Scheduler schedule = {}, QObject* parent = nullptr);
    ~InstrumentController() override;

    // Sending texts and tapes through the machine.
    MachineSender& sender() { return m_sender; }
    const MachineSender& sender() const { return m_sender; }
    // The machine page's finish, ghost tape, framing and view.
    MachinePage& page() { return m_page; }
    const MachinePage& page() const { return m_page; }

    // Where keys, letters and the knob go, applied whole. The letter stream's surface changes and
    // the decoder stops expecting a letter, also when the routing is the one in force.
    void route(const InstrumentRouting& routing);
    const InstrumentRouting& routing() const { return m_routing; }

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
    // An event of the page: the knob, or "ready", which gets the whole state drawn again.
    void machineEvent(const MachineEvent& event);

    // Transitions of the keyers, on the main thread. Stale ones (an older generation; a paddle
    // transition with straight keying) are dropped.
    void tapTransition(const TapKeyer::Transition& transition);
    void paddleTransition(const PaddleKeyer::Transition& transition);

    // Listeners of a surface hear while the routing names it (harness listeners always).
    ListenerToken subscribe(Surface surface, InstrumentListener listener);

    // The straight key of a keying thread (the key input thread, a session-wide key tap).
    TapKeyer& tapKeyer() { return *m_tapKeyer; }
    // The same for a keying thread that may outlive the controller: once it is gone, nothing.
    std::weak_ptr<TapKeyer> tapKeys() const { return m_tapKeyer; }
    // The paddles, for keying from another thread. Any thread may use the result.
    PaddleLevers paddleLevers() const { return PaddleLevers(m_keyer); }
    // A paddle went down on a keying thread, which moved the lever itself: a send is cut and the
    // press announced, as for a paddle keyed here.
    void leverPressed();
    // The paddle keyer thread's id, for its priority.
    pid_t keyerThread() const { return m_keyer->threadId(); }

    // Whether the primary mouse button is down; a knob whose mouse-up went elsewhere is let go
    // by the next tick with the lever down. The platform's state unless set.
    void setPrimaryMouseDown(std::function<bool()> isDown);

    // The text, the code being keyed and what can be cleared, published only when they change.
    const Published<InstrumentState>& state() const { return m_state; }
    const QString& text() const { return m_state.value().text; }
    const QString& current() const { return m_state.value().current; }
    bool canClear() const override { return m_state.value().canClear; }
    bool stageHasMarks() const { return m_state.value().stageHasMarks; }
    // The keying mode and the key context, published only when one of them changes.
    const Published<InstrumentKeying>& keying() const { return m_keying; }

    QString morse() const { return m_transcript.morse(); }
    const Transcript& transcript() const { return m_transcript; }
    QString copyableText() const override { return text(); }
    QString copyableMorse() const override { return morse(); }

    // Requests of the places, passed to the model.
    void endLetter();
    void feedClear(double cm);
    // Prints the letters a held send kept back, as the machine's own output.
    void revealHeldGlyphs();
    void forgetHeldGlyphs();
    void calibrate(const MorseCode& code, const QString& label);
    void cancelCalibration();
    void restartSession();
    void restartHand() { m_model.restartHand(); }
    const SessionTape& sessionTape() const { return m_model.session(); }
    bool letterPending() const { return m_model.letterPending(); }
    double handUnit() const override { return m_model.decoderUnit(); }
    const std::optional<Expectation>& expected() const { return m_model.expected(); }
    // Only the surface that hears may set what the decoder expects.
    void expect(std::optional<Expectation> expectation, Surface from);

    // The model, read only: its paper tape and settings.
    const InstrumentModel& model() const { return m_model; }
    const InstrumentSettings& settings() const { return m_settings; }
    // The clock key event times are on.
    const Clock& clock() const { return m_clock; }

signals:
    // A key press was accepted and performed (not on releases).
    void pressed();
    // On every tick while the lever is down.
    void leverHeld();

private:
    using Outputs = std::vector<InstrumentOutput>;
    using Completion = MachineSender::Completion;

    // MachineSender::Instrument.
    void releaseHand() override;
    void playInput(const InstrumentInput& input) override;
    void stopMachine(double at) override;
    // MachinePage::Instrument.
    const TapeLog& paper() const override { return m_model.tape(); }
    bool leverDown() const override { return m_leverDown; }
    bool sendRunning() const override { return m_sender.running(); }
    void releaseKnob() override;
    void catchUp() override { tick(); }

    // A keyer's delivery, called on its thread: counts the transition in flight and hands it to
    // `handle` on the main thread while the controller lives.
    template <typename Transition>
    std::function<void(const Transition&)>
    deliverTo(void (InstrumentController::*handle)(const Transition&));
    // A debug line of the keying log: a straight-key edge as this thread comes to it.
    void logEdge(bool down, double at, const char* from) const;
    void handle(const InstrumentInput& input, bool soundDone, bool machine);
    // `soundDone`: the live key sound was made elsewhere; `machine`: the outputs come from a
    // playback, not a hand.
    void perform(const Outputs& outputs, bool soundDone, bool machine);
    void publish();
    void updateTicking();
    void cancelTick();
    void scheduleTick(double delay);
    static void call(const Completion& completion);

    InstrumentModel m_model;
    InstrumentSettings m_settings;
    KeyingMode m_mode;
    std::shared_ptr<SoundDriving> m_sound;
    Clock m_clock;
    Scheduler m_schedule;
    InstrumentRouting m_routing;
    long m_anywhereLetters = 0; // the letters read for Type Anywhere, for the log
    std::function<bool()> m_isPrimaryMouseDown;
    std::shared_ptr<PaddleKeyer> m_keyer;
    std::shared_ptr<TapKeyer> m_tapKeyer;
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
    // When the armed tick falls due, on the clock; meaningful while `m_cancelTick` is set.
    double m_tickDue = 0;
    // Edges the keying threads have posted to this thread and it has not handled yet.
    std::shared_ptr<std::atomic<int>> m_edgesInFlight = std::make_shared<std::atomic<int>>(0);
    // Kept between ticks so that an idle tick allocates nothing once warmed up.
    Outputs m_tickOutputs;

    Published<InstrumentState> m_state{InstrumentState{}};
    Published<InstrumentKeying> m_keying;

    MachinePage m_page;
    MachineSender m_sender;
    // Scheduled actions and keyer deliveries hold the controller through this.
    std::shared_ptr<InstrumentController*> m_self;
};

} // namespace kestrune
