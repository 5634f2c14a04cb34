/*
 * Steers the web view from loading to ready, and to a still image when the page fails. start()
 * attaches the sink and loads; each load arms a timer that a ready event cancels. A lost drawing
 * context leads to a reload, or to the still if it follows the last reload too soon. Showing the
 * still and tearing down each run once, and after either one page messages are refused.
 */
#include "MorseMachine/MachineViewLifecycle.h"

#include <utility>

namespace kestrune {

// The view's side of the bridge: scripts go to the web view while there is one.
class MachineViewLifecycle::Sink final : public JavaScriptSink {
public:
    explicit Sink(MachineViewLifecycle& owner)
        : m_owner(owner) {}

    void evaluate(const std::string& script) override {
        if (m_owner.m_hasWebView && m_owner.m_effects.evaluate) {
            m_owner.m_effects.evaluate(script);
        }
    }

private:
    MachineViewLifecycle& m_owner;
};

MachineViewLifecycle::MachineViewLifecycle(MachineBridge& bridge, Effects effects,
                                           Scheduler scheduler, Clock clock, double readyPatience)
    : m_bridge(bridge)
    , m_effects(std::move(effects))
    , m_scheduler(std::move(scheduler))
    , m_clock(std::move(clock))
    , m_readyPatience(readyPatience)
    , m_sink(std::make_shared<Sink>(*this))
    , m_self(std::make_shared<MachineViewLifecycle*>(this)) {}

MachineViewLifecycle::~MachineViewLifecycle() {
    cancelReadyTimeout();
}

void MachineViewLifecycle::start() {
    m_bridge.setSink(m_sink);
    load();
}

void MachineViewLifecycle::load() {
    if (!m_hasWebView || m_isTornDown) {
        return;
    }
    m_bridge.pageWillLoad();
    if (m_effects.load) {
        m_effects.load(m_bridge.finish());
    }
    armReadyTimeout();
}

void MachineViewLifecycle::armReadyTimeout() {
    cancelReadyTimeout();
    if (!m_scheduler) {
        return;
    }
    // The timer holds a weak pointer to m_self, not the object itself, so a callback that runs
    // after destruction finds nothing to lock and returns.
    std::weak_ptr<MachineViewLifecycle*> self = m_self;
    m_readyTimeout = m_scheduler(m_readyPatience, [self] {
        const auto owner = self.lock();
        if (!owner) {
            return;
        }
        (*owner)->m_readyTimeout = nullptr;
        // The field is cleared first because this timer has fired and its cancel function has no
        // more use.
        if (!(*owner)->m_bridge.isReady()) {
            (*owner)->showStill();
        }
    });
}

void MachineViewLifecycle::cancelReadyTimeout() {
    if (m_readyTimeout) {
        // Emptied before the call, so a cancel that leads back here finds nothing left to cancel.
        auto cancel = std::exchange(m_readyTimeout, nullptr);
        cancel();
    }
}

Decoded<MachineEvent> MachineViewLifecycle::pageMessage(const QVariant& body) {
    // Once the still stands in, or the view is gone, the page's word no longer counts.
    if (!m_hasWebView || m_isTornDown) {
        return std::unexpected(DecodeError{"", "the page is no longer shown"});
    }
    auto event = m_bridge.receive(body);
    if (!event) {
        return event;
    }
    switch (event->kind) {
    case MachineEvent::Kind::keyArea:
        if (m_effects.keyArea) {
            m_effects.keyArea(event->keyArea);
        }
        break;
    case MachineEvent::Kind::ready:
        cancelReadyTimeout();
        break;
    case MachineEvent::Kind::contextLost:
        recover();
        break;
    case MachineEvent::Kind::webglError:
        showStill();
        break;
    case MachineEvent::Kind::knob:
    case MachineEvent::Kind::probe:
    // Recovery reloads the page at the loss itself, so the restored context needs no step here.
    case MachineEvent::Kind::contextRestored:
        break;
    }
    return event;
}

void MachineViewLifecycle::loadFailed(bool cancelled) {
    // A cancelled load leaves the view in place; an armed ready timer still runs.
    if (!cancelled) {
        showStill();
    }
}

void MachineViewLifecycle::recover() {
    if (!m_hasWebView || m_isTornDown) {
        return;
    }
    // Without a clock the time stays 0, so the first loss reloads and a second has a gap of 0,
    // which shows the still for any positive spacing.
    const double now = m_clock ? m_clock() : 0;
    if (m_lastReload && now - *m_lastReload < reloadSpacingSeconds) {
        showStill();
        return;
    }
    m_lastReload = now;
    load();
}

void MachineViewLifecycle::showStill() {
    if (m_isShowingStill || m_isTornDown) {
        return;
    }
    // Set before the effects run, so a failure reported from inside them returns at the guard
    // above.
    m_isShowingStill = true;
    cancelReadyTimeout();
    m_bridge.pageUnavailable();
    if (m_hasWebView) {
        m_hasWebView = false;
        if (m_effects.dropWebView) {
            m_effects.dropWebView();
        }
    }
    if (m_effects.showStill) {
        m_effects.showStill();
    }
}

void MachineViewLifecycle::tearDown() {
    if (m_isTornDown) {
        return;
    }
    // Set before stopLoading, so a load failure it reports cannot bring up the still.
    m_isTornDown = true;
    cancelReadyTimeout();
    if (m_hasWebView && m_effects.stopLoading) {
        m_effects.stopLoading();
    }
    // A newer view that has already attached itself keeps the bridge.
    if (m_bridge.isSink(m_sink.get())) {
        m_bridge.setSink({});
        m_bridge.pageUnavailable();
    }
}

} // namespace kestrune
