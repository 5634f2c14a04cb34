#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/JsonReader.h"
#include "MorseMachine/MachineBridge.h"
#include "MorseMachine/MachineEvent.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// The life of one live machine view, apart from its widgets: loading, the wait for "ready",
// recovery reloads, the fall back to the still picture and tear-down. The view performs the
// effects it is handed; time comes from the clock and scheduler, so the rules run without a
// display. Main thread only.
class MachineViewLifecycle {
public:
    static constexpr double readyTimeoutSeconds = 15;
    // At most one recovery reload in this long; a second failure leaves the still.
    static constexpr double reloadSpacingSeconds = 60;

    struct Effects {
        // start loading the page's index, starting in the finish named (empty: the page's own)
        std::function<void(const QString& finish)> load;
        std::function<void()> dropWebView; // detach the page's messages and drop the web view
        std::function<void()> showStill;   // put the still picture in the page's place
        std::function<void()> stopLoading; // tear-down: detach and stop, keep the web view
        std::function<void(const std::string&)> evaluate;       // run a script in the page
        std::function<void(const MachineEvent::Rect&)> keyArea; // where the drawn key lies
    };

    MachineViewLifecycle(MachineBridge& bridge, Effects effects, Scheduler scheduler, Clock clock,
                         double readyPatience = readyTimeoutSeconds);
    ~MachineViewLifecycle();

    MachineViewLifecycle(const MachineViewLifecycle&) = delete;
    MachineViewLifecycle& operator=(const MachineViewLifecycle&) = delete;

    // Attaches to the bridge as its script sink and starts the first load.
    void start();

    // A message from the page: the bridge decodes it (its listener hears it first), then the
    // view acts on it. Returns the decoder's verdict.
    Decoded<MachineEvent> pageMessage(const QVariant& body);
    // The page's content process ended.
    void contentProcessEnded() { recover(); }
    // The page's first load failed; a cancelled load is no failure.
    void loadFailed(bool cancelled);
    // The view is dismantled.
    void tearDown();

    bool isShowingStill() const { return m_isShowingStill; }
    bool hasWebView() const { return m_hasWebView; }
    bool isTornDown() const { return m_isTornDown; }
    std::optional<double> lastReload() const { return m_lastReload; }

private:
    class Sink;

    void load();
    void armReadyTimeout();
    void cancelReadyTimeout();
    void recover();
    void showStill();

    MachineBridge& m_bridge;
    Effects m_effects;
    Scheduler m_scheduler;
    Clock m_clock;
    double m_readyPatience;
    std::shared_ptr<Sink> m_sink;
    bool m_hasWebView = true;
    bool m_isShowingStill = false;
    bool m_isTornDown = false;
    std::optional<double> m_lastReload;
    Cancel m_readyTimeout;
    // The ready timeout holds the lifecycle through this, so a view that has gone does nothing.
    std::shared_ptr<MachineViewLifecycle*> m_self;
};

} // namespace kestrune
