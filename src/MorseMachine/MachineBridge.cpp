/*
 * Queues commands for the machine page and sends them as batches of script through a weakly held
 * sink. send() fills the queue, and flush() empties it at once for a key edge, one turn later for
 * other commands, or when the page reports ready. Page messages come back through receive(), which
 * decodes them and passes them on as a signal. The ready and unavailable flags decide whether a
 * command is sent, kept or dropped.
 */
#include "MorseMachine/MachineBridge.h"

#include <QDateTime>

#include <utility>

namespace kestrune {

MachineBridge::MachineBridge(Scheduler schedule, std::weak_ptr<JavaScriptSink> sink,
                             Clock wallClock)
    : m_schedule(std::move(schedule))
    , m_sink(std::move(sink))
    , m_wallClock(std::move(wallClock))
    , m_self(std::make_shared<MachineBridge*>(this)) {}

MachineBridge::~MachineBridge() {
    if (m_cancelFlush) {
        m_cancelFlush();
    }
}

bool MachineBridge::isSink(const JavaScriptSink* sink) const {
    const auto current = m_sink.lock();
    return current && current.get() == sink;
}

double MachineBridge::epochSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void MachineBridge::send(const std::vector<MachineCommand>& commands) {
    // Runs before the unavailable check so that the finish is remembered even when the commands
    // themselves are dropped.
    for (const MachineCommand& command : commands) {
        if (command.kind == MachineCommand::Kind::finish) {
            m_finish = command.id;
        }
    }
    if (m_isUnavailable) {
        return;
    }
    for (MachineCommand command : commands) {
        // A press with its own probe leaves the stored number for a later press; once used, the
        // number is cleared so that only one press carries it.
        if (command.kind == MachineCommand::Kind::press && !command.probe && m_nextPressProbe) {
            command.probe = m_nextPressProbe;
            m_nextPressProbe.reset();
        }
        const bool keyEdge = command.kind == MachineCommand::Kind::press ||
                             command.kind == MachineCommand::Kind::release;
        m_waiting.push_back(std::move(command));
        if (!m_isReady) {
            continue;
        }
        // The flush takes everything queued before the edge too, so the order is kept. A flush
        // already scheduled still runs and returns early if nothing new waits.
        if (keyEdge) {
            flush();
        } else if (!m_flushScheduled && m_schedule) {
            m_flushScheduled = true;
            std::weak_ptr<MachineBridge*> self = m_self;
            m_cancelFlush = m_schedule(0, [self] {
                if (const auto bridge = self.lock()) {
                    (*bridge)->m_flushScheduled = false;
                    (*bridge)->m_cancelFlush = nullptr;
                    (*bridge)->flush();
                }
            });
        }
    }
}

void MachineBridge::flush() {
    if (!m_isReady) {
        return;
    }
    // The queue is emptied before the script runs, so commands sent in response start a new batch.
    std::vector<MachineCommand> batch = std::exchange(m_waiting, {});
    if (batch.empty()) {
        return;
    }
    // Each command is tried alone so that one number JSON cannot hold loses only itself.
    std::vector<MachineCommand> kept;
    kept.reserve(batch.size());
    for (MachineCommand& command : batch) {
        if (command.toJson()) {
            kept.push_back(std::move(command));
        }
    }
    if (kept.empty()) {
        return;
    }
    const auto json = MachineCommand::json(kept);
    if (!json) {
        return;
    }
    // Read before the script is handed over, so the stamp does not include the time evaluate()
    // takes.
    const double sentAt = m_wallClock ? m_wallClock() : epochSeconds();
    if (const auto sink = m_sink.lock()) {
        sink->evaluate(MachineCommand::applyScript(*json));
    }
    for (const MachineCommand& command : kept) {
        if (command.kind == MachineCommand::Kind::press && command.probe) {
            Q_EMIT probeSent(*command.probe, sentAt * 1000.0);
        }
    }
}

Decoded<MachineEvent> MachineBridge::receive(const QVariant& body) {
    return accept(MachineEvent::decode(body));
}

Decoded<MachineEvent> MachineBridge::receive(const nlohmann::json& body) {
    return accept(MachineEvent::decode(body));
}

Decoded<MachineEvent> MachineBridge::accept(Decoded<MachineEvent> event) {
    if (!event) {
        return event;
    }
    // The flag must be set first, because flush() returns at once while the page is not ready.
    if (event->kind == MachineEvent::Kind::ready) {
        m_isReady = true;
        // What waited during loading goes out before the listener resends the whole state.
        flush();
    }
    Q_EMIT pageEvent(*event);
    return event;
}

// The queue is left alone: commands still waiting go out when the new page reports ready.
void MachineBridge::pageWillLoad() {
    m_isReady = false;
    m_isUnavailable = false;
}

// A flush still scheduled finds the page not ready and does nothing; the remembered finish stays.
void MachineBridge::pageUnavailable() {
    m_isReady = false;
    m_isUnavailable = true;
    m_waiting.clear();
}

std::vector<MachineCommand> MachineBridge::commands(const InstrumentOutput& output) {
    using Kind = InstrumentOutput::Kind;
    switch (output.kind) {
    case Kind::lever:
        return {output.down ? MachineCommand::makePress() : MachineCommand::makeRelease()};
    case Kind::markStart:
        return {MachineCommand::makeMarkStart(output.cm)};
    case Kind::markEnd:
        return {MachineCommand::makeMarkEnd(output.cm)};
    case Kind::glyph:
        return {MachineCommand::makeGlyph(output.text, output.atCm)};
    case Kind::feed:
        return {MachineCommand::makeFeed(output.cm, output.rate)};
    // Naming the silent kinds instead of using a default lets a compiler that checks switches
    // report a new kind. Scripter::perform() pairs outputs with commands in the same way, so a
    // change here usually belongs there too.
    case Kind::tone:
    case Kind::motor:
    case Kind::current:
    case Kind::timedLetter:
    case Kind::calibrated:
    case Kind::wordGap:
    case Kind::erase:
        return {};
    }
    return {};
}

} // namespace kestrune
