#pragma once

#include "MorseAudio/SoundDriving.h"
#include "MorseCore/Clock.h"
#include "MorseCore/GlyphDisplay.h"
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/SendPiece.h"
#include "MorseCore/SessionTape.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

class MachinePage;

// Plays typed texts and recorded tapes through the machine. The sound core plays a send's
// timeline itself, scheduled at an exact host time and handed over in pieces; in step with it
// the instrument is fed the send's machine inputs, so that the lever moves and the paper prints
// as if a hand keyed them, and the page commands wait the output latency measured at the start,
// so that the page shows a mark when it is heard. Built and owned by the instrument controller;
// places reach it as `controller.sender()`.
//
// Keying, another send, the controller's releaseAll() and clear(), and stopSending() cut a send.
// Its completion is called on the main thread exactly once for a send that began (after the
// operation that ended the send has done its own work), never for a refused one. Main thread
// only; scheduled steps hold the sender weakly.
class MachineSender final : public QObject {
    Q_OBJECT

public:
    using Piece = SendPiece;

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
    // The audio output latency in seconds.
    using OutputLatency = std::function<double()>;

    // What a send drives on the instrument besides the sound: the instrument controller.
    class Instrument {
    public:
        // Lets go of whatever holds the key, before a send begins.
        virtual void releaseHand() = 0;
        // Performs one machine input of the send; the sound core already plays its marks.
        virtual void playInput(const InstrumentInput& input) = 0;
        // Stops the machine of a send cut short at `at`: an open mark closes, the paper runs on.
        virtual void stopMachine(double at) = 0;

    protected:
        ~Instrument() = default;
    };

    MachineSender(Instrument& instrument, MachinePage& page, std::shared_ptr<SoundDriving> sound,
                  Clock clock, Scheduler schedule, QObject* parent = nullptr);
    ~MachineSender() override;

    // Sends `text` at `timing`; `labels` are printed under the glyphs (their own printed forms
    // when none). False, changing nothing, when the text has no marks (no codable character, an
    // unusable speed) or the labels are not one per glyph.
    bool sendText(const QString& text, const MorseTiming& timing,
                  std::optional<std::vector<QString>> labels = std::nullopt,
                  GlyphDisplay display = GlyphDisplay::shown, SendCompletion completion = {});
    // Replays a recorded tape. False, changing nothing, when the tape has no marks.
    bool sendTape(const SessionTape& tape, SendCompletion completion = {});
    // Ends a running send as not completed; with `printingCut` the letter being sent prints at
    // once. Without a send, lets the page catch up with everything queued.
    void stopSending(bool printingCut = false);
    bool isSending() const { return m_isSending; }

    // Where the output latency is read at each send's start; none (the default) is 0 s.
    void setOutputLatency(OutputLatency latency);

    // Per glyph of `timeline`, the index of its first mark; none for a glyph without marks.
    static std::vector<std::optional<std::size_t>> firstMarks(const MorseTimeline& timeline);
    // The pieces a timeline is sent in: the whole of it when short, else cut at word starts,
    // else letter starts, into pieces of at most `maxChunkMarks` marks without glyphs.
    static std::vector<Piece> pieces(const MorseTimeline& timeline);
    // The pieces of a tape whose first mark starts at 0.
    static std::vector<Piece> pieces(const SessionTape& rebased);

signals:
    void isSendingChanged(bool isSending);
    // A send begins (after the page's light dims, before its first piece is asked for).
    void sendBegan();
    // The glyph of the running send whose first mark the page shows now, the output latency
    // after it sounded; none at the send's end.
    void sendingGlyph(std::optional<int> glyph);

private:
    // The controller cuts sends for keying, moves them on with its ticks and holds its page
    // commands back by the running send's latency.
    friend class InstrumentController;

    // What an operation that ended a send calls as its very last step; empty when none.
    using Completion = std::function<void()>;
    struct Sending;
    using Step = void (MachineSender::*)(std::uint64_t generation);

    // Cuts a running send and returns its completion; without one, flushes the page's queue.
    [[nodiscard]] Completion cut();
    // Performs the running send's due events and schedules the rest; ends it when all are done.
    void advance();
    // How long the page commands performed now wait: the running send's latency, else 0.
    double pictureLatency() const;
    bool running() const { return m_sending != nullptr; }
    void showGlyph(std::optional<int> glyph) { emit sendingGlyph(glyph); }

    void begin(std::shared_ptr<Sending> sending);
    void startPlayback(std::uint64_t generation);
    void advanceSend(std::uint64_t generation);
    void scheduleHandover(Sending& sending);
    void handover(std::uint64_t generation);
    // Ends `sending` if it still runs and returns what tells its owner; empty otherwise.
    Completion finish(const std::shared_ptr<Sending>& sending, bool completed, bool printingCut);
    bool runs(std::uint64_t generation) const;
    // Schedules `step` of the send `generation`, holding the sender weakly.
    Cancel scheduleStep(std::uint64_t generation, double delay, Step step);
    void setIsSending(bool sending);
    static void call(const Completion& completion);

    Instrument& m_instrument;
    MachinePage& m_page;
    std::shared_ptr<SoundDriving> m_sound;
    Clock m_clock;
    Scheduler m_schedule;
    OutputLatency m_outputLatency;
    // The running send; each send has its own generation, and a scheduled action of any other
    // generation does nothing.
    std::shared_ptr<Sending> m_sending;
    std::uint64_t m_sendGeneration = 0;
    bool m_isSending = false;
    std::shared_ptr<MachineSender*> m_self;
};

} // namespace kestrune
