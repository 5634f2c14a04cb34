#pragma once

#include "MorseApp/Instrument/PictureQueue.h"
#include "MorseCore/Clock.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/TapeLog.h"
#include "MorseMachine/Framing.h"
#include "MorseMachine/MachineCommand.h"
#include "MorseMachine/MachineDriving.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// The instrument's side of the machine page: the page's own state (its finish, the ghost tape
// that shows a learner the code to key, the camera framing and the view), the queue that holds
// the instrument's page commands back by the output latency while a send plays, and the whole
// state drawn again when the page reloads. Built and owned by the instrument controller; places
// reach it as `controller.page()`. Every command of the operations below goes to the page at
// once, not through the queue. Main thread only.
class MachinePage final : public QObject {
    Q_OBJECT

public:
    // The paper's feed rate while its motor runs, cm/s.
    static constexpr double feedRate = TapeLog::speed;

    // What the page draws of the instrument besides its own state: the instrument controller.
    class Instrument {
    public:
        virtual const TapeLog& paper() const = 0;
        virtual bool leverDown() const = 0;
        virtual bool sendRunning() const = 0;
        // The hand's dit estimate in seconds, for a ghost drawn at no unit of its own.
        virtual double handUnit() const = 0;
        // A reloaded page holds no knob: the instrument lets go of one the page held.
        virtual void releaseKnob() = 0;
        // Performs what is due now, so that the state drawn is the present one.
        virtual void catchUp() = 0;

    protected:
        ~Instrument() = default;
    };

    // Told the index of a sent glyph when the page shows its first mark; none at a send's end.
    using GlyphShown = std::function<void(std::optional<int> glyph)>;

    // Nothing reaches the page until an operation sends it; the finish shown is "silver".
    MachinePage(Instrument& instrument, std::shared_ptr<MachineDriving> machine, Clock clock,
                Scheduler schedule, GlyphShown glyphShown, QObject* parent = nullptr);
    ~MachinePage() override;

    // The id of the finish shown.
    const QString& finish() const { return m_finish; }
    // An unknown finish shows "silver"; the finish already shown sends nothing.
    void setFinish(const QString& id);
    // Shows the guide strip of `code` at `unit` (the hand's estimate when none), clamped.
    void showGhost(const MorseCode& code, const QString& label, std::optional<double> unit);
    // Forgets the guide strip with one command; nothing when none is shown.
    void clearGhost();
    // None until a framing was set.
    std::optional<Framing> framing() const { return m_framing; }
    void setFraming(Framing framing);
    void resetView();

    // Everything the page shows, for a page that has lost what it drew: the finish, the light,
    // the paper's marks, glyphs and feed, the lever, then the framing and the ghost when set.
    std::vector<MachineCommand> stateCommands() const;

signals:
    void finishChanged(const QString& finish);

private:
    // The instrument's own commands: the controller's outputs and the sender's light and
    // glyph markers.
    friend class InstrumentController;
    friend class MachineSender;

    // Sends `commands` to the page at once, ahead of anything queued.
    void send(const std::vector<MachineCommand>& commands);
    // Queues an item `latency` seconds from now; with none and nothing waiting it goes now.
    void enqueue(PictureQueue::Item item, double latency);
    // Everything queued goes now, in order.
    void flush();
    // The page reloaded and lost what it drew: the knob is let go, the queued commands are
    // dropped (the glyph markers stay), the instrument catches up and the whole state is sent.
    void reloaded();
    void apply(const PictureQueue::Item& item);

    Instrument& m_instrument;
    std::shared_ptr<MachineDriving> m_machine;
    GlyphShown m_glyphShown;
    QString m_finish;
    std::optional<MachineCommand> m_ghost;
    std::optional<Framing> m_framing;
    PictureQueue m_picture;
};

} // namespace kestrune
