#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/JsonReader.h"
#include "MorseMachine/MachineCommand.h"
#include "MorseMachine/MachineDriving.h"
#include "MorseMachine/MachineEvent.h"

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// Runs a script in the machine page and ignores its result. Main thread only.
class JavaScriptSink {
public:
    virtual ~JavaScriptSink() = default;
    virtual void evaluate(const std::string& script) = 0;
};

// The one path between the application and the live machine page. Key presses and releases go
// out within the call that produced them; every other command waits one turn of the main loop
// so that what one turn produces reaches the page as one batch. Nothing is sent before the page
// says "ready", and nothing at all while the page is unavailable (the still stands in for it).
// Main thread only.
class MachineBridge final : public QObject, public MachineDriving {
    Q_OBJECT

public:
    // `schedule` runs the deferred flush one turn later (a zero delay on the main loop);
    // `wallClock` gives seconds since 1970-01-01 for the probe stamps.
    explicit MachineBridge(Scheduler schedule, std::weak_ptr<JavaScriptSink> sink = {},
                           Clock wallClock = epochSeconds);
    ~MachineBridge() override;

    MachineBridge(const MachineBridge&) = delete;
    MachineBridge& operator=(const MachineBridge&) = delete;

    // Held weakly: a sink that has gone loses the batches meant for it.
    void setSink(std::weak_ptr<JavaScriptSink> sink) { m_sink = std::move(sink); }
    bool isSink(const JavaScriptSink* sink) const;

    // The finish of the last finish command sent, kept through loads and while the page is
    // unavailable: a page loaded later starts in it, so that its first picture is in that finish
    // before the whole state comes after "ready". Empty before any.
    const QString& finish() const { return m_finish; }

    bool isReady() const { return m_isReady; }
    bool isUnavailable() const { return m_isUnavailable; }
    std::size_t waitingCount() const { return m_waiting.size(); }

    void send(const std::vector<MachineCommand>& commands) override;

    // Decodes one message body from the page. "ready" flushes what waited before the listener
    // hears it. A body of the wrong shape changes nothing and returns the decoder's reason.
    Decoded<MachineEvent> receive(const QVariant& body);
    Decoded<MachineEvent> receive(const nlohmann::json& body);

    // Before each load: not ready, available.
    void pageWillLoad();
    // The still stands in or the view is gone: not ready, unavailable, nothing waiting.
    void pageUnavailable();
    // The next press without a probe of its own carries this number.
    void probeNextPress(std::int64_t id) { m_nextPressProbe = id; }

    // The page commands for one instrument output; outputs the page does not show give none.
    static std::vector<MachineCommand> commands(const InstrumentOutput& output);

    static double epochSeconds();

signals:
    // A page event, heard before the live view acts on it.
    void pageEvent(const kestrune::MachineEvent& event);
    // A probed press has gone out: its probe number, and milliseconds since 1970-01-01.
    void probeSent(std::int64_t probe, double sentAtMs);

private:
    Decoded<MachineEvent> accept(Decoded<MachineEvent> event);
    void flush();

    Scheduler m_schedule;
    std::weak_ptr<JavaScriptSink> m_sink;
    Clock m_wallClock;
    bool m_isReady = false;
    bool m_isUnavailable = false;
    std::optional<std::int64_t> m_nextPressProbe;
    std::vector<MachineCommand> m_waiting;
    QString m_finish;
    bool m_flushScheduled = false;
    Cancel m_cancelFlush;
    // The deferred flush holds the bridge through this, so a bridge that has gone does nothing.
    std::shared_ptr<MachineBridge*> m_self;
};

} // namespace kestrune
